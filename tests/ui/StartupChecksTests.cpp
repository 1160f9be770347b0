// Start-up's single-instance, competing-application and font checks; the brand font names and colours.

#include "ShellFixture.h"
#include "ui/toolkit/BrandFonts.h"

#include <optional>

namespace {

using StartupChecks = plexo::test::ShellFixture;

// A start-up check that fails quits only once its error box is closed. Boxes gather in `boxes`
// with the callback that closing them would run, so the test can look at the moment between the
// two: one box and no quit, then one quit.
TEST_F(StartupChecks, CorvoRunningShowsTheErrorAndQuitsWithoutSettings)
{
    auto corvo = Lock("TALO Corvo");
    ASSERT_TRUE(corvo.Enter(0));
    app->initialise({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].message, "TALO Corvo is running, please close it before running TALO Plexo.");
    EXPECT_EQ(quits, 0) << "quits when the box is closed";
    boxes[0].closed();
    EXPECT_EQ(quits, 1);
    // Start-up ends at this check, before settings, main window or power registration exist. The
    // look at the file after shutdown() also shows that shutting down such a half-started
    // application writes no settings.
    EXPECT_EQ(app->GetSettings(), nullptr);
    EXPECT_EQ(app->GetMainWindow(), nullptr);
    EXPECT_FALSE(power->IsRegistered());
    app->shutdown();
    EXPECT_FALSE(SettingsFile().exists());
}

// With two locks held, the message must name the first alone, which pins the order of the checks.
// The second case holds only the later lock and shows that it is still found when the earlier one
// is free.
TEST_F(StartupChecks, OnlyTheFirstRunningApplicationIsNamed)
{
    struct Case
    {
        std::vector<const char*> held;
        const char* message;
    };
    const Case cases[] = {
        {{"TALO Corvo", "TALO ZENTA"}, "TALO Corvo is running, please close it before running TALO Plexo."},
        {{"TALO ZENTA"}, "TALO ZENTA is running, please close it before running TALO Plexo."},
    };
    for (const auto& c : cases)
    {
        // Declared inside the loop so that the locks of one case are gone before the next begins.
        // If the first case's locks stayed, the second would still report the earlier name.
        std::vector<std::unique_ptr<plexo::NamedLock>> held;
        for (auto* name : c.held)
        {
            held.push_back(std::make_unique<plexo::NamedLock>(name, root.getFile().getChildFile("run/TALO")));
            ASSERT_TRUE(held.back()->Enter(0));
        }
        // Cleared each round, so that boxes[0] is the box of this start and not one left from the
        // last.
        boxes.clear();
        app->initialise({});
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_EQ(boxes[0].message, c.message);
        boxes[0].closed();
        EXPECT_EQ(app->GetMainWindow(), nullptr);
        app->shutdown();
    }
    // `quits` is not reset between the cases: two starts with one closed box each give 2.
    EXPECT_EQ(quits, 2);
}

// The application's own lock is held here, so the message carries its name in both places. The
// user sees the same wording as for any other running application.
TEST_F(StartupChecks, AnotherInstanceOfThisUserShowsTheSameFormAndQuits)
{
    auto other = Lock("TALO Plexo");
    ASSERT_TRUE(other.Enter(0));
    app->initialise({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "TALO Plexo is running, please close it before running TALO Plexo.");
    boxes[0].closed();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(app->GetSettings(), nullptr);
}

TEST_F(StartupChecks, StartupLockAndErrorsALockFolderThatCannotBeMadeIsSaidSo)
{
    // A plain file where the lock folder's parent should be: the lock cannot be made, even for root.
    ASSERT_TRUE(root.getFile().getChildFile("run").replaceWithText("not a folder"));
    app->initialise({});
    ASSERT_EQ(boxes.size(), 1u);
    // A lock that cannot be created has its own message, with the folder's full path. Without
    // that, the user would be told to close an instance that is not running.
    EXPECT_EQ(boxes[0].message, "TALO Plexo cannot create its lock file in \""
                                    + root.getFile().getChildFile("run/TALO").getFullPathName() + "\".");
    boxes[0].closed();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(app->GetSettings(), nullptr);
}

// Rounds 0 to 3 each take away one family by its index, and round 4 takes them all. One missing
// family is therefore enough to stop start-up, and however many are missing there is one box with
// the same text.
TEST_F(StartupChecks, AMissingFontFamilyStopsStartUp)
{
    for (int missing = 0; missing <= 4; ++missing)
    {
        // Filled again each round, since the removal below changes the list in place and would
        // otherwise add up from round to round.
        fonts = TALOPlexoApplication::RequiredFontFamilies();
        if (missing < 4)
            fonts.remove(missing);
        else
            fonts.clear();
        boxes.clear();
        app->initialise({});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error");
        EXPECT_EQ(boxes[0].message, "Missing fonts, please reinstall TALO Plexo");
        EXPECT_EQ(app->GetSettings(), nullptr);
        app->shutdown();
    }
    fonts = TALOPlexoApplication::RequiredFontFamilies();
    // Only the first name is lowered, so the search has to report exactly that family as missing,
    // although a match that ignores case would find it.
    fonts.set(0, fonts[0].toLowerCase());
    EXPECT_EQ(TALOPlexoApplication::FindMissingFontFamily(fonts), "TALO Noto Sans Hindi R") << "case-sensitive";
}

TEST_F(StartupChecks, EveryStartupErrorAlsoGoesToStderr)
{
    struct Case
    {
        const char* heldLock; // "" none
        bool fontsMissing;
        const char* message;
    };
    const Case cases[] = {
        {"TALO Plexo", false, "TALO Plexo is running, please close it before running TALO Plexo."},
        {"TALO ZENTA", false, "TALO ZENTA is running, please close it before running TALO Plexo."},
        {"", true, "Missing fonts, please reinstall TALO Plexo"},
    };
    for (const auto& c : cases)
    {
        // Stays empty in the fonts case. Where it holds a lock, the lock lasts until the end of
        // the round, after shutdown(), and does not reach the next case.
        std::optional<plexo::NamedLock> held;
        if (*c.heldLock != 0)
        {
            held.emplace(c.heldLock, root.getFile().getChildFile("run/TALO"));
            ASSERT_TRUE(held->Enter(0));
        }
        fonts = c.fontsMissing ? juce::StringArray() : TALOPlexoApplication::RequiredFontFamilies();
        boxes.clear();
        ::testing::internal::CaptureStderr();
        app->initialise({});
        // Ends the capture, and so comes before the first assertion: a fatal failure ahead of it
        // would leave stderr captured. The text is searched and not compared whole, as other lines
        // may be written there too.
        const std::string text = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_EQ(boxes[0].message, c.message);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        app->shutdown();
    }
}

TEST_F(StartupChecks, APassingStartHoldsTheLockAndOpensTheFirstUseWindow)
{
    app->initialise({});
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(quits, 0);
    ASSERT_NE(app->GetMainWindow(), nullptr);
    EXPECT_TRUE(app->GetInstanceLock()->IsHeld());
    // A second lock object of the same name cannot be entered, so the instance lock does keep
    // others out and is not merely marked as held.
    EXPECT_FALSE(Lock("TALO Plexo").Enter(0));
    EXPECT_TRUE(power->IsRegistered());
    EXPECT_EQ(UILanguageCode, "en");
    EXPECT_EQ(juce::translate("QUIT_ZENTA"), "Quit Plexo");
    // Compared by address: the default look-and-feel must be the application's own object, not
    // another one of the same type.
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), app->GetLookAndFeel());
    EXPECT_FALSE(app->GetLookAndFeel()->isUsingNativeAlertWindows());
    auto& main = app->GetMainWindow()->GetContent();
    auto& edit = main.GetSessionEditWindow();
    EXPECT_EQ(edit.firstStep.Get(), SessionEdit::Step::Welcome);
    EXPECT_EQ(edit.lastStep.Get(), SessionEdit::Step::ChannelAssignment);
    EXPECT_TRUE(edit.shown.Get());
    EXPECT_EQ(edit.currentStep.Get(), SessionEdit::Step::Welcome) << "the welcome page";
    EXPECT_TRUE(edit.isOnDesktop() && edit.isVisible());
    EXPECT_TRUE(main.shadeShown.Get());
    EXPECT_NE(app->GetTooltipWindow(), nullptr);
}

