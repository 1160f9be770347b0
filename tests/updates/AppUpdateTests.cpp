// The application update end to end against the local TLS server: download, signature check, unpacking into
// a fresh Desktop folder, hand-over to the opener, cancel and every way it can fail.

#include "AppUpdateTestSupport.h"

#include "platform/net/FakeHttpClient.h"
#include "updates/packages/ReleaseArchive.h"

#include <atomic>
#include <random>
#include <thread>

namespace plexo {
namespace {

using test::AppUpdateRig;

// The rig tests share one sequence: serve an archive, set options or stallTimeoutMs, call Make,
// attach an UpdateWatch, then let Run step the update to Idle. The settings have to come before
// Make, which builds the network settings and hands the options to the new updater. Run notes the
// state before each step and pumps the message loop at the end, so the recorded events and
// progress are complete when they are checked. By then the state is Idle, so success or failure is
// read from GetLastOutcome and from the last progress value, 1.6 or 1.4.
constexpr int kAppFailed = TaloAppUpdater::Failed, kAppFinished = TaloAppUpdater::Finished;

/** The values between the start and the check: the download's progress. */
std::vector<double> AppDownloadValues(const std::vector<double>& values)
{
    // Both bounds are strict, so the fixed steps at 0.2 and 0.6 stay out: 0.2, 0.25, 0.375, 0.6
    // gives 0.25 and 0.375. The -1.0 of a cancel is left out as well.
    std::vector<double> out;
    for (double v : values)
        if (v > 0.2 && v < 0.6)
            out.push_back(v);
    return out;
}

// The empty subclass only gives these tests a suite name of their own; each test still gets a new
// rig with its own home folder, server and clock.
class AppUpdateFlow : public AppUpdateRig
{
};

TEST_F(AppUpdateFlow, DownloadsChecksUnpacksAndOpensTheInstaller)
{
    desktop.createDirectory();
    // Carries the same name as the archive's first file, so unpacking straight onto the Desktop
    // would overwrite it and show up in the content check below.
    desktop.getChildFile("Installer.pkg").replaceWithText("the user's own file");
    auto updater = Make();
    test::UpdateWatch watch(*updater);

    const auto states = Run(*updater);
    EXPECT_EQ(updater->GetLastOutcome(), kAppFinished);
    EXPECT_EQ(states.front(), TaloAppUpdater::Start);
    // Run records a state before stepping it, so the last entry is the state that led to Idle;
    // Idle itself is never in the list.
    EXPECT_EQ(states.back(), kAppFinished);
    EXPECT_EQ(watch.events, (std::vector<std::string> { "Started", "Done" }));
    EXPECT_EQ(watch.offMessageThread, 0);

    // 0 was already the value; the rest arrive in order.
    const auto& v = watch.values;
    // Six is the least a full run can give: 0.2, one download value and the four closing ones. It
    // also keeps v.end() - 4 inside the vector.
    ASSERT_GE(v.size(), 6u);
    EXPECT_EQ(v.front(), 0.2);
    const std::vector<double> tail(v.end() - 4, v.end());
    EXPECT_EQ(tail, (std::vector<double> { 0.6, 0.8, 1.0, 1.6 }));
    const auto download = AppDownloadValues(v);
    ASSERT_FALSE(download.empty());
    for (double d : download)
        EXPECT_TRUE(d >= 0.25 && d <= 0.375) << d;
    EXPECT_EQ(download.back(), 0.375);
    // The five others are the 0.2 at the front and the four in the tail, so with three download
    // values there must be eight in all. A stray value outside the download range would break the
    // sum.
    EXPECT_EQ(download.size() + 5, v.size());

    const auto folder = desktop.getChildFile("TALO Plexo Update");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (juce::StringArray { juce::String("xdg-open"), folder.getChildFile("Installer.pkg").getFullPathName() }));
    EXPECT_EQ(folder.getChildFile("Installer.pkg").loadFileAsString(), "test installer package\n");
    EXPECT_EQ(folder.getChildFile("Notes/readme.txt").loadFileAsString(), "read me\n");
    EXPECT_EQ(desktop.getChildFile("Installer.pkg").loadFileAsString(), "the user's own file");
    EXPECT_TRUE(desktop.getChildFile("TALO_Plexo_MACOS.zip").existsAsFile());
    // The order matters too: the archive is fetched first, then its signature, and each of them
    // once.
    EXPECT_EQ(server->Requests(), juce::StringArray({ "/app/TALO_Plexo_MACOS.zip", "/app/TALO_Plexo_MACOS.zip.sig" }));

