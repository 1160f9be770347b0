// The main window: size limits, remembered size, focus and closing.

#include "Screenshot.h"
#include "ShellFixture.h"
#include "app/EngineTestSupport.h"
#include "ui/toolkit/DrawnButtons.h"
#include "ui/toolkit/TaloLookAndFeel.h"

namespace {

class MainWindow : public ::testing::Test
{
protected:
    // The windows are drawn by the application's look-and-feel, as start-up installs it.
    void SetUp() override
    {
        ASSERT_TRUE(root.getFile().createDirectory());
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
    }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    // Opens a window as if windowState had been saved by an earlier run, so the setting is written
    // before the window is constructed. The engine is built on the first call only; windows opened
    // later in a test share it and its settings.
    std::unique_ptr<TALOPlexoApplication::MainWindow> Open(const juce::String& windowState)
    {
        auto& settings = rig.settings;
        settings.windowState.Set(windowState);
        if (rig.engine == nullptr)
            rig.Build();
        // The key state is faked: Control always counts as held, and the one key that is down is
        // the code in keyDown.
        return std::make_unique<TALOPlexoApplication::MainWindow>(
            "TALO Plexo", settings, *rig.engine, rig.engine->deleteKeyPressed, restart,
            TaloPlexoKeyListener::KeyState{[this](int code) { return code == keyDown; },
                                           [] { return juce::ModifierKeys(juce::ModifierKeys::ctrlModifier); }});
    }

    static juce::Point<int> ScreenCentre()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getCentre();
    }

    Property<juce::String> language;
    TaloLookAndFeel look{language};
    juce::TemporaryFile root;
    plexo::test::EngineRig rig;
    sigslot::signal_st<> restart;
    int keyDown = 0;
};

TEST_F(MainWindow, RestoresTheContentSizeWithinItsLimitsAndCentres)
{
    struct Case
    {
        const char* state;
        int width;
    };
    // Only the third number, the width, has an effect. 500 is raised to 990, 2000 is cut to 1400,
    // and a missing or unreadable width gives 990. Commas, semicolons and tabs separate as spaces
    // do. The stored height is ignored, so 300 still gives 519.
    const Case cases[] = {
        {"", 990}, {"10 20 1200 519", 1200}, {"10 20 1200", 1200}, {"0,0;1100\t300", 1100},
        {"0 0 500 519", 990}, {"0 0 2000 519", 1400}, {"x y abc def", 990},
    };
    for (const auto& c : cases)
    {
        // Each window is destroyed at the end of its pass and then stores its own bounds in
        // windowState, so every case has to write its state afresh, as Open does.
        auto window = Open(c.state);
        auto& content = window->GetContent();
        EXPECT_EQ(content.getWidth(), c.width) << c.state;
        EXPECT_EQ(content.getHeight(), 519) << c.state;
        const auto frame = window->getContentComponentBorder();
        EXPECT_EQ(window->getHeight(), 519 + frame.getTopAndBottom()) << c.state;
        EXPECT_GE(frame.getTop(), window->getTitleBarHeight());
        // The stored position is not used: a state beginning with 10 20 still opens in the middle
        // of the screen.
        EXPECT_NEAR(window->getBounds().getCentreX(), ScreenCentre().x, 1) << c.state;
        EXPECT_NEAR(window->getBounds().getCentreY(), ScreenCentre().y, 1) << c.state;
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->getComponentID(), "MainWindow");
        EXPECT_FALSE(window->isUsingNativeTitleBar());
        EXPECT_NE(dynamic_cast<CloseButton*>(window->getCloseButton()), nullptr);
    }
    auto window = Open("");
    plexo::test::SaveScreenshot(*window, "mainwindow");
}

// The parser returns the third and fourth fields as they are, without limits: -5 stays -5, digits
// before other text count, so 12px gives 12, and a missing field gives 0. Bringing the width into
// range is left to the window.
TEST_F(MainWindow, WindowStateParsing)
{
    using W = TALOPlexoApplication::MainWindow;
    EXPECT_EQ(W::ParseWindowState("10 20 1200 519"), std::make_pair(1200, 519));
    EXPECT_EQ(W::ParseWindowState("  10 20 1200"), std::make_pair(1200, 0));
    EXPECT_EQ(W::ParseWindowState("1 2 -5 +7"), std::make_pair(-5, 7));
    EXPECT_EQ(W::ParseWindowState("1 2 12px 9"), std::make_pair(12, 9));
    EXPECT_EQ(W::ParseWindowState(""), std::make_pair(0, 0));
}

