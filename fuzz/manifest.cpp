// Manifests as the update server might send them: the offered versions for every product, the application's
// release and the package addresses through the host rules; the same bytes as an MD5 file.

#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/PlexoAppUpdater.h"
#include "updates/packages/VersionString.h"
#include "ManualClock.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static plexo::ManualClock clock;
    static const auto folder = [] {
        auto f = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-fuzz-manifest");
        f.createDirectory();
        f.getChildFile("archive.tar.gz").replaceWithText("abc");
        return f;
    }();

    // Fetched manifests are parsed from their bytes, as start-up does; other readers take downloaded text.
    const auto manifest = plexo::Manifest::FromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto text = plexo::TextFromDownload(data, size);
    plexo::UpdateNetwork network;
    network.host = "updates.test";
    network.cacheFolder = folder;
    {
        FirmwareDataOTA fetcher(manifest, manifest, text, true, network, clock);
        for (std::uint16_t p : { 21, 35, 41, 48, 55, 56, 68, 76, 79, 86, 99 })
            fetcher.GetAvailableVersion(p);
    }
    PlexoAppUpdater updater(manifest, network, clock);
    (void) updater.IsUpToDate();
    (void) plexo::ParseVersionString(text);
    (void) plexo::MakeUpdateAddress(text, network.host);

    const auto md5 = folder.getChildFile("archive.md5");
    md5.replaceWithData(data, size);
    (void) CheckPackageMd5(md5, folder.getChildFile("archive.tar.gz"));
    return 0;
}
