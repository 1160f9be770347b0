// The update prompt over an updater that offers nothing and whose signals the test emits, with a quit spy.

#include "LookAndFeelTestSupport.h"
#include "app/Translations.h"
#include "support/MessageLoop.h"
#include "support/Screenshot.h"
#include "ui/main/UpdatePrompt.h"
#include "ui/toolkit/TaloLookAndFeel.h"
#include "updates/AppUpdateTestSupport.h"

#include <gtest/gtest.h>

namespace {

using plexo::test::RunMessageLoopUntil;

// Fixture that drives the prompt by hand: the updater is a real object built from an empty
// manifest and an empty network, and the tests emit its Started, Progress and Done signals
// themselves. The window sits in a parent component that is on the desktop, so it can be shown and
// captured.
class UpdatePrompt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plexo::InstallTranslationTable();
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
        window = std::make_unique<ZentaUpdatePromptWindow>(updater);
        // Replaces the real quit with a counter, so a test can go past the point where the program
        // would end and check how often that was asked for.
        window->prompt->quit = [this] { ++quits; };
        parent.setSize(990, 519);
        // Added without being made visible, so that showPrompt is what brings the window up; the
        // layout test checks the hidden state first.
        parent.addChildComponent(*window);
        window->setBounds(parent.getLocalBounds());
        parent.addToDesktop(0);
        parent.setVisible(true);
    }
    void TearDown() override
    {
        // The window goes first because it was built on the updater and is a child of the parent,
        // which are both members that die after this.
        window.reset();
        parent.removeFromDesktop();
        // The default look points at a member of this fixture, so it has to be cleared before that
        // member is destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        plexo::RemoveTranslationTable();
    }

    ZentaUpdatePromptComponent& prompt() { return *window->prompt; }

    // Ends a download as the updater would signal it. The progress is set before Done is emitted,
    // so whoever handles Done already finds the last value in place.
    void Finish(double progress)
    {
        updater.Progress.Set(progress);
        updater.Done();
    }

    /** Runs what the buttons posted. */
    static void Flush()
    {
        // Posted messages run in order, so once this later one has set the flag, the clicks
        // triggered before the call have been delivered.
        bool done = false;
        juce::MessageManager::callAsync([&] { done = true; });
        ASSERT_TRUE(RunMessageLoopUntil([&] { return done; }));
    }

    Property<juce::String> language;
    TaloLookAndFeel look { language };
    PlexoAppUpdater updater { {}, {}, plexo::Clock::System() };
    juce::Component parent;
    std::unique_ptr<ZentaUpdatePromptWindow> window;
    int quits = 0;
};

// Checks both edges: following starts with Started and stops with Done, and a value set in between
// reaches the bar unchanged.
TEST_F(UpdatePrompt, TheBarFollowsProgressOnlyWhileDownloading)
{
    EXPECT_FALSE(prompt().IsFollowingProgress()) << "a prompt with no download never ticks";
    updater.Started();
    EXPECT_TRUE(prompt().IsFollowingProgress());
    updater.Progress.Set(0.5);
    EXPECT_EQ(prompt().progressShown, 0.5) << "progress reaches the bar";
    updater.Done();
    EXPECT_FALSE(prompt().IsFollowingProgress());
}

TEST_F(UpdatePrompt, OfferThenDownloadingLayout)
{
    EXPECT_FALSE(window->isVisible());
    window->showPrompt(true);
    ASSERT_TRUE(window->isVisible());
    // The box is centred in the 990 by 519 parent: its corner lies at (249, 175).
    EXPECT_EQ(prompt().getBounds(), juce::Rectangle<int>((990 - 492) / 2, (519 - 169) / 2, 492, 169));
    EXPECT_EQ(prompt().message.getText(), "A new version is available to download");
    EXPECT_EQ(prompt().quitAndDownloadButton.getBounds(), juce::Rectangle<int>(28, 102, 190, 49));
    // Mirrors the first button: 274 + 190 leaves 28 of the 492 width on the right, the same as the
    // margin on the left.
    EXPECT_EQ(prompt().laterButton.getBounds(), juce::Rectangle<int>(274, 102, 190, 49));
    EXPECT_EQ(prompt().quitAndDownloadButton.label.getText(), "Quit & Download");
    EXPECT_TRUE(prompt().laterButton.isVisible());
    EXPECT_FALSE(prompt().progressBar.isVisible());
    plexo::test::SaveScreenshot(parent, "update-prompt-offer");

    // triggerClick only posts the click, so the updater's state can be read only after Flush.
    prompt().quitAndDownloadButton.triggerClick();
    Flush();
    EXPECT_EQ(updater.GetState(), TaloAppUpdater::Start);

    // Emitted by the test itself, as this updater has no release to fetch; the checks below are
    // for the layout that follows the signal.
    updater.Started();
    EXPECT_EQ(prompt().message.getText(), "Downloading...");
    EXPECT_EQ(prompt().progressBar.getBounds(), juce::Rectangle<int>(44, 72, 403, 24));
    EXPECT_EQ(prompt().cancelButton.getBounds(), juce::Rectangle<int>(106, 115, 280, 49));
    EXPECT_FALSE(prompt().quitAndDownloadButton.isVisible());
    EXPECT_TRUE(prompt().cancelButton.isVisible());
    updater.Progress.Set(0.4);
    EXPECT_EQ(prompt().progressShown, 0.4);
    plexo::test::SaveScreenshot(parent, "update-prompt-downloading");
    updater.Progress.Set(-1.0);
    EXPECT_EQ(prompt().progressShown, -1.0); // the bar's indeterminate look
    plexo::test::SaveScreenshot(parent, "update-prompt-cleaning-up");
}

