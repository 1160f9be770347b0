#include "updates/packages/PlexoAppUpdater.h"

#include "devices/models/DeviceJob.h"
#include "updates/packages/VersionString.h"

namespace {
constexpr const char* kObjectName = "talo-plexo-manifest";
constexpr const char* kPlatformKey = "macos";
constexpr const char* kChannelKey = "main-version";
constexpr const char* kVersionKey = "update-version";
constexpr const char* kDownloadKey = "download-URL";
} // namespace

TaloAppUpdater::TaloAppUpdater(juce::String manifest, plexo::UpdateNetwork net, plexo::Clock& c)
    : devicesManifest(std::move(manifest)), network(std::move(net)), clock(c)
{
    stepTime = plexo::ClockMs(clock);
    const auto parsed = plexo::ParseManifest(devicesManifest);
    if (parsed.isObject())
        manifestVersion = plexo::ParseVersionString(
            plexo::ReadManifestText(parsed, { kObjectName, kPlatformKey, kChannelKey, kVersionKey }));
    cancelConnection = CancelRequested.connect([this] { Cancel(); });
    updateAvailable = manifestVersion != 0 && !IsUpToDate();
    if (updateAvailable)
    {
        downloadAddress = plexo::MakeUpdateAddress(
            plexo::ReadManifestText(parsed, { kObjectName, kPlatformKey, kChannelKey, kDownloadKey }), network.host);
        thread.startThread();
    }
}

TaloAppUpdater::~TaloAppUpdater()
{
    thread.removeAllClients();
    thread.stopThread(10000);
}

bool TaloAppUpdater::IsUpToDate() const noexcept
{
    if (manifestVersion == 0)
        return false;
    return plexo::CompareVersions(manifestVersion, plexo::ParseVersionString(plexo::kApplicationVersion)) <= 0;
}

void TaloAppUpdater::Cancel() noexcept { state = 6; }

PlexoAppUpdater::PlexoAppUpdater(juce::String manifest, plexo::UpdateNetwork net, plexo::Clock& c)
    : TaloAppUpdater(std::move(manifest), std::move(net), c)
{
}

int PlexoAppUpdater::useTimeSlice() { return 500; }

juce::String PlexoAppUpdater::GetArchiveFile()
{
    return juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getChildFile("TALO_Plexo_MACOS.zip").getFullPathName();
}

juce::String PlexoAppUpdater::GetUnpackedFile()
{
    juce::ZipFile zip { juce::File(GetArchiveFile()) };
    const auto* entry = zip.getNumEntries() > 0 ? zip.getEntry(0) : nullptr;
    // The name comes from the downloaded archive: it must name something inside the Desktop folder.
    if (entry == nullptr || entry->filename.contains("..") || juce::File::isAbsolutePath(entry->filename))
        return {};
    return juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getChildFile(entry->filename).getFullPathName();
}
