// A transfer whose bytes keep arriving, one a millisecond from the local TLS server, is ended by a cancel, by
// the package watchdog and by dropping the download: each stops it soon, whatever the server goes on sending,
// and what the transfer wrote is gone. The time each took is printed; the bound asserted here is loose (the
// whole body would take minutes), so a loaded machine cannot make the test flake.

#include "AppUpdateTestSupport.h"
#include "UpdatesTestSupport.h"

#include "platform/net/CurlHttpClient.h"

#include "UpdateServer.h"
#include "ManualClock.h"

#include <chrono>
#include <functional>
#include <iostream>

namespace plexo {
namespace {

/** Far more than any bound below: at a byte a millisecond the body takes over three minutes. */
constexpr int kTrickledBodyBytes = 200000;
/** What "soon" must stay under even on a loaded machine; the measured figure is printed. */
constexpr double kLooseEndBoundMs = 3000.0;

struct CancelCase
{
    const char* name;
    enum Kind { cancel, watchdog, destruction, quit } kind;

    friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class CancelWhileBytesArrive : public ::testing::TestWithParam<CancelCase>
{
protected:
    void SetUp() override
    {
        AllowPlaceholderFirmware(true);
        ASSERT_TRUE(root.getChildFile("pkg").createDirectory());
        juce::MemoryBlock body;
        body.setSize(kTrickledBodyBytes, true);
        ASSERT_TRUE(root.getChildFile("pkg/big.bin").replaceWithData(body.getData(), body.getSize()));
        ASSERT_TRUE(root.getChildFile("pkg/big.md5").replaceWithText(juce::MD5(body).toHexString()));
        server = std::make_unique<test::UpdateServer>(root, 120.0);
        ASSERT_NE(server->Port(), 0);
        network.client = &client;
        network.host = server->Host();
        network.caFile = test::UpdateServer::CaFile().getFullPathName();
        network.cacheFolder = cache;
        network.stepManually = true;
        // The trickle goes on: no limit of the transfer's own may end it before the test does, however
        // slowly a loaded machine runs the server.
        network.connectTimeoutMs = 60000;
        network.stallTimeoutMs = 60000;
    }
    void TearDown() override
    {
        server.reset();
        root.deleteRecursively();
        cache.deleteRecursively();
    }

    /** Waits (bounded) until the file holds some of the body: the transfer is under way. */
    static bool BytesArrive(const juce::File& file)
    {
        return test::RunMessageLoopUntil([&] { return file.getSize() > 0; });
    }

    /** Runs `end` and then waits until `file` is gone; the milliseconds that took. */
    static double TimeUntilGone(const juce::File& file, const std::function<void()>& end)
    {
        const auto start = std::chrono::steady_clock::now();
        end();
        const auto giveUpAt = start + std::chrono::seconds(60);
        while (file.exists() && std::chrono::steady_clock::now() < giveUpAt)
            juce::Thread::sleep(1);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-trickle-" + juce::Uuid().toString());
    juce::File cache = root.getSiblingFile(root.getFileName() + "-cache");
    std::unique_ptr<test::UpdateServer> server;
    CurlHttpClient client;
    UpdateNetwork network;
};

TEST_P(CancelWhileBytesArrive, TheTransferEndsSoonAndItsFileIsGone)
{
    const auto& c = GetParam();
    double tookMs = 0.0;
    switch (c.kind)
    {
        case CancelCase::cancel:
        {
            // The application update on its own thread, cancelled as the prompt does while the archive arrives.
            test::ScratchHome home;
            network.stepManually = false;
            const auto manifest = R"({"talo-plexo-manifest":{"macos":{"main-version":{"update-version":"2.0.0","download-URL":")"
                                  + server->Host() + "/trickle/pkg/big.bin\"}}}}";
            PlexoAppUpdater updater(manifest, network, Clock::System(),
                                    { test::TestReleaseKey(), std::int64_t(1) << 20, [](const juce::StringArray&) { return true; } });
            const juce::File archive(updater.GetArchiveFile());
            updater.StartUpdate();
            ASSERT_TRUE(BytesArrive(archive));
            tookMs = TimeUntilGone(archive, [&] { updater.CancelRequested(); });
            EXPECT_TRUE(test::RunMessageLoopUntil([&] { return updater.GetState() == TaloAppUpdater::Idle; }));
            EXPECT_EQ(updater.GetLastOutcome(), TaloAppUpdater::Finished) << "a cancel that cleaned up";
            EXPECT_FALSE(archive.exists());
            break;
        }
        case CancelCase::watchdog:
        {
            // The package fetcher, stepped by hand; its clock passes the 36 s watchdog mid-download.
            ManualClock clock { 1000.0 };
            const auto manifest = R"({ "embrelo-manifest": { "main-version": { "update-version": "9.0.0",
                "firmware-URL": ")" + server->Host() + R"(/trickle/pkg/big.bin", "firmware-md5": ")" + server->Host()
                                  + "/pkg/big.md5\" } } }";
            FirmwareDataOTA data(manifest, "", "", true, network, clock);
            ASSERT_EQ(data.GetAvailableVersion(35), 0x09u);
            int finished = 0;
            sigslot::scoped_connection spy = data.DownloadFinished.connect([&] { ++finished; });
            data.PrepareForDevice(test::Device(35), false);
            const auto archive = data.GetPackageArchiveFile();
            ASSERT_TRUE(test::RunMessageLoopUntil([&] {
                data.useTimeSlice();
                return data.GetState() == FirmwareDataOTA::PackageDownloading && archive.getSize() > 0;
            }, 20000));
            clock.Advance(36000.0);
            tookMs = TimeUntilGone(archive, [&] { data.useTimeSlice(); });
            EXPECT_EQ(data.GetState(), FirmwareDataOTA::Idle);
            EXPECT_TRUE(test::RunMessageLoopUntil([&] { return finished == 1; }));
            EXPECT_EQ(data.GetImage(test::Device(35)), nullptr);
            break;
        }
        case CancelCase::quit:
        {
            // The package fetcher on its own thread, dropped while the package arrives, as quitting drops it:
            // what the run fetched goes, the checksum file too, as when the run fails.
            network.stepManually = false;
            const auto manifest = R"({ "embrelo-manifest": { "main-version": { "update-version": "9.0.0",
                "firmware-URL": ")" + server->Host() + R"(/trickle/pkg/big.bin", "firmware-md5": ")" + server->Host()
                                  + "/pkg/big.md5\" } } }";
            auto data = std::make_unique<FirmwareDataOTA>(manifest, "", "", true, network, Clock::System());
            ASSERT_EQ(data->GetAvailableVersion(35), 0x09u);
            data->PrepareForDevice(test::Device(35), false);
            const auto archive = data->GetPackageArchiveFile();
            const auto md5 = data->GetPackageMd5File();
            ASSERT_TRUE(BytesArrive(archive));
            ASSERT_TRUE(md5.existsAsFile());
            tookMs = TimeUntilGone(archive, [&] { data.reset(); });
            EXPECT_FALSE(md5.exists());
            break;
        }
        case CancelCase::destruction:
        {
            // A download dropped while it runs, as quitting drops the updaters.
            const auto target = cache.getChildFile("dropped.bin");
            ASSERT_TRUE(cache.createDirectory());
            auto download = client.Download(network.Request(server->Url("/trickle/pkg/big.bin"), kTrickledBodyBytes), target);
            ASSERT_NE(download, nullptr);
            ASSERT_TRUE(BytesArrive(target));
            tookMs = TimeUntilGone(target, [&] { download.reset(); });
            break;
        }
    }
    std::cout << "[ figure   ] " << c.name << ": the transfer ended " << tookMs << " ms after it was told" << std::endl;
    RecordProperty("endMs", int(tookMs + 0.5));
    EXPECT_LT(tookMs, kLooseEndBoundMs) << "the transfer ran on while bytes arrived";
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelWhileBytesArrive,
                         ::testing::Values(CancelCase { "Cancel", CancelCase::cancel },
                                           CancelCase { "Watchdog", CancelCase::watchdog },
                                           CancelCase { "Destruction", CancelCase::destruction },
                                           CancelCase { "Quit", CancelCase::quit }),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace plexo
