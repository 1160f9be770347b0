#pragma once
// A rig for the application update: a scratch home folder (its Desktop is where the update works), the local
// TLS update server serving one release archive and its signature, the test release key, a recording opener
// and a manual clock. The update's steps are run from the test, as "App Update Thread" would run them.

#include "support/HangBound.h"
#include "updates/packages/PlexoAppUpdater.h"

#include "platform/net/CurlHttpClient.h"

#include "Fixtures.h"
#include "MessageLoop.h"
#include "UpdateServer.h"
#include "ManualClock.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace plexo::test {

/** Sets HOME to a fresh folder for its lifetime (the Desktop is read from it). */
class ScratchHome
{
public:
    ScratchHome()
    {
        if (const char* old = std::getenv("HOME"))
            previous = old, hadPrevious = true;
        home.createDirectory();
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchHome()
    {
        if (hadPrevious)
            ::setenv("HOME", previous.c_str(), 1);
        else
            ::unsetenv("HOME");
        home.deleteRecursively();
    }
    juce::File Desktop() const { return home.getChildFile("Desktop"); }

    const juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-home-" + juce::Uuid().toString());

private:
    std::string previous;
    bool hadPrevious = false;
};

inline juce::String TestReleaseKey() { return Fixture("appupdate/test-key.pub").loadFileAsString().trim(); }

/** What the prompt would see of an update, recorded on whichever thread it arrives. */
struct UpdateWatch
{
    explicit UpdateWatch(TaloAppUpdater& u)
    {
        progress = u.Progress.Changed.connect([this](const double& v) {
            const std::lock_guard<std::mutex> g(lock);
            values.push_back(v);
            offMessageThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;
        });
        started = u.Started.connect([this] { const std::lock_guard<std::mutex> g(lock); events.push_back("Started"); });
        done = u.Done.connect([this] { const std::lock_guard<std::mutex> g(lock); events.push_back("Done"); });
    }
    void Clear()
    {
        const std::lock_guard<std::mutex> g(lock);
        values.clear();
        events.clear();
    }

    std::mutex lock;
    std::vector<double> values;
    std::vector<std::string> events;
    int offMessageThread = 0;
    sigslot::scoped_connection progress, started, done;
};

class AppUpdateRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.getChildFile("app").createDirectory();
        server = std::make_unique<UpdateServer>(root, 60.0);
        ASSERT_NE(server->Port(), 0);
        Serve("good.zip");
    }
    void TearDown() override
    {
        server.reset();
        root.deleteRecursively();
    }

    /** Serves a fixture archive as the release, with its signature (or `sig`, a fixture name; "" for none). */
    void Serve(const juce::String& archive, const juce::String& sig = "<own>")
    {
        const auto target = root.getChildFile("app/TALO_Plexo_MACOS.zip");
        ASSERT_TRUE(Fixture("appupdate/" + archive).copyFileTo(target));
        const auto sigTarget = target.getSiblingFile("TALO_Plexo_MACOS.zip.sig");
        sigTarget.deleteFile();
        if (sig.isNotEmpty())
        {
            ASSERT_TRUE(Fixture("appupdate/" + (sig == "<own>" ? archive + ".sig" : sig)).copyFileTo(sigTarget));
        }
    }

    /** An updater offered release 2.0.0 at `path` on the test server (through `through`, when given, in place
        of the https client, and on `on` in place of the rig's clock). */
    std::unique_ptr<PlexoAppUpdater> Make(const juce::String& path = "/app/TALO_Plexo_MACOS.zip",
                                          HttpClient* through = nullptr, Clock* on = nullptr)
    {
        UpdateNetwork network;
        network.client = through != nullptr ? through : &client;
        network.host = server->Host();
        network.caFile = UpdateServer::CaFile().getFullPathName();
        network.stepManually = true;
        // Only a server that has stopped sending meets a stall limit; a transfer that goes on, however slowly
        // a loaded machine runs the server, never does, and no connection is refused for its pace.
        network.stallTimeoutMs = path.contains("/stall/") ? stallTimeoutMs : kNeverMs;
        network.connectTimeoutMs = kNeverMs;
        const auto url = path.isEmpty() ? juce::String() : server->Host() + path;
        const auto manifest = R"({"talo-plexo-manifest":{"macos":{"main-version":{"update-version":"2.0.0","download-URL":")"
                              + url + "\"}}}}";
        options.open = [this](const juce::StringArray& argv) {
            const std::lock_guard<std::mutex> g(openLock);
            opened.push_back(argv);
            return openSucceeds;
        };
        auto updater = std::make_unique<PlexoAppUpdater>(manifest, network, on != nullptr ? *on : clock, options);
        EXPECT_TRUE(updater->updateAvailable);
        return updater;
    }

    /** Starts an update and steps it until it is idle; returns the states it stepped through. */
    std::vector<int> Run(PlexoAppUpdater& updater, const std::function<void(int step)>& beforeStep = {})
    {
        std::vector<int> states;
        updater.StartUpdate();
        // Bounded by time, not by steps: on a loaded machine a transfer can need many more steps than usual.
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + plexo::test::HangBoundMs();
        for (int i = 0; updater.GetState() != TaloAppUpdater::Idle && juce::Time::getMillisecondCounterHiRes() < giveUpAt; ++i)
        {
            if (beforeStep)
                beforeStep(i);
            states.push_back(updater.GetState());
            updater.useTimeSlice();
            juce::Thread::sleep(2);  // lets the transfer progress between steps
        }
        RunMessageLoopFor(30);
        return states;
    }

    /** Every file and folder below `dir`, as paths relative to it, sorted. */
    static juce::StringArray Listing(const juce::File& dir)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator(dir, true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
            names.add(entry.getFile().getRelativePathFrom(dir));
        names.sort(false);
        return names;
    }

    ScratchHome home;
    const juce::File desktop = home.Desktop();
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-appsrv-" + juce::Uuid().toString());
    std::unique_ptr<UpdateServer> server;
    CurlHttpClient client;
    ManualClock clock { 5000.0 };
    /** The stall limit of a stalled server's transfer. */
    int stallTimeoutMs = 300;
    /** A limit no transfer that goes on ever meets (it only ends a test that would otherwise hang). */
    static constexpr int kNeverMs = 60000;
    AppUpdateOptions options { TestReleaseKey(), std::int64_t(1) << 20, {} };
    std::mutex openLock;
    std::vector<juce::StringArray> opened;
    bool openSucceeds = true;
};

} // namespace plexo::test