TEST_F(UpdatePrompt, HowTheDownloadEndsDecidesBetweenQuitAndTheOffer)
{
    struct Case
    {
        const char* name;
        double progress;
        bool quits;
    };
    // Whatever the last progress value, an updater that has not failed ends in a quit; a failure is the
    // updater's own outcome (PromptFailsFromTheUpdater runs real ones).
    for (const auto& c : { Case { "downloaded", 1.6, true }, Case { "cancelled", 1.2, true },
                           Case { "the failure value without a failure", 1.4, true } })
    {
        SCOPED_TRACE(c.name);
        // The cases share one window and one counter, so the count starts again here and
        // showPrompt brings back the window that the case before hid.
        quits = 0;
        window->showPrompt(true);
        updater.Started();
        Finish(c.progress);
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        EXPECT_EQ(window->isVisible(), !c.quits);
        EXPECT_FALSE(prompt().downloading);
    }
}

// The click has to reach CancelRequested once, and the whole run has to give a single quit, so the
// click and the later Done must not both cause one.
TEST_F(UpdatePrompt, CancelPostsTheRequestAndTheUpdaterEndsIt)
{
    int cancels = 0;
    sigslot::scoped_connection spy = updater.CancelRequested.connect([&] { ++cancels; });
    window->showPrompt(true);
    updater.Started();
    prompt().cancelButton.triggerClick();
    Flush();
    EXPECT_EQ(cancels, 1);
    updater.Progress.Set(-1.0);
    Finish(1.2);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(UpdatePrompt, LaterHidesAndTheCloseButtonDoesNothing)
{
    window->showPrompt(true);
    // Called directly rather than posted, so its effect, or lack of one, can be checked on the
    // next line.
    window->closeButtonPressed();
    EXPECT_TRUE(window->isVisible());
    prompt().laterButton.triggerClick();
    // The click arrives through the message loop, so the test waits for the window to hide before
    // it checks that nothing was quit or started.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(updater.GetState(), TaloAppUpdater::Idle);
}

// --- over a real updater and the local update server ---

class PromptFailsFromTheUpdater : public ::testing::Test
{
protected:
    // A failed ASSERT here skips the test body but TearDown still runs, which is why TearDown only
    // resets pointers that may still be null.
    void SetUp() override
    {
        plexo::InstallTranslationTable();
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
        ASSERT_TRUE(root.getChildFile("app").createDirectory());
        for (const auto* name : { "good.zip", "good.zip.sig", "good.zip.other-key.sig" })
            ASSERT_TRUE(plexo::test::Fixture(juce::String("appupdate/") + name).copyFileTo(root.getChildFile("app").getChildFile(name)));
        server = std::make_unique<plexo::test::UpdateServer>(root, 120.0);
        ASSERT_NE(server->Port(), 0);
        parent.setSize(990, 519);
        parent.addToDesktop(0);
        parent.setVisible(true);
    }
    void TearDown() override
    {
        // Taken down from user to used: the window before its updater, the updater before the
        // server it downloads from, and the server before the folder it was given.
        window.reset();
        updater.reset();
        parent.removeFromDesktop();
        server.reset();
        root.deleteRecursively();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        plexo::RemoveTranslationTable();
    }

    /** A prompt over an updater, on its own thread, offered a release at `path`, signed by `sig`. */
    void Offer(const juce::String& path, const juce::String& sig)
    {
        // Runs once per case, so the previous pair is dropped first, again with the window before
        // the updater it refers to.
        window.reset();
        updater.reset();
        const auto release = root.getChildFile("app/TALO_Plexo_MACOS.zip");
        root.getChildFile("app/good.zip").copyFileTo(release);
        // The archive is the same in each case; only the signature varies, copied under the name
        // that belongs beside the archive. A signature from another key therefore makes a mismatch
        // without touching the zip.
        root.getChildFile("app").getChildFile(sig).copyFileTo(release.getSiblingFile("TALO_Plexo_MACOS.zip.sig"));
        plexo::UpdateNetwork network;
        network.client = &client;
        network.host = server->Host();
        network.caFile = plexo::test::UpdateServer::CaFile().getFullPathName();
        // The raw string stops just after the opening quote of the address. For "/app/missing.zip"
        // the host and that path follow, then the closing quote and the four braces that match the
        // four opened.
        const auto manifest = R"({"talo-plexo-manifest":{"macos":{"main-version":{"update-version":"2.0.0","download-URL":")"
                              + server->Host() + path + "\"}}}}";
        AppUpdateOptions options { plexo::test::TestReleaseKey(), std::int64_t(1) << 20,
                                   [](const juce::StringArray&) { return true; } };
        updater = std::make_unique<PlexoAppUpdater>(manifest, network, plexo::Clock::System(), options);
        ASSERT_TRUE(updater->IsUpdateOffered());
        window = std::make_unique<ZentaUpdatePromptWindow>(*updater);
        window->prompt->quit = [this] { ++quits; };
        parent.addChildComponent(*window);
        window->setBounds(parent.getLocalBounds());
        quits = 0;
        done = 0;
        // Assigning drops the connection to the previous updater. The counter was cleared just
        // above, so waiting for done > 0 sees the end of this case and not an earlier one.
        doneSpy = updater->Done.connect([this] { ++done; });
        window->showPrompt(true);
    }

    ZentaUpdatePromptComponent& prompt() { return *window->prompt; }

    Property<juce::String> language;
    TaloLookAndFeel look { language };
    plexo::test::ScratchHome home;
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-prompt-" + juce::Uuid().toString());
    std::unique_ptr<plexo::test::UpdateServer> server;
    // Declared before the updater, which is handed its address through the network settings, so
    // the client outlives it.
    plexo::CurlHttpClient client;
    std::unique_ptr<PlexoAppUpdater> updater;
    juce::Component parent;
    std::unique_ptr<ZentaUpdatePromptWindow> window;
    int quits = 0, done = 0;
    sigslot::scoped_connection doneSpy;
};

