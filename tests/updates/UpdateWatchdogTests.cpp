// The watchdog of an update run bounds every step of it on the run's clock, not only the transfers it polls:
// a server that sends the release signature, a firmware checksum or a package a byte at a time (never slow
// enough for the stall limit) is cut off when the bound passes, and so are the signature check and the
// unpacking when the clock passes the bound while they work. Steps run on another thread, bounded by the hang
// bound: a step that does not come back fails the test instead of hanging it.

#include "AppUpdateTestSupport.h"
#include "UpdatesTestSupport.h"

#include "platform/net/FakeHttpClient.h"


namespace plexo {
namespace {

/** A clock that moves only when told to, or, once armed, by a fixed amount at every read (a slow disk, seen
    from the code that reads it). */
class ArmedClock final : public Clock
{
public:
    explicit ArmedClock(double startMs) : now(startMs) {}
    double NowMs() const noexcept override
    {
        const double jump = perRead.load();
        double cur = now.load();
        while (!now.compare_exchange_weak(cur, cur + jump))
        {
        }
        return cur;
    }
    void Arm(double msPerRead) noexcept { perRead = msPerRead; }

private:
    mutable std::atomic<double> now;
    std::atomic<double> perRead { 0.0 };
};

class WatchdogBoundsEveryStep : public test::AppUpdateRig
{
protected:
    void SetUp() override
    {
        AllowPlaceholderFirmware(true);
        test::AppUpdateRig::SetUp();
        ASSERT_TRUE(root.getChildFile("pkg").createDirectory());
        ASSERT_TRUE(root.getChildFile("pkg/archive.tar.gz").replaceWithText(package));
        ASSERT_TRUE(root.getChildFile("pkg/archive.md5").replaceWithText(juce::MD5(package.toUTF8()).toHexString()));
    }
    void TearDown() override
    {
        test::AppUpdateRig::TearDown();
        cache.deleteRecursively();
    }

    /** A package fetcher for product 35 whose checksum and package are at the given paths on the test server. */
    std::unique_ptr<FirmwareDataOTA> MakeFetcher(const juce::String& md5Path, const juce::String& packagePath)
    {
        const auto manifest = R"({ "embrelo-manifest": { "main-version": { "update-version": "9.0.0", "firmware-URL": ")"
                              + server->Host() + packagePath + R"(", "firmware-md5": ")" + server->Host() + md5Path + "\" } } }";
        return std::make_unique<FirmwareDataOTA>(manifest, "", "", true,
                                                 test::TestServerNetwork(client, server->Host(), cache), clock);
    }

