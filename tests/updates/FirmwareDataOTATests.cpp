// Which firmware is offered per product, and when a preparation answers at once or starts a download
// (scripted answers; the machine is stepped by hand).

#include "support/HangBound.h"
#include "UpdatesTestSupport.h"

#include "platform/net/FakeHttpClient.h"

#include <map>
#include <thread>

namespace plexo {
namespace {

constexpr const char* kHost = "updates.test";

class FirmwareDataOTATest : public test::UpdatesTest
{
protected:
    std::unique_ptr<FirmwareDataOTA> Make(const juce::String& devices, bool downloadsAllowed,
                                          const juce::String& mixer = {})
    {
        UpdateNetwork network;
        network.client = &client;
        network.host = kHost;
        network.cacheFolder = cache;
        network.stepManually = true;
        auto data = std::make_unique<FirmwareDataOTA>(devices, mixer, "", downloadsAllowed, network, clock);
        ready = data->ImageReady.connect([this] { ++readyCount; });
        started = data->DownloadStarted.connect([this] { ++startedCount; });
        finished = data->DownloadFinished.connect([this] { ++finishedCount; });
        return data;
    }

    FakeHttpClient client;
    int readyCount = 0, startedCount = 0, finishedCount = 0;
    sigslot::scoped_connection ready, started, finished;
};

TEST_F(FirmwareDataOTATest, OffersTheNewerOfBuiltInAndManifest)
{
    auto data = Make(test::Manifest("devices.json", kHost), true);
    EXPECT_EQ(data->GetAvailableVersion(76), 0x040101u);  // no manifest entry: built-in 1.1.4
    data->PrepareForDevice(test::Device(76), false);
    EXPECT_EQ(readyCount, 1);

    EXPECT_EQ(data->GetAvailableVersion(35), 0x010201u);  // manifest 1.0.0 < built-in 1.2.1
    data->PrepareForDevice(test::Device(35), false);
    EXPECT_EQ(readyCount, 2);
    EXPECT_EQ(test::ReadBytes(data->GetImage(test::Device(35))), test::ReadBytes(GetEmbeddedImage(35, false)));

    EXPECT_EQ(data->GetAvailableVersion(21), 0x000402u);  // manifest 2.4.0 > built-in 2.3.6
    data->PrepareForDevice(test::Device(21), true);       // the built-in image asked for
    EXPECT_EQ(readyCount, 3);
    EXPECT_EQ(data->GetState(), FirmwareDataOTA::Idle);
    EXPECT_EQ(data->GetAvailableVersion(48), 0x000002u);  // "master-version" / "os-version" at the top
    EXPECT_TRUE(data->IsThreadRunning());
    EXPECT_TRUE(client.Requests().isEmpty());
    data->PrepareForDevice(std::nullopt, false);
    EXPECT_EQ(readyCount, 3);
}

TEST_F(FirmwareDataOTATest, ANewerManifestReleaseIsDownloadedAndHandedOverOnce)
{
    auto devices = test::Manifest("devices.json", kHost).replace("\"1.0.0\"", "\"1.2.1\"");
    auto data = Make(devices, true);
    EXPECT_EQ(data->GetAvailableVersion(35), 0x010201u);  // a tie goes to the manifest
    const juce::String package = "package bytes";
    client.SetAnswer("https://updates.test/pkg/archive.md5", juce::MD5(package.toUTF8()).toHexString().toUpperCase() + "\n");
    client.SetAnswer("https://updates.test/pkg/archive.tar.gz", package);

    data->PrepareForDevice(test::Device(35), false);
    EXPECT_EQ(readyCount, 0);
    EXPECT_EQ(data->GetState(), FirmwareDataOTA::Md5Start);
    RunToIdle(*data);
    EXPECT_EQ(startedCount, 1);
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(client.Requests(), juce::StringArray({ "https://updates.test/pkg/archive.md5", "https://updates.test/pkg/archive.tar.gz" }));
    auto image = data->GetImage(test::Device(35));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(test::ReadAll(*image), package);
    EXPECT_EQ(data->GetImage(test::Device(35)), nullptr);
}

TEST_F(FirmwareDataOTATest, MixersDownloadFromTheirOwnManifestEvenWithDownloadsOff)
{
    auto data = Make(test::Manifest("devices.json", kHost), false, test::Manifest("mixer.json", kHost));
    EXPECT_EQ(data->GetAvailableVersion(21), 0x060302u);  // downloads off: the built-in version
    data->PrepareForDevice(test::Device(21), false);
    EXPECT_EQ(readyCount, 1);
    data->PrepareForDevice(test::Device(48), false);
    EXPECT_EQ(readyCount, 1);
    RunToIdle(*data);
    ASSERT_GE(client.Requests().size(), 1);
    EXPECT_EQ(client.Requests()[0], "https://updates.test/mixer/archive.md5");
    EXPECT_EQ(finishedCount, 1);
}

TEST_F(FirmwareDataOTATest, APackageOffTheHostIsNeverRequested)
{
    auto data = Make(test::Manifest("devices.json", kHost), true);
    EXPECT_EQ(data->GetAvailableVersion(86), 0x000401u);
    client.SetAnswer("https://updates.test/pkg/archive.md5", "00000000000000000000000000000000");
    data->PrepareForDevice(test::Device(86), false);
    RunToIdle(*data);
    EXPECT_EQ(client.Requests(), juce::StringArray({ "https://updates.test/pkg/archive.md5" }));
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(data->GetImage(test::Device(86)), nullptr);
}

TEST_F(FirmwareDataOTATest, WithoutManifestsNothingRuns)
{
    auto data = Make("", true);
    EXPECT_FALSE(data->IsThreadRunning());
    EXPECT_EQ(data->GetAvailableVersion(48), 0u);
    EXPECT_EQ(data->GetAvailableVersion(76), 0x040101u);
    EXPECT_EQ(data->GetAvailableVersion(35), 0u);
}

TEST_F(FirmwareDataOTATest, TheWatchdogEndsAStuckRun)
{
    auto data = Make(test::Manifest("devices.json", kHost).replace("\"1.0.0\"", "\"1.3.0\""), true);
    data->GetAvailableVersion(35);
    data->PrepareForDevice(test::Device(35), false);
    clock.Advance(36000);
    data->useTimeSlice();
    EXPECT_EQ(data->GetState(), FirmwareDataOTA::Idle);
    test::RunMessageLoopFor(20);
    EXPECT_EQ(finishedCount, 1);
    EXPECT_TRUE(client.Requests().isEmpty());
}

// Runs started back to back on the real worker thread, each pair's second run right after the first: a
// run's product, number and addresses are published together, a new run ends the one before it (also when
// the new one downloads nothing), and a step of an ended run lands nowhere. No package may reach another
// product or run. Several fetchers run side by side, each on its own worker and cache folder.
TEST_F(FirmwareDataOTATest, BackToBackRuns)
{
    const juce::String manifest = "{" + test::ManifestEntry("embrelo-manifest", "main-version", "9.0.0", "p35") + ", "
                                  + test::ManifestEntry("cardino-manifest", "main-version", "9.0.0", "p21") + ", "
                                  + test::ManifestEntry("wexo2_5-manifest", "main-version", "9.0.0", "p42") + "}";
    std::map<std::uint16_t, juce::String> packages;
    for (const std::uint16_t p : { 35, 21, 42 })
    {
        packages[p] = "the package of product " + juce::String(p);
        test::ServePackage(client, "p" + juce::String(p), juce::MemoryBlock(packages[p].toRawUTF8(), packages[p].getNumBytesAsUTF8()));
    }

    constexpr int kFetchers = 6;
    constexpr int kPairs = 3000;
    std::vector<std::unique_ptr<FirmwareDataOTA>> fetchers;
    for (int i = 0; i < kFetchers; ++i)
    {
        auto network = test::ScriptedNetwork(client, cache.getChildFile("fetcher" + juce::String(i)));
        network.stepManually = false;
        network.stepIntervalMs = 0;
        fetchers.push_back(std::make_unique<FirmwareDataOTA>(manifest, "", "", true, network, clock));
        for (const auto& [p, bytes] : packages)
            ASSERT_EQ(fetchers.back()->GetAvailableVersion(p), 0x000009u);
    }

    struct Pair
    {
        std::uint16_t first, second;
        bool secondDownloads; // else the second asks for its built-in image
    };
    const Pair kinds[] = { { 35, 21, true }, { 21, 35, true }, { 35, 42, false }, { 21, 42, false } };

    int wrongPackages = 0, missingPackages = 0, unsettled = 0;
    for (int started = 0; started < kPairs; started += kFetchers)
    {
        for (int i = 0; i < kFetchers; ++i)
        {
            const auto& pair = kinds[std::size_t((started / kFetchers + i) % 4)];
            fetchers[std::size_t(i)]->PrepareForDevice(test::Device(pair.first), false);
            fetchers[std::size_t(i)]->PrepareForDevice(test::Device(pair.second), !pair.secondDownloads);
        }
        for (int i = 0; i < kFetchers; ++i)
        {
            auto& data = *fetchers[std::size_t(i)];
            const auto& pair = kinds[std::size_t((started / kFetchers + i) % 4)];
            // The worker is done once it has let the last run go; it is only waited for, never timed.
            const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + plexo::test::HangBoundMs();
            while ((data.IsRunUnderWay() || data.GetState() != FirmwareDataOTA::Idle)
                   && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
                std::this_thread::yield();
            if (data.IsRunUnderWay() || data.GetState() != FirmwareDataOTA::Idle)
            {
                ++unsettled;
                continue;
            }
            // What the second run's updater would take: its own package, or (built-in image asked for) none.
            const auto taken = test::ReadBytes(data.TakePackage(pair.second));
            const auto own = test::ReadBytes(std::make_unique<juce::MemoryInputStream>(
                packages[pair.second].toRawUTF8(), packages[pair.second].getNumBytesAsUTF8(), false));
            if (pair.secondDownloads && taken == "<null>")
                ++missingPackages;
            else if (taken != (pair.secondDownloads ? own : juce::String("<null>")))
                ++wrongPackages;
            if (data.HasPackage())
                ++wrongPackages; // something left over for another product or run
        }
    }
    EXPECT_EQ(unsettled, 0);
    EXPECT_EQ(wrongPackages, 0);
    EXPECT_EQ(missingPackages, 0) << "every downloading run ends with its own package";
}

} // namespace
} // namespace plexo