    // A second update never reuses the first one's folder.
    watch.Clear();
    // The same updater is started again, which shows that a finished update leaves it ready for
    // another, and that the folder name moves on to "(2)" while the first folder exists.
    Run(*updater);
    EXPECT_EQ(updater->GetLastOutcome(), kAppFinished);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1][1], desktop.getChildFile("TALO Plexo Update (2)/Installer.pkg").getFullPathName());
    // The first run left the progress at 1.6, so going back to 0 is now a change and is reported,
    // unlike in the first run.
    EXPECT_EQ(watch.values.front(), 0.0);
    EXPECT_EQ(watch.values.back(), 1.6);
    EXPECT_EQ(watch.events, (std::vector<std::string> { "Started", "Done" }));
}

TEST_F(AppUpdateFlow, WithoutAnnouncedLengthTheDownloadProgressStaysAtTheStart)
{
    auto updater = Make("/nolength/app/TALO_Plexo_MACOS.zip");
    test::UpdateWatch watch(*updater);
    Run(*updater);
    EXPECT_EQ(updater->GetLastOutcome(), kAppFinished);
    // Without a length there is no fraction to work out, so 0.25 is the single value between the
    // start and the check, and the final 0.375 is not reported either.
    EXPECT_EQ(AppDownloadValues(watch.values), std::vector<double> { 0.25 });
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(AppUpdateFlow, AStartWhileAnUpdateRunsIsIgnored)
{
    auto updater = Make();
    test::UpdateWatch watch(*updater);
    Run(*updater, [&](int step) {
        // Run calls this only while the state is not Idle, so the second start, made after two
        // steps, meets an update in progress.
        if (step == 2)
            updater->StartUpdate();
    });
    EXPECT_EQ(updater->GetLastOutcome(), kAppFinished);
    EXPECT_EQ(watch.events, (std::vector<std::string> { "Started", "Done" }));
    // One archive and one signature; a restart would have fetched again and raised the count.
    EXPECT_EQ(server->Requests().size(), 2);
}

class AppUpdateSignature : public AppUpdateRig
{
};

TEST_F(AppUpdateSignature, AnArchiveNotSignedWithTheReleaseKeyIsDeletedUnopened)
{
    struct Case
    {
        const char* name;
        const char* sig;     // served beside the archive; "" for none
        bool flipByte;
        bool withKey;
    } cases[] = {
        { "no signature", "", false, true },
        { "another key", "good.zip.other-key.sig", false, true },
        { "one-shot signature", "good.zip.oneshot.sig", false, true },
        { "one flipped byte", "good.zip.sig", true, true },
        { "no release key", "good.zip.sig", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Copies the archive afresh for each case, so the byte flipped in the fourth case is gone
        // again in the fifth, which has to fail for its missing key alone.
        Serve("good.zip", c.sig);
        if (c.flipByte)
        {
            juce::MemoryBlock bytes;
            const auto served = root.getChildFile("app/TALO_Plexo_MACOS.zip");
            served.loadFileAsData(bytes);
            // Flips one bit and keeps the length, so only a check over the content can notice the
            // change.
            bytes[40] = char(bytes[40] ^ 0x01);
            served.replaceWithData(bytes.getData(), bytes.getSize());
        }
        options.publicKeyHex = c.withKey ? test::TestReleaseKey() : juce::String();
        auto updater = Make();
        test::UpdateWatch watch(*updater);
        const auto states = Run(*updater);
        EXPECT_EQ(updater->GetLastOutcome(), kAppFailed);
        EXPECT_EQ(states.back(), kAppFailed);
        ASSERT_FALSE(watch.values.empty());
        EXPECT_EQ(watch.values.back(), 1.4);
        EXPECT_EQ(watch.events, (std::vector<std::string> { "Started", "Done" }));
        // The list is not cleared between cases, so this covers the earlier ones as well.
        EXPECT_TRUE(opened.empty());
        EXPECT_FALSE(desktop.getChildFile("TALO Plexo Update").exists());
        EXPECT_FALSE(desktop.getChildFile("TALO_Plexo_MACOS.zip").exists());
        if (!c.withKey)
        {
            // The missing key is noticed in the very first step, before the download state is
            // entered.
            EXPECT_EQ(states, (std::vector<int> { TaloAppUpdater::Start, kAppFailed }));  // nothing is fetched
        }
    }
}

TEST(ReleaseSignature, KeysAndSignaturesOfTheWrongShapeAreRefused)
{
    const auto archive = test::Fixture("appupdate/good.zip");
    juce::MemoryBlock sig;
    test::Fixture("appupdate/good.zip.sig").loadFileAsData(sig);
    const auto key = test::TestReleaseKey();
    EXPECT_TRUE(VerifyReleaseSignature(archive, sig, key));
    // Surrounding white space and upper-case hex digits are accepted, so a key read from a text
    // file works with its line end.
    EXPECT_TRUE(VerifyReleaseSignature(archive, sig, "  " + key.toUpperCase() + "\n"));
    // In turn: no key, one byte too short, one byte too long, and the right length with a
    // character that is no hex digit.
    for (const auto& bad : { juce::String(), key.dropLastCharacters(2), key + "00", key.replaceCharacter(key[0], 'g') })
        EXPECT_FALSE(VerifyReleaseSignature(archive, sig, bad)) << bad;
    juce::MemoryBlock longer(sig);
    // The valid signature is still there in front, so this fails if only the leading bytes are
    // compared.
    longer.append("x", 1);
    EXPECT_FALSE(VerifyReleaseSignature(archive, longer, key));
    EXPECT_FALSE(VerifyReleaseSignature(archive, juce::MemoryBlock(), key));
    EXPECT_FALSE(VerifyReleaseSignature(test::Fixture("appupdate/none.zip"), sig, key));
    const std::atomic<bool> cancelled { true };
    // Archive, signature and key are all good here, so the refusal comes from the cancel callback.
    // A false result therefore does not tell a cancel from a bad signature.
    EXPECT_FALSE(VerifyReleaseSignature(archive, sig, key, [&] { return cancelled.load(); }));
}

class AppUpdateExtraction : public AppUpdateRig
{
};

TEST_F(AppUpdateExtraction, UnsafeArchivesAreRefusedWholeAndNothingLandsOutsideTheFreshFolder)
{
    struct Case
    {
        const char* archive;
        bool folderMade;  // the archive is unpacked, and only then found to hold no plain first file
    } cases[] = {
        { "dot-dot.zip", false }, { "absolute.zip", false }, { "backslash.zip", false },
        { "symlink.zip", false }, { "empty.zip", false },   { "folder-first.zip", true },
    };
    const auto absoluteTarget = juce::File("/tmp/plexo-abs.txt");
    // This path lies outside the scratch home and may be left over from elsewhere, so the test
    // compares before and after instead of expecting it to be absent.
    const bool absoluteExisted = absoluteTarget.exists();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.archive);
        // Clears what the case before left, such as its archive, so that the full listing at the
        // end describes this case alone.
        desktop.deleteRecursively();
        desktop.createDirectory();
        desktop.getChildFile("escape.txt").replaceWithText("the user's escape.txt");
        desktop.getChildFile("Installer.pkg").replaceWithText("the user's Installer.pkg");
        Serve(c.archive);
        auto updater = Make();
        test::UpdateWatch watch(*updater);
        Run(*updater);
        EXPECT_EQ(updater->GetLastOutcome(), kAppFailed);
        EXPECT_EQ(watch.values.back(), 1.4);
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(desktop.getChildFile("escape.txt").loadFileAsString(), "the user's escape.txt");
        EXPECT_EQ(desktop.getChildFile("Installer.pkg").loadFileAsString(), "the user's Installer.pkg");
        // Covers a climb of two levels: from the fresh folder "../escape.txt" would hit the
        // Desktop, checked above, and "../../escape.txt" would land here.
        EXPECT_FALSE(home.home.getChildFile("escape.txt").exists());
        EXPECT_EQ(absoluteTarget.exists(), absoluteExisted);
        // The archive stays on the Desktop, since its signature was good and the failure came
        // later; an archive that fails the signature check is deleted instead.
        juce::StringArray expected { "escape.txt", "Installer.pkg", "TALO_Plexo_MACOS.zip" };
        if (c.folderMade)
            expected.addArray({ "TALO Plexo Update", "TALO Plexo Update/Plexo.app", "TALO Plexo Update/Plexo.app/Contents",
                                "TALO Plexo Update/Plexo.app/Contents/Info.plist" });
        // Listing returns its names sorted the same way, so the two arrays can be compared element
        // by element.
        expected.sort(false);
        EXPECT_EQ(Listing(desktop), expected);
    }
}

