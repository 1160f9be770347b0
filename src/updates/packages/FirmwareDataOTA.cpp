#include "updates/packages/FirmwareDataOTA.h"

#include "devices/models/DeviceJob.h"
#include "updates/packages/EmbeddedFirmware.h"
#include "updates/packages/VersionString.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr std::uint32_t kWatchdogMs = 35999;
constexpr int kStepIntervalMs = 500;

bool OneOf(std::uint16_t p, std::initializer_list<std::uint16_t> set) noexcept
{
    return std::find(set.begin(), set.end(), p) != set.end();
}

/** The products whose release sits directly under the channel key, without an object name. */
bool IsTopLevelProduct(std::uint16_t p) noexcept { return OneOf(p, { 48, 55, 79, 80 }); }

const char* ChannelKey(std::uint16_t p) noexcept
{
    return OneOf(p, { 48, 55, 79, 80, 68, 70, 86, 88, 99 }) ? "master-version" : "main-version";
}

struct EntryKeys
{
    const char* version;
    const char* url;
    const char* md5;
};

EntryKeys KeysFor(std::uint16_t p) noexcept
{
    if (FirmwareDataOTA::IsOsManifestProduct(p))
        return { "os-version", "os-URL", "os-md5" };
    return { "update-version", "firmware-URL", "firmware-md5" };
}

} // namespace

bool CheckPackageMd5(const juce::File& md5File, const juce::File& archive)
{
    // An archive that cannot be read matches nothing (not even an all-zero digest).
    juce::FileInputStream in(archive);
    if (!in.openedOk())
        return false;
    const auto digest = juce::MD5(in).toHexString();

    juce::String expected;
    if (md5File.existsAsFile())
    {
        juce::FileInputStream text(md5File);
        if (text.openedOk())
        {
            juce::MemoryBlock block;
            text.readIntoMemoryBlock(block, 4096);
            expected = plexo::TextFromDownload(block.getData(), block.getSize());
        }
    }
    return expected.trim().toLowerCase() == digest;
}

FirmwareDataOTA::FirmwareDataOTA(juce::String devices, juce::String mixer, juce::String secondMixer,
                                 bool allowed, plexo::UpdateNetwork net, plexo::Clock& c)
    : downloadsAllowed(allowed),
      devicesManifest(std::move(devices)),
      mixerManifest(std::move(mixer)),
      secondMixerManifest(std::move(secondMixer)),
      network(std::move(net)),
      clock(c)
{
    stepTime = StepTimeNow();
    if (devicesManifest.isNotEmpty())
    {
        thread.startThread();
        downloadTask.reset();
    }
}

FirmwareDataOTA::~FirmwareDataOTA()
{
    thread.removeAllClients();
    thread.stopThread(10000);
    downloadTask.reset();
}

bool FirmwareDataOTA::IsOsManifestProduct(std::uint16_t p) noexcept { return OneOf(p, { 48, 55, 56, 79, 80, 85 }); }

bool FirmwareDataOTA::HasFirmwareManifest(std::uint16_t p) noexcept
{
    return OneOf(p, { 21, 22, 26, 27, 28, 29, 35, 41, 42, 45, 46, 48, 51, 52, 53, 54, 55, 56, 58, 59, 62, 63, 68, 70,
                      74, 75, 79, 80, 85, 86, 88, 90, 95, 97, 99 });
}