TEST_F(MainWindow, ResizingKeepsTheWidthInRangeAndTheHeightFixed)
{
    auto window = Open("");
    const auto frame = window->getContentComponentBorder();
    const int fixedHeight = 519 + frame.getTopAndBottom();
    for (auto [w, h, expected] : {std::tuple{800, 300, 990}, {1300, 900, 1300}, {3000, 519, 1400}})
    {
        // setBoundsConstrained applies the window's limits, which a plain setBounds would bypass.
        // The frame is added to the width because the limits of 990 and 1400 hold for the content.
        window->setBoundsConstrained({0, 0, w + frame.getLeftAndRight(), h});
        EXPECT_EQ(window->getContentComponent()->getWidth(), expected);
        EXPECT_EQ(window->getHeight(), fixedHeight);
    }
}

TEST_F(MainWindow, DeletingTheWindowStoresTheContentBounds)
{
    auto window = Open("10 20 1200 519");
    // Taken before the reset, since the content dies with the window. The position is the one
    // inside the window, not the 10 20 it was opened with.
    const auto b = window->GetContent().getBounds();
    window.reset();
    EXPECT_EQ(rig.settings.windowState.Get(), juce::String(b.getX()) + " " + juce::String(b.getY()) + " 1200 519");
}

TEST_F(MainWindow, OnlyShownWindowsAreOnTheDesktop)
{
    // Every window on the desktop keeps a repaint timer running, shown or not.
    auto window = Open("");
    auto& main = window->GetContent();
    auto onDesktop = [] {
        std::vector<juce::Component*> windows;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            windows.push_back(juce::Desktop::getInstance().getComponent(i));
        return windows;
    };
    EXPECT_TRUE(window->isOnDesktop() && window->isVisible());
    // Comparing the whole list also catches a secondary window that was put on the desktop hidden.
    EXPECT_EQ(onDesktop(), std::vector<juce::Component*> { window.get() });

    main.settingsWindow->shown.Set(true);
    EXPECT_TRUE(main.settingsWindow->isOnDesktop() && main.settingsWindow->isVisible());
    main.settingsWindow->shown.Set(false);
    main.sessionEditWindow->shown.Set(true);
    EXPECT_TRUE(main.sessionEditWindow->isOnDesktop() && main.sessionEditWindow->isVisible());
    plexo::test::SaveScreenshot(*main.sessionEditWindow, "mainwindow-wizard-shown-later");
    main.sessionEditWindow->shown.Set(false);
    // Hiding must take both windows off the desktop again; merely making them invisible would
    // leave them in this list.
    EXPECT_EQ(onDesktop(), std::vector<juce::Component*> { window.get() });
}

TEST_F(MainWindow, FocusLeavingReleasesHeldPads)
{
    auto window = Open("");
    auto& engine = *rig.engine;
    engine.session->AddChannel({ { 8, 0 }, 1 });
    ASSERT_TRUE(engine.HasSoundsChannel());
    // With eight pads in a bank, bank 1 begins at pad 8. Key 2 stands for the second pad of the
    // bank, so it presses pad 8 + 1 = 9.
    engine.kadraPads->bankIndex.Set(1);
    keyDown = '2';
    EXPECT_TRUE(window->GetKeyListener().keyStateChanged(true, window.get()));
    EXPECT_TRUE(engine.kadraPads->GetPad(9).pressed.Get());

    juce::Component elsewhere;
    // JUCE gives the focus only to a component that wants it and is showing, so all of this has to
    // come before the grab.
    elsewhere.setWantsKeyboardFocus(true);
    elsewhere.addToDesktop(0);
    elsewhere.setVisible(true);
    elsewhere.grabKeyboardFocus();
    // The callback is told how the focus changed but not where it went, so the focus has to be
    // elsewhere already when it is called.
    window->focusOfChildComponentChanged(juce::Component::focusChangedDirectly);
    EXPECT_FALSE(engine.kadraPads->GetPad(9).pressed.Get());
}

TEST_F(MainWindow, ActiveFollowsTheWindowState)
{
    auto window = Open("");
    window->activeWindowStatusChanged();
    // Compared with the window's own answer and not with true, because whether the window becomes
    // active depends on the display the test runs on.
    EXPECT_EQ(window->Active.Get(), window->isActiveWindow());
}

using MainWindowClose = plexo::test::ShellFixture;

TEST_F(MainWindowClose, CloseQuitsWithoutAsking)
{
    // The main window exists only after initialise, so this has to come before the close.
    app->initialise({});
    ASSERT_NE(app->GetMainWindow(), nullptr);
    app->GetMainWindow()->closeButtonPressed();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

} // namespace