TEST_F(AppUpdateExtraction, AnOddEntryNameReachesTheOpenerAsOneArgument)
{
    Serve("odd-name.zip");
    auto updater = Make();
    Run(*updater);
    EXPECT_EQ(updater->GetLastOutcome(), kAppFinished);
    const auto item = desktop.getChildFile("TALO Plexo Update/Setup$(id>pwned).pkg");
    ASSERT_EQ(opened.size(), 1u);
    // The opener in the rig only records its arguments, so the proof is that the name arrives
    // whole and unescaped as the second element.
    EXPECT_EQ(opened[0], (juce::StringArray { juce::String("xdg-open"), item.getFullPathName() }));
    EXPECT_TRUE(item.existsAsFile());
    for (const auto& path : Listing(home.home))
        EXPECT_NE(juce::File(path).getFileName(), "pwned") << path;
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("pwned").exists());
}

TEST(DesktopOpener, StartsTheProgramWithoutAShell)
{
    // A shell would run the command inside the name and leave "pwned" in the working folder.
    test::ScratchHome home;
    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile("pwned");
    // Removes a leftover from an earlier run, which would otherwise fail the last check.
    marker.deleteFile();
    const auto odd = home.home.getChildFile("Setup$(touch pwned).pkg");
    ASSERT_TRUE(DesktopOpener()(juce::StringArray { juce::String("touch"), odd.getFullPathName() }));
    // The program runs on its own after the opener has returned, so its result has to be waited
    // for. The file appearing under its literal name shows that nothing expanded the name.
    EXPECT_TRUE(test::RunMessageLoopUntil([&] { return odd.existsAsFile(); }));
    juce::Thread::sleep(50);
    EXPECT_FALSE(marker.exists());
}