juce::String FirmwareDataOTA::GetFirmwareManifestName(std::uint16_t p)
{
    struct Row
    {
        std::initializer_list<std::uint16_t> ids;
        const char* name;
    };
    static const Row rows[] = {
        { { 21, 22 }, "cardino-manifest" },    { { 26, 27 }, "viskostilo-manifest" }, { { 28, 29 }, "viskolite2-manifest" },
        { { 35 }, "embrelo-manifest" },        { { 41, 42 }, "wexo2_5-manifest" },    { { 45, 46 }, "wexo2-manifest" },
        { { 51, 52 }, "orlabasso-manifest" },  { { 53, 54 }, "cardova-manifest" },    { { 56, 85 }, "quillon-manifest" },
        { { 58, 59 }, "orlatenor-manifest" },  { { 62, 63 }, "orlaalto-manifest" },   { { 68, 70 }, "mirvex-manifest" },
        { { 74, 75 }, "tolva-usb-manifest" },  { { 76, 77, 84 }, "faro_5-manifest" }, { { 86, 88 }, "prova-manifest" },
        { { 90, 91 }, "provacc-manifest" },    { { 95, 97 }, "wexo3-manifest" },      { { 99 }, "quizo-manifest" },
    };
    for (const auto& row : rows)
        if (OneOf(p, row.ids))
            return row.name;
    return {};
}

bool FirmwareDataOTA::TakesPartInDownloads(std::uint16_t p) const noexcept
{
    return HasFirmwareManifest(p) && (IsOsManifestProduct(p) || downloadsAllowed);
}

juce::File FirmwareDataOTA::GetPackageMd5File() const
{
    const auto folder = network.cacheFolder == juce::File() ? plexo::UpdateCacheFolder() : network.cacheFolder;
    folder.createDirectory();
    return folder.getChildFile("archive.md5");
}

juce::File FirmwareDataOTA::GetPackageArchiveFile() const { return GetPackageMd5File().getSiblingFile("archive.tar.gz"); }

std::uint32_t FirmwareDataOTA::StepTimeNow() const noexcept { return plexo::ClockMs(clock); }

void FirmwareDataOTA::Post(sigslot::signal<>& signal)
{
    std::weak_ptr<bool> token = alive;
    juce::MessageManager::callAsync([token, &signal] {
        if (token.lock() != nullptr)
            signal();
    });
}

std::uint32_t FirmwareDataOTA::GetAvailableVersion(std::uint16_t p)
{
    if (!TakesPartInDownloads(p))
        return plexo::GetEmbeddedFirmwareVersion(p);
    const auto manifest = plexo::ParseManifest(devicesManifest);
    if (!manifest.isObject())
        return 0;
    const auto keys = KeysFor(p);
    const auto text = IsTopLevelProduct(p)
                          ? plexo::ReadManifestText(manifest, { ChannelKey(p), "os-version" })
                          : plexo::ReadManifestText(manifest, { GetFirmwareManifestName(p).toRawUTF8(), ChannelKey(p), keys.version });
    const auto offered = plexo::ParseVersionString(text);
    const auto embedded = plexo::GetEmbeddedFirmwareVersion(p);
    const bool preferEmbedded = plexo::CompareVersions(offered, embedded) < 0;
    embeddedPreference[p] = preferEmbedded;
    return preferEmbedded ? embedded : offered;
}

void FirmwareDataOTA::PrepareForDevice(std::optional<HidDeviceInfo> info, bool useEmbedded)
{
    if (!info)
        return;
    const auto p = info->productId;
    const bool preferEmbedded = embeddedPreference[p];
    if (!TakesPartInDownloads(p) || useEmbedded || preferEmbedded)
    {
        ImageReady();
        return;
    }
    Post(DownloadStarted);
    if (devicesManifest.isNotEmpty())
    {
        juce::String md5, package;
        const auto& text = OneOf(p, { 48, 55 }) ? mixerManifest : OneOf(p, { 79, 80 }) ? secondMixerManifest : devicesManifest;
        const auto manifest = plexo::ParseManifest(text);
        if (manifest.isObject())
        {
            const auto keys = KeysFor(p);
            const auto name = GetFirmwareManifestName(p);
            const auto read = [&](const char* key) {
                return IsTopLevelProduct(p) ? plexo::ReadManifestText(manifest, { ChannelKey(p), key })
                                            : plexo::ReadManifestText(manifest, { name.toRawUTF8(), ChannelKey(p), key });
            };
            md5 = plexo::MakeUpdateAddress(read(keys.md5), network.host);
            package = plexo::MakeUpdateAddress(read(keys.url), network.host);
        }
        const std::lock_guard<std::mutex> g(addressLock);
        md5Address = md5;
        packageAddress = package;
    }
    stepTime = StepTimeNow();
    state = Md5Start;
    if (!network.stepManually)
        thread.addTimeSliceClient(this, 0);
}

