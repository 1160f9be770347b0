/*
 * Chooses archives, image names and step variants for one wireless product family, while the
 * inherited engine runs the transfer. Loading opens the archives from the device's listing.
 * Starting, and later the device's reappearance, derives three flags from product id and firmware
 * version, and the name, archive and option queries answer from those flags. Two more flags, set
 * at image steps and pass ends, steer old firmware through the bridge archive first and the main
 * archive second. The flags are atomic because queries run on the update thread while starting
 * happens elsewhere.
 */
#include "updates/engines/Wexo2FirmwareUpdater.h"

namespace {

bool IsFirstGeneration(std::uint16_t product) noexcept
{
    return product == 30 || product == 31 || product == 45 || product == 46;
}

constexpr std::uint32_t kNewFirmwareFrom = 0x010903; // 1.9.3

} // namespace

Wexo2FirmwareUpdater::Wexo2FirmwareUpdater(HidDevices& hid_, juce::TimeSliceThread& thread_,
                                           FirmwareDataOTA& firmwareData_, const plexo::Clock& clock_, Sleep sleep_)
    : WirelessFirmwareUpdater(hid_, thread_, firmwareData_, clock_, std::move(sleep_))
{
}

Wexo2FirmwareUpdater::~Wexo2FirmwareUpdater()
{
    // Unregister before the archives go, so that no slice reads a freed archive or calls an
    // override of a half-destroyed object.
    thread.removeTimeSliceClient(this);
    bridgeArchive.reset();
    revision25Archive.reset();
    mainArchive.reset();
}

void Wexo2FirmwareUpdater::ComputeDeviceFlags()
{
    const auto info = TargetInfo();
    const bool first = info && IsFirstGeneration(info->productId);
    revision25 = info && (info->productId == 41 || info->productId == 42);
    // Both flags can hold at once: 1.9.5 has major 1 and packs to 0x010905, so its bridge pass
    // uses the older Pemsa names.
    oldFirmware = first && info->firmwareVersion.major < 2;
    newFirmware = first && info->firmwareVersion.Number() >= kNewFirmwareFrom;
}

void Wexo2FirmwareUpdater::Start()
{
    // Checked before the base class does, because the resets below would switch archives under a
    // running update.
    if (IsRunning())
        return;
    ComputeDeviceFlags();
    useBridge = false;
    secondPass = false;
    WirelessFirmwareUpdater::Start();
}

bool Wexo2FirmwareUpdater::IsSupportedDevice(int forTarget)
{
    const auto info = hid.GetDeviceInfo(forTarget);
    return info && (IsFirstGeneration(info->productId) || info->productId == 41 || info->productId == 42);
}

juce::StringArray Wexo2FirmwareUpdater::GetNordicImageNamesRx()
{
    return CurrentImages() ? juce::StringArray { "wexo2.5_nordic_rx" } : juce::StringArray { "nRF52Fp" };
}

juce::StringArray Wexo2FirmwareUpdater::GetNordicImageNamesTx()
{
    return CurrentImages() ? juce::StringArray { "wexo2.5_nordic_tx" } : juce::StringArray { "nRF52Pp" };
}

juce::StringArray Wexo2FirmwareUpdater::GetOtaImageNamesRx()
{
    return revision25 ? juce::StringArray { "wexo25_rx", "_ota" } : juce::StringArray { "wexo2_rx", "_ota" };
}

juce::StringArray Wexo2FirmwareUpdater::GetOtaImageNamesTx()
{
    return revision25 ? juce::StringArray { "wexo25_tx", "_ota" } : juce::StringArray { "wexo2_tx", "_ota" };
}

juce::StringArray Wexo2FirmwareUpdater::GetPemsaImageNamesRx()
{
    return newFirmware && !useBridge ? juce::StringArray { "LundaRx" } : juce::StringArray { "PemsaFp", "-no-nrf" };
}

juce::StringArray Wexo2FirmwareUpdater::GetPemsaImageNamesTx()
{
    return newFirmware && !useBridge ? juce::StringArray { "LundaTx" } : juce::StringArray { "PemsaPp", "-no-nrf" };
}

juce::ZipFile* Wexo2FirmwareUpdater::GetArchive()
{
    if (revision25)
        return revision25Archive.get();
    return useBridge ? bridgeArchive.get() : mainArchive.get();
}

void Wexo2FirmwareUpdater::OnPassFinished(bool secondPassFollows)
{
    // useBridge may stay set when a second pass follows: secondPass already blocks a third, and
    // the next image step recomputes it.
    secondPass = secondPassFollows;
    if (!secondPassFollows)
        useBridge = false;
}

bool Wexo2FirmwareUpdater::OpenArchives(int forTarget)
{
    const auto info = hid.GetDeviceInfo(forTarget);
    // The listing is asked directly, since the flags are computed only once an update starts.
    if (info && (info->productId == 41 || info->productId == 42))
    {
        revision25Archive.reset();
        revision25Archive = OpenArchive(plexo::FindEmbeddedImage(41, false), forTarget);
        return revision25Archive != nullptr;
    }
    if (info && IsFirstGeneration(info->productId) && info->firmwareVersion.major < 2)
    {
        bridgeArchive.reset();
        bridgeArchive = OpenBuiltInArchive(plexo::GetWexo2BridgeArchive());
        mainArchive.reset();
        mainArchive = OpenArchive(plexo::FindEmbeddedImage(30, false), forTarget);
        // Both must open, as one update draws on them in turn.
        return bridgeArchive != nullptr && mainArchive != nullptr;
    }
    mainArchive.reset();
    mainArchive = OpenArchive(plexo::FindEmbeddedImage(30, false), forTarget);
    return mainArchive != nullptr;
}
