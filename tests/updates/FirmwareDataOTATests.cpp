// Which firmware is offered per product, and when a preparation answers at once or starts a download
// (scripted answers; the machine is stepped by hand).

#include "UpdatesTestSupport.h"

#include "platform/net/FakeHttpClient.h"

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

} // namespace
} // namespace plexo