std::unique_ptr<juce::InputStream> FirmwareDataOTA::GetImage(std::optional<HidDeviceInfo> info)
{
    if (!info)
        return nullptr;
    const auto p = info->productId;
    if (!TakesPartInDownloads(p) || embeddedPreference[p])
        return plexo::GetEmbeddedImage(p, false);
    return TakePackageStream();
}

std::unique_ptr<juce::InputStream> FirmwareDataOTA::TakePackageStream()
{
    const std::lock_guard<std::mutex> g(packageLock);
    return std::move(packageStream);
}

void FirmwareDataOTA::StartDownload(const juce::String& url, const juce::File& target, std::int64_t maxBytes, int next)
{
    downloadTask.reset();
    if (url.isEmpty() || network.client == nullptr)
    {
        state = Failed;
        return;
    }
    downloadTask = network.client->Download(network.Request(url, maxBytes), target);
    state = downloadTask != nullptr ? next : int(Failed);
}

void FirmwareDataOTA::PollDownload(int next)
{
    if (downloadTask == nullptr || downloadTask->hadError())
        state = Failed;
    else if (downloadTask->isFinished())
        state = downloadTask->statusCode() == 200 ? next : int(Failed);
}

int FirmwareDataOTA::useTimeSlice()
{
    if (StepTimeNow() - stepTime.load() > kWatchdogMs)
        state = Failed;

    const auto md5File = GetPackageMd5File();
    const auto archive = GetPackageArchiveFile();
    switch (state.load())
    {
        case Md5Start:
        {
            {
                const std::lock_guard<std::mutex> g(addressLock);
                runMd5Address = md5Address;
                runPackageAddress = packageAddress;
            }
            downloadTask.reset();
            if (md5File.existsAsFile())
                md5File.deleteFile();
            if (md5File.existsAsFile())
                state = Failed;
            else
                StartDownload(runMd5Address, md5File, network.maxMd5Bytes, Md5Downloading);
            break;
        }
        case Md5Downloading:
            PollDownload(PackageStart);
            break;
        case PackageStart:
            stepTime = StepTimeNow();
            downloadTask.reset();
            if (archive.existsAsFile() && !CheckPackageMd5(md5File, archive))
                archive.deleteFile();
            if (runPackageAddress.isEmpty())
                state = Failed;
            else if (archive.existsAsFile())
                state = Verify;
            else
                StartDownload(runPackageAddress, archive, network.maxPackageBytes, PackageDownloading);
            break;
        case PackageDownloading:
            PollDownload(Verify);
            break;
        case Verify:
            stepTime = StepTimeNow();
            downloadTask.reset();
            if (md5File.existsAsFile() && archive.existsAsFile() && CheckPackageMd5(md5File, archive))
            {
                auto stream = std::make_unique<juce::FileInputStream>(archive);
                const std::lock_guard<std::mutex> g(packageLock);
                packageStream.reset();
                if (stream->openedOk())
                    packageStream = std::move(stream);
                state = packageStream != nullptr ? int(PackageReady) : int(Failed);
            }
            else
                state = Failed;
            break;
        case Failed:
        case PackageReady:
            thread.removeTimeSliceClient(this);
            stepTime = StepTimeNow();
            downloadTask.reset();
            state = Idle;
            Post(DownloadFinished);
            break;
        default:
            break;
    }
    return kStepIntervalMs;
}