    const juce::String package = "firmware package bytes";
    juce::File cache = root.getSiblingFile(root.getFileName() + "-cache");
};

TEST_F(WatchdogBoundsEveryStep, ATransferSentAByteAtATimeEndsWhenTheBoundPasses)
{
    struct Case
    {
        const char* name;
        const char* slowRequest;  // the request the server answers a byte every 200 ms
        bool application;         // the application update, else the firmware package fetcher
        int busyState;            // the state the run is in while the slow answer arrives
        std::uint32_t boundMs;    // the watchdog's bound
    } cases[] = {
        { "the release signature", "/sigdrip/app/TALO_Plexo_MACOS.zip.sig", true, TaloAppUpdater::Check,
          PlexoAppUpdater::kWatchdogMs },
        { "the release archive", "/drip/app/TALO_Plexo_MACOS.zip", true, TaloAppUpdater::Downloading,
          PlexoAppUpdater::kWatchdogMs },
        { "the firmware checksum", "/drip/pkg/archive.md5", false, FirmwareDataOTA::Md5Downloading, 35999 },
        { "the firmware package", "/drip/pkg/archive.tar.gz", false, FirmwareDataOTA::PackageDownloading, 35999 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::String slow(c.slowRequest);
        std::unique_ptr<PlexoAppUpdater> updater;
        std::unique_ptr<FirmwareDataOTA> fetcher;
        std::unique_ptr<test::UpdateWatch> watch;
        int finished = 0;
        sigslot::scoped_connection finishedSpy;
        std::function<void()> step, release;
        std::function<int()> state;
        if (c.application)
        {
            updater = Make(slow.upToLastOccurrenceOf(".zip", true, false));
            watch = std::make_unique<test::UpdateWatch>(*updater);
            step = [&] { updater->useTimeSlice(); };
            release = [&] { updater->Cancel(); };
            state = [&] { return updater->GetState(); };
            updater->StartUpdate();
        }
        else
        {
            const bool slowChecksum = slow.endsWith(".md5");
            fetcher = MakeFetcher(slowChecksum ? slow : "/pkg/archive.md5", slowChecksum ? "/pkg/archive.tar.gz" : slow);
            finishedSpy = fetcher->DownloadFinished.connect([&] { ++finished; });
            step = [&] { fetcher->useTimeSlice(); };
            release = [&] { fetcher.reset(); };
            state = [&] { return fetcher->GetState(); };
            fetcher->PrepareForDevice(test::Device(35), false);
        }

        // The slow answer is under way.
        ASSERT_TRUE(test::StepUntil(step, release, [&] { return server->Requests().contains(slow) && state() == c.busyState; }))
            << "a step did not come back, or the slow request was never made";
        // Up to the bound the run waits for it; one millisecond past, the next step ends the run.
        clock.Advance(c.boundMs);
        ASSERT_TRUE(test::StepReturns(step, release));
        EXPECT_EQ(state(), c.busyState);
        clock.Advance(1.0);
        ASSERT_TRUE(test::StepUntil(step, release, [&] { return state() == 0; }));
        test::RunMessageLoopFor(30);

        if (c.application)
        {
            EXPECT_EQ(updater->GetLastOutcome(), TaloAppUpdater::Failed);
            EXPECT_EQ(watch->values.back(), 1.4);
            EXPECT_EQ(watch->events, (std::vector<std::string> { "Started", "Done" }));
            EXPECT_FALSE(desktop.getChildFile("TALO_Plexo_MACOS.zip").exists());  // fetched and never checked
            EXPECT_TRUE(opened.empty());
        }
        else
        {
            EXPECT_EQ(finished, 1);
            EXPECT_EQ(fetcher->GetImage(test::Device(35)), nullptr);
            EXPECT_FALSE(fetcher->GetPackageArchiveFile().exists());
            EXPECT_FALSE(fetcher->GetPackageMd5File().exists());
        }
    }
}

TEST_F(WatchdogBoundsEveryStep, TheCheckAndTheUnpackingStopWhenTheBoundPassesWhileTheyWork)
{
    // The release and its signature come at once from scripted answers; the clock is armed for the one step
    // that checks (or unpacks) the archive, and passes the bound while that step works. Unarmed, the same step
    // goes on to the next state.
    struct Case
    {
        const char* name;
        int armedIn;     // the state whose step runs on the armed clock
        int unarmedNext; // where that step leads when the clock stands still
    } cases[] = {
        { "the signature check", TaloAppUpdater::Check, TaloAppUpdater::Unpack },
        { "the unpacking", TaloAppUpdater::Unpack, TaloAppUpdater::HandOver },
    };
    FakeHttpClient scripted;
    juce::MemoryBlock archive, signature;
    ASSERT_TRUE(test::Fixture("appupdate/good.zip").loadFileAsData(archive));
    ASSERT_TRUE(test::Fixture("appupdate/good.zip.sig").loadFileAsData(signature));
    const auto url = "https://" + server->Host() + "/app/TALO_Plexo_MACOS.zip";
    scripted.SetAnswer(url, archive);
    scripted.SetAnswer(url + ".sig", signature);
    for (const auto& c : cases)
    {
        for (const bool armed : { false, true })
        {
            SCOPED_TRACE(std::string(c.name) + (armed ? ", armed" : ", standing still"));
            desktop.deleteRecursively();
            opened.clear();
            ArmedClock slow(5000.0);
            auto updater = Make("/app/TALO_Plexo_MACOS.zip", &scripted, &slow);
            updater->StartUpdate();
            const auto step = [&] { updater->useTimeSlice(); };
            const auto release = [&] { updater->Cancel(); };
            ASSERT_TRUE(test::StepUntil(step, release, [&] { return updater->GetState() == c.armedIn; }));
            if (armed)
                slow.Arm(200000.0);  // two reads pass the six-minute bound
            ASSERT_TRUE(test::StepReturns(step, release));
            EXPECT_EQ(updater->GetState(), armed ? int(TaloAppUpdater::Failed) : c.unarmedNext);
            slow.Arm(0.0);
            ASSERT_TRUE(test::StepUntil(step, release, [&] { return updater->GetState() == TaloAppUpdater::Idle; }));
            test::RunMessageLoopFor(30);
            EXPECT_EQ(updater->GetLastOutcome(), armed ? TaloAppUpdater::Failed : TaloAppUpdater::Finished);
            EXPECT_EQ(opened.size(), armed ? 0u : 1u);
            if (armed)  // nothing half-unpacked stays
            {
                EXPECT_FALSE(desktop.getChildFile("TALO Plexo Update").exists());
            }
        }
    }
}

} // namespace
} // namespace plexo