TEST(ReleaseArchive, EntryNames)
{
    // Names are judged part by part between slashes: ".." is refused as a whole part but allowed
    // inside "a..b.pkg", an empty part as in "a//b" is refused, and a single trailing slash, as in
    // "Notes/", is accepted. A backslash is refused wherever it stands.
    struct Case
    {
        const char* name;
        bool safe;
    } cases[] = {
        { "Installer.pkg", true }, { "Notes/", true }, { "Notes/readme.txt", true }, { "a..b.pkg", true },
        { "", false }, { "/abs.txt", false }, { "../x", false }, { "a/../../x", false }, { "a/..", false },
        { "./x", false }, { "a//b", false }, { "..\\x", false }, { "a\\b", false }, { "/", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeArchiveEntryName(c.name), c.safe) << c.name;
}

class AppUpdateCancel : public AppUpdateRig
{
};

TEST_F(AppUpdateCancel, ACancelTakesBackOnlyWhatTheUpdateCreated)
{
    struct Case
    {
        const char* name;
        const char* path;
        int cancelAtState;  // the state seen when the cancel is emitted
    } cases[] = {
        { "during the download", "/stall/app/TALO_Plexo_MACOS.zip", TaloAppUpdater::Downloading },
        { "after unpacking", "/app/TALO_Plexo_MACOS.zip", TaloAppUpdater::HandOver },
    };
    // Far above the rig's usual 300 ms, so the stalled download is still waiting when the cancel
    // comes and does not fail by itself first.
    stallTimeoutMs = 30000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        desktop.deleteRecursively();
        // Takes the default folder name in advance, so the update has to unpack elsewhere and the
        // cancel has to tell its own folder from this one.
        desktop.getChildFile("TALO Plexo Update").createDirectory();
        desktop.getChildFile("TALO Plexo Update/earlier.pkg").replaceWithText("from an earlier update");
        desktop.getChildFile("notes.txt").replaceWithText("the user's notes");
        auto updater = Make(c.path);
        test::UpdateWatch watch(*updater);
        bool cancelled = false;
        const auto states = Run(*updater, [&](int step) {
            // The state is read before the step runs, so at HandOver the files are unpacked but
            // the opener has not been called. Waiting for step 3 lets the download get under way
            // first.
            if (!cancelled && updater->GetState() == c.cancelAtState && step >= 3)
            {
                updater->CancelRequested();
                cancelled = true;
            }
        });
        // Without this, a run that never reached the wanted state would be judged as if it had
        // been cancelled.
        ASSERT_TRUE(cancelled);
        // A cancel counts as Finished, not Failed; it is the -1.0 and 1.2 in the progress that set
        // it apart from a normal run.
        EXPECT_EQ(updater->GetLastOutcome(), kAppFinished);
        ASSERT_GE(watch.values.size(), 3u);
        const std::vector<double> tail(watch.values.end() - 3, watch.values.end());
        EXPECT_EQ(tail, (std::vector<double> { -1.0, 1.2, 1.6 }));
        EXPECT_EQ(watch.events, (std::vector<std::string> { "Started", "Done" }));
        EXPECT_TRUE(opened.empty());
        juce::StringArray expected { "notes.txt", "TALO Plexo Update", "TALO Plexo Update/earlier.pkg" };
        expected.sort(false);
        EXPECT_EQ(Listing(desktop), expected) << Listing(desktop).joinIntoString(", ");
        EXPECT_EQ(desktop.getChildFile("notes.txt").loadFileAsString(), "the user's notes");
        EXPECT_EQ(desktop.getChildFile("TALO Plexo Update/earlier.pkg").loadFileAsString(), "from an earlier update");
    }
}

