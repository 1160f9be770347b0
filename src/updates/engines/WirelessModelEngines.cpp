/*
 * Builds the wireless engines that read all their OTA images from one zip. The product list in a
 * model decides which targets an engine accepts, while archiveProduct picks the built-in image
 * that OpenArchives passes to OpenArchive. The named classes differ only in the Model they hand to
 * the shared constructor.
 */
#include "updates/engines/WirelessModelEngines.h"

#include <algorithm>

SingleArchiveWirelessUpdater::SingleArchiveWirelessUpdater(Model model_, HidDevices& hid_,
                                                           juce::TimeSliceThread& thread_,
                                                           FirmwareDataOTA& firmwareData_,
                                                           const plexo::Clock& clock_, Sleep sleep_)
    : WirelessFirmwareUpdater(hid_, thread_, firmwareData_, clock_, std::move(sleep_)), model(std::move(model_))
{
}

// Unregistering can't be left to the base destructor: archive is a member here and is destroyed
// before that destructor runs.
SingleArchiveWirelessUpdater::~SingleArchiveWirelessUpdater()
{
    // Off the thread before the archive goes.
    thread.removeTimeSliceClient(this);
    archive.reset();
}

bool SingleArchiveWirelessUpdater::IsSupportedDevice(int forTarget)
{
    const auto info = hid.GetDeviceInfo(forTarget);
    return info && std::find(model.products.begin(), model.products.end(), info->productId) != model.products.end();
}

bool SingleArchiveWirelessUpdater::OpenArchives(int forTarget)
{
    // Dropped first, so a failed open leaves null, not the zip of an earlier target.
    archive.reset();
    archive = OpenArchive(plexo::FindEmbeddedImage(model.archiveProduct, false), forTarget);
    return archive != nullptr;
}

// Variadic because the preprocessor splits { 95, 97 } at its comma; __VA_ARGS__ puts the pieces
// back together.
#define PLEXO_WIRELESS_MODEL(Name, ...)                                                                            \
    Name::Name(HidDevices& hid_, juce::TimeSliceThread& thread_, FirmwareDataOTA& firmwareData_,                   \
               const plexo::Clock& clock_, Sleep sleep_)                                                           \
        : SingleArchiveWirelessUpdater(Model { __VA_ARGS__ }, hid_, thread_, firmwareData_, clock_, std::move(sleep_)) \
    {                                                                                                              \
    }

PLEXO_WIRELESS_MODEL(Wexo3FirmwareUpdater, { 95, 97 }, 95, { "wexo3_rx", "_ota" }, { "wexo3_tx", "_ota" })
PLEXO_WIRELESS_MODEL(MirvexFirmwareUpdater, { 68, 70 }, 68, { "mirvex_rx", "_ota" }, { "mirvex_tx", "_ota" })
PLEXO_WIRELESS_MODEL(ProvaFirmwareUpdater, { 86, 88 }, 86, { "prova_rx", "_ota" }, { "prova_tx", "_ota" })
PLEXO_WIRELESS_MODEL(QuizoFirmwareUpdater, { 99 }, 99, {}, { "quizo_tx", "_ota" })
PLEXO_WIRELESS_MODEL(TindrelFirmwareUpdater, { 105, 106 }, 86, { "prova_rx", "_ota" }, { "prova_tx", "_ota" })

#undef PLEXO_WIRELESS_MODEL