TEST_F(PromptFailsFromTheUpdater, AFailureOffersTheDownloadAgainAndACancelQuits)
{
    struct Case
    {
        const char* name;
        const char* path;
        const char* sig;
        bool cancel;
        int outcome;
    };
    // The first path is never created, because Offer writes the release under another name. The
    // second is found but carries the wrong signature. The third has the matching signature and
    // ends only because the test cancels it.
    const Case cases[] = {
        { "not on the server (404)", "/app/missing.zip", "good.zip.sig", false, TaloAppUpdater::Failed },
        { "signed with another key", "/app/TALO_Plexo_MACOS.zip", "good.zip.other-key.sig", false, TaloAppUpdater::Failed },
        { "cancelled while it downloads", "/trickle/app/TALO_Plexo_MACOS.zip", "good.zip.sig", true, TaloAppUpdater::Finished },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Offer(c.path, c.sig);
        prompt().quitAndDownloadButton.triggerClick();
        const juce::File archive(updater->GetArchiveFile());
        if (c.cancel)
        {
            // Waits for bytes on disk as well as the flag, so the cancel lands in the middle of a
            // transfer and there is a partial file whose removal can be checked below.
            ASSERT_TRUE(RunMessageLoopUntil([&] { return prompt().downloading && archive.getSize() > 0; }))
                << "bytes arrive";
            prompt().cancelButton.triggerClick();
        }
        ASSERT_TRUE(RunMessageLoopUntil([&] { return done > 0; }));
        EXPECT_EQ(updater->GetLastOutcome(), c.outcome);
        EXPECT_FALSE(prompt().downloading);
        EXPECT_FALSE(archive.exists()) << "nothing unchecked is left on the Desktop";
        if (c.outcome == TaloAppUpdater::Failed)
        {
            // After a failure the program keeps running and the download button is back, so the
            // user can try again.
            EXPECT_EQ(quits, 0);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(prompt().message.getText(), "The update could not be downloaded.");
            EXPECT_TRUE(prompt().quitAndDownloadButton.isVisible());
            EXPECT_FALSE(prompt().cancelButton.isVisible());
            plexo::test::SaveScreenshot(parent, "update-prompt-failed");
        }
        else
        {
            EXPECT_EQ(quits, 1);
            EXPECT_FALSE(window->isVisible());
        }
    }
}

} // namespace