TEST(AppUpdateCancelStress, ACancelEmittedWhileTheUpdateRunsIsNeverLost)
{
    test::ScratchHome home;
    FakeHttpClient client;
    juce::MemoryBlock archive, sig;
    test::Fixture("appupdate/good.zip").loadFileAsData(archive);
    test::Fixture("appupdate/good.zip.sig").loadFileAsData(sig);
    client.SetAnswer("https://updates.test/app/TALO_Plexo_MACOS.zip", archive);
    client.SetAnswer("https://updates.test/app/TALO_Plexo_MACOS.zip.sig", sig);
    UpdateNetwork network;
    network.client = &client;
    network.host = "updates.test";
    network.stepManually = true;
    // Atomic because the opener is called from the worker thread while the test thread resets and
    // reads the count.
    std::atomic<int> opens { 0 };
    AppUpdateOptions options { test::TestReleaseKey(), 1 << 20, [&](const juce::StringArray&) { return ++opens, true; } };
    const auto manifest = R"({"talo-plexo-manifest":{"macos":{"main-version":{"update-version":"2.0.0",
        "download-URL":"updates.test/app/TALO_Plexo_MACOS.zip"}}}})";
    PlexoAppUpdater updater(manifest, network, Clock::System(), options);
    const auto folder = home.Desktop().getChildFile("TALO Plexo Update");

    // The fixed seed repeats the same delays in every run, though the way the two threads
    // interleave still varies.
    std::mt19937 random(38);
    int honoured = 0;
    for (int round = 0; round < 150; ++round)
    {
        opens = 0;
        // Has to come before the worker starts, or its loop could find the updater Idle and leave
        // at once.
        updater.StartUpdate();
        std::thread worker([&] {
            while (updater.GetState() != TaloAppUpdater::Idle)
                updater.useTimeSlice();
        });
        // Between 0 and 2999 microseconds, to spread the cancels over the different states of the
        // update.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        updater.CancelRequested();
        // Read after the cancel on purpose. States move forward, so one still before the hand-over
        // proves the cancel was in time; read before it, the hand-over could begin in between and
        // the checks below would fail wrongly.
        const int seen = updater.GetState();
        worker.join();
        test::RunMessageLoopFor(1);
        EXPECT_EQ(updater.GetLastOutcome(), TaloAppUpdater::Finished) << round;
        // Seen before the hand-over began, the cancel must have been honoured: nothing opened, nothing left.
        if ((seen >= TaloAppUpdater::Start && seen <= TaloAppUpdater::Unpack) || seen == TaloAppUpdater::Cancelling)
        {
            ++honoured;
            EXPECT_EQ(opens.load(), 0) << "round " << round << ", state " << seen;
            EXPECT_FALSE(folder.exists()) << "round " << round << ", state " << seen;
            EXPECT_FALSE(home.Desktop().getChildFile("TALO_Plexo_MACOS.zip").exists()) << round;
        }
        else if (opens.load() == 1)
        {
            // The hand-over won the race, so the opened file must still be there and not be taken
            // back by the late cancel.
            EXPECT_TRUE(folder.getChildFile("Installer.pkg").existsAsFile()) << round;
        }
        // Frees the default name for the next round; otherwise the update would unpack into a
        // numbered folder and the checks on this path would miss it.
        folder.deleteRecursively();
    }
    // Guards against an empty pass in which every cancel came too late and the strict checks never
    // ran.
    EXPECT_GT(honoured, 0);
}