TEST_F(StartupChecks, ClosingTheFirstRunWizardQuitsTheApplicationOnce)
{
    app->initialise({});
    ASSERT_NE(app->GetMainWindow(), nullptr);
    auto& edit = app->GetMainWindow()->GetContent().GetSessionEditWindow();
    ASSERT_TRUE(edit.shown.Get());
    // Makes sure this is the wizard of a first use, which begins at the welcome page. Closing it
    // then has to quit exactly once, so both no quit and a doubled one fail.
    ASSERT_EQ(edit.firstStep.Get(), SessionEdit::Step::Welcome);
    edit.closeButtonPressed();
    EXPECT_EQ(quits, 1);
}

// Weight 0 ends the name in R and 1 in B; weight 2 adds no letter but keeps the space before it.
// Only the exact code "hi" picks the Hindi family: "HI" and "hi-IN" get the CJK one, as "fr" does.
TEST(BrandFonts, FamilyNamesFollowLanguageAndWeight)
{
    struct Case
    {
        int weight;
        const char* language;
        const char* family;
    };
    const Case cases[] = {
        {0, "hi", "TALO Noto Sans Hindi R"},   {1, "hi", "TALO Noto Sans Hindi B"},
        {0, "HI", "TALO Noto Sans CJK SC R"},  {0, "hi-IN", "TALO Noto Sans CJK SC R"},
        {1, "fr", "TALO Noto Sans CJK SC B"},  {0, "", "TALO Noto Sans CJK SC R"},
        {2, "fr", "TALO Noto Sans CJK SC "},   {2, "hi", "TALO Noto Sans Hindi "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFontFamilyName(c.weight, c.language), c.family) << c.weight << " " << c.language;
}

TEST(BrandFonts, GetFontUsesTheUILanguage)
{
    // The language code is a global that other tests read, so it is put back at the end. The
    // checks between are EXPECT and not ASSERT, so a failing one does not skip that.
    const auto saved = UILanguageCode;
    UILanguageCode = {};
    EXPECT_EQ(GetFont(1, 14.0f).getTypefaceName(), "TALO Noto Sans CJK SC B");
    UILanguageCode = "hi";
    const auto font = GetFont(0, 16.0f);
    EXPECT_EQ(font.getTypefaceName(), "TALO Noto Sans Hindi R");
    // The weight is carried by the family name alone, so the style stays "Regular".
    EXPECT_EQ(font.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ(font.getHeight(), 16.0f);
    UILanguageCode = saved;
}

TEST(BrandFonts, UIColours)
{
    // Indexes 52 and -1 give fully transparent black, so a wrong index draws nothing and does not
    // fail.
    const std::pair<int, juce::uint32> cases[] = {
        {10, 0xFF171717}, {12, 0xFF262626}, {51, 0xFF262626}, {0, 0xFF68CD57},
        {47, 0xFFBDFF00}, {52, 0x00000000}, {-1, 0x00000000},
    };
    for (const auto& [index, argb] : cases)
        EXPECT_EQ(GetUIColour(index).getARGB(), argb) << index;
}

TEST_F(StartupChecks, StartupLockAndErrorsFoldersThatCannotBeWrittenAreToldInOneMessage)
{
    // Plain files where the folders should be: nothing can be made there, even for root.
    struct Case
    {
        bool documents, settings;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}})
    {
        const auto documents = root.getFile().getChildFile("Documents");
        const auto settingsFolder = root.getFile().getChildFile("config/TALO");
        (void) documents.deleteRecursively();
        (void) settingsFolder.deleteRecursively();
        if (c.documents)
        {
            ASSERT_TRUE(documents.replaceWithText("not a folder"));
        }
        if (c.settings)
        {
            // The parent folder has to exist before a plain file can take the place of the
            // settings folder itself. For the documents it is the parent that is blocked, one
            // level above the application's folder.
            ASSERT_TRUE(settingsFolder.getParentDirectory().createDirectory() && settingsFolder.replaceWithText("x"));
        }
        boxes.clear();
        app->initialise({});
        ASSERT_EQ(boxes.size(), 1u);
        const auto& message = boxes[0].message;
        const auto appFolder = documents.getChildFile("TALO Plexo").getFullPathName();
        // Each part of the message is compared with its flag, so a part that should not be there
        // fails as well. With both folders blocked, the one box has to hold both parts.
        EXPECT_EQ(message.contains("TALO Plexo cannot write to \"" + appFolder + "\""), c.documents) << message;
        EXPECT_EQ(message.contains("its session, pads, recordings and sounds will not be saved."), c.documents) << message;
        EXPECT_EQ(message.contains("TALO Plexo cannot write to \"" + settingsFolder.getFullPathName() + "\""),
                  c.settings) << message;
        // Unlike the lock and font checks, this one only warns: the window opens and nothing
        // quits.
        EXPECT_NE(app->GetMainWindow(), nullptr) << "the application still runs";
        EXPECT_EQ(quits, 0);
        app->shutdown();
    }
}

TEST_F(StartupChecks, StartupLockAndErrorsASettingsSaveThatFailsIsSaidOnce)
{
    app->initialise({});
    ASSERT_TRUE(boxes.empty());
    app->GetSettings()->saveFailed.Set(true);
    // Cleared in between so that the second failure is a new change of the flag. It still has to
    // add no second box.
    app->GetSettings()->saveFailed.Set(false);
    app->GetSettings()->saveFailed.Set(true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "TALO Plexo could not save its settings in \""
                                    + root.getFile().getChildFile("config/TALO").getFullPathName() + "\".");
}

} // namespace