class AppUpdateFailures : public AppUpdateRig
{
};

TEST_F(AppUpdateFailures, EveryFailureEndsInStateSevenWithDone)
{
    struct Case
    {
        const char* name;
        const char* path;
        std::int64_t cap;
        std::vector<int> states;  // empty: only the end is checked
    } cases[] = {
        { "no download address", "", 1 << 20, { TaloAppUpdater::Start, kAppFailed } },
        { "a stalled server", "/stall/app/TALO_Plexo_MACOS.zip", 1 << 20, {} },
        { "an archive above the cap", "/app/TALO_Plexo_MACOS.zip", 100, {} },
        { "a server that is not found", "/missing/TALO_Plexo_MACOS.zip", 1 << 20, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The third case allows 100 bytes, less than the archive holds; the others allow 1 << 20,
        // which is 1048576.
        options.maxArchiveBytes = c.cap;
        auto updater = Make(c.path);
        test::UpdateWatch watch(*updater);
        const auto states = Run(*updater);
        EXPECT_EQ(updater->GetLastOutcome(), kAppFailed);
        EXPECT_EQ(states.back(), kAppFailed);
        // Only the case without an address has a fixed path, Start and then Failed; in the others
        // the number of download steps depends on timing.
        if (!c.states.empty())
        {
            EXPECT_EQ(states, c.states);
        }
        EXPECT_EQ(watch.values.back(), 1.4);
        EXPECT_EQ(watch.events, (std::vector<std::string> { "Started", "Done" }));
        EXPECT_FALSE(desktop.getChildFile("TALO_Plexo_MACOS.zip").exists());  // an unchecked download is not kept
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(AppUpdateFailures, UpdateWithoutKeyIsNotOfferedAndTouchesNothing)
{
    // Without a release key a newer release is known but not offered; started anyway, the update fails at
    // once, fetches nothing, and an archive already on the Desktop stays as it was.
    for (const juce::String key : { "", "not a key", "00112233" })
    {
        SCOPED_TRACE(key);
        options.publicKeyHex = key;
        // Make itself expects updateAvailable to be true, so each round also shows that the
        // release is known although it is not offered.
        auto updater = Make();
        EXPECT_FALSE(updater->HasReleaseKey());
        EXPECT_FALSE(updater->IsUpdateOffered());
        const auto kept = desktop.getChildFile("TALO_Plexo_MACOS.zip");
        ASSERT_TRUE(desktop.createDirectory());
        ASSERT_TRUE(kept.replaceWithText("the user's earlier download"));
        // Counted before the run and compared afterwards, so the check holds whatever the server
        // has answered earlier.
        const auto requests = server->Requests().size();
        EXPECT_EQ(Run(*updater), (std::vector<int> { TaloAppUpdater::Start, kAppFailed }));
        EXPECT_EQ(updater->GetLastOutcome(), kAppFailed);
        EXPECT_EQ(kept.loadFileAsString(), "the user's earlier download");
        EXPECT_EQ(server->Requests().size(), requests);
        EXPECT_TRUE(opened.empty());
    }
    options.publicKeyHex = test::TestReleaseKey();
    // The same setup with the right key is offered, so the refusals above come from the key and
    // nothing else.
    EXPECT_TRUE(Make()->IsUpdateOffered());
}

TEST_F(AppUpdateFailures, TheWatchdogEndsAnUpdateWithoutProgressFor360Seconds)
{
    // The transfer's own limit has to stay out of the way, so that the watchdog on the manual
    // clock is what ends the update.
    stallTimeoutMs = 60000;
    auto updater = Make("/stall/app/TALO_Plexo_MACOS.zip");
    test::UpdateWatch watch(*updater);
    updater->StartUpdate();
    // Stepped by hand instead of with Run, which would keep going until Idle and leave no place to
    // move the clock between steps.
    updater->useTimeSlice();
    ASSERT_EQ(updater->GetState(), TaloAppUpdater::Downloading);
    // One millisecond short of the limit: 359999 + 1 = 360000 ms, or 360 seconds, so the two
    // advances test both sides of the boundary.
    clock.Advance(359999.0);
    updater->useTimeSlice();
    EXPECT_EQ(updater->GetState(), TaloAppUpdater::Downloading);
    clock.Advance(1.0);
    updater->useTimeSlice();  // the watchdog fails the update, and the same step ends it
    EXPECT_EQ(updater->GetState(), TaloAppUpdater::Idle);
    // Run normally does this; here the test has to deliver the pending notifications itself before
    // it reads the watch.
    test::RunMessageLoopFor(30);
    EXPECT_EQ(updater->GetLastOutcome(), kAppFailed);
    EXPECT_EQ(watch.values.back(), 1.4);
    EXPECT_EQ(watch.events, (std::vector<std::string> { "Started", "Done" }));
    EXPECT_FALSE(desktop.getChildFile("TALO_Plexo_MACOS.zip").exists());
}

} // namespace
} // namespace plexo
