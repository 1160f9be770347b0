// The main component: its layout and stacking, the body's two views, the shade, the secondary windows,
// the main menu's options and the about box's call-out box.

#include "MainComponentRig.h"
#include "ui/firmware/FirmwareUpdateComponent.h"

namespace {

using MainComponentLayout = plexo::test::MainComponentRig;
using MainComponentWindows = plexo::test::MainComponentRig;

// SetUp has built the component at its default size, so the numbers are checked before anything
// resizes it: a 76 px bar and a 443 px body fill the 519 px height, and the three covers span all
// of it.
TEST_F(MainComponentLayout, TopBarOverBodyWithCoversStackedAbove)
{
    auto& m = *main;
    EXPECT_EQ(m.getComponentID(), "MainComponent");
    EXPECT_TRUE(m.isOpaque());
    ASSERT_EQ(m.getBounds(), juce::Rectangle<int>(0, 0, 990, 519));
    EXPECT_EQ(m.top->getBounds(), juce::Rectangle<int>(0, 0, 990, 76));
    EXPECT_EQ(m.body->getBounds(), juce::Rectangle<int>(0, 76, 990, 443));
    const juce::Rectangle<int> whole(0, 0, 990, 519);
    EXPECT_EQ(m.shade->getBounds(), whole);
    EXPECT_EQ(m.showDetailsOverlay->getBounds(), whole);
    EXPECT_EQ(m.updatePromptWindow->getBounds(), whole);

    // Bottom to top.
    const std::vector<juce::Component*> order { m.body.get(), m.top.get(), m.shade.get(), m.showDetailsOverlay.get(),
                                                m.updatePromptWindow.get() };
    // JUCE numbers children from the back, so index 0 is drawn first and the last one covers the
    // rest. The fixed count means that a new child of the main component also needs its place in
    // the list above.
    ASSERT_EQ(m.getNumChildComponents(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.getChildComponent(i), order[static_cast<size_t>(i)]) << i;
    EXPECT_TRUE(m.body->isVisible());
    EXPECT_TRUE(m.top->isVisible());
    EXPECT_FALSE(m.shade->isVisible());
    EXPECT_FALSE(m.showDetailsOverlay->isVisible());
    EXPECT_FALSE(m.updatePromptWindow->isVisible());
    // The prompt is a child laid over the component, not a desktop window like the settings window
    // or the wizard.
    EXPECT_FALSE(m.updatePromptWindow->isOnDesktop());
    // The alpha 0xE6 is 230 of 255, a black of about 90 percent, so the content stays faintly
    // visible under the shade.
    EXPECT_EQ(m.shade->colour.Get(), juce::Colour(0xE6000000u));
    EXPECT_EQ(m.shade->shape, 0);
    EXPECT_EQ(m.showDetailsOverlay->target.Get(), kStreamOutput);
    // Both positions start with all 64 bits set, the largest unsigned value, and not at 0, which
    // would be an ordinary position.
    EXPECT_EQ(m.nextMarkerPosition.Get(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(m.previousMarkerPosition.Get(), 0xFFFFFFFFFFFFFFFFull);

    // A narrower height still gives the top bar what there is.
    m.setSize(1200, 60);
    // The bar takes the smaller of 76 and the height, here 60. The body gets the remaining 0 and
    // not 60 - 76 = -16.
    EXPECT_EQ(m.top->getBounds(), juce::Rectangle<int>(0, 0, 1200, 60));
    EXPECT_EQ(m.body->getBounds(), juce::Rectangle<int>(0, 60, 1200, 0));
}

TEST_F(MainComponentLayout, ModeChoosesTheViewAndActivatesRecordingsFirst)
{
    auto& body = *main->body;
    EXPECT_TRUE(body.isOpaque());
    EXPECT_EQ(body.podcastsPanel->getBounds(), body.getLocalBounds());
    EXPECT_EQ(body.recordPanel->getBounds(), body.getLocalBounds());
    EXPECT_TRUE(body.recordPanel->isVisible());
    EXPECT_FALSE(body.podcastsPanel->isVisible());
    EXPECT_FALSE(body.podcastsPanel->active.Get());
    plexo::test::SaveScreenshot(*main, "maincomponent-mode0");

    // Starts as true so that the check below also fails if the signal never fires.
    bool visibleWhenActivated = true;
    // The slot runs inside the Set that changes active, so it sees the panel's visibility at that
    // very moment. A layout that showed the panel first would leave the flag true.
    sigslot::scoped_connection c = body.podcastsPanel->active.Changed.connect(
        [&](const bool& on) { visibleWhenActivated = on && body.podcastsPanel->isVisible(); });
    rig.engine->uiMode.Set(1);
    EXPECT_TRUE(body.podcastsPanel->active.Get());
    EXPECT_FALSE(visibleWhenActivated) << "active is set before the view shows";
    EXPECT_TRUE(body.podcastsPanel->isVisible());
    EXPECT_FALSE(body.recordPanel->isVisible());
    plexo::test::SaveScreenshot(*main, "maincomponent-mode1");

    rig.engine->uiMode.Set(0);
    EXPECT_FALSE(body.podcastsPanel->active.Get());
    EXPECT_TRUE(body.recordPanel->isVisible());
    EXPECT_FALSE(body.podcastsPanel->isVisible());
}

// The steps build on each other, so their order is part of the test. Settings, shown in the first
// step, stays shown until the seventh: the shade goes off at "export finished" and "firmware
// closed" although settings is still up, yet it stays on when settings closes while the wizard
// shows.
TEST_F(MainComponentWindows, TheLastWriterDecidesTheShade)
{
    auto& m = *main;
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool shade;
        bool afterTheBarsHold = false; // the export's window stays a moment with its bar full, then goes
    };
    const Step steps[] = {
        { "settings shown", [&] { m.settingsWindow->shown.Set(true); }, true },
        { "export started", [&] { rig.engine->exporter->started(AudioExporter::State(1)); }, true },
        { "export finished", [&] { rig.engine->exporter->finished(AudioExporter::State(5)); }, false, true },
        { "firmware shown", [&] { m.firmwareUpdateWindow->Shown.Set(true); }, true },
        { "firmware closed", [&] { m.firmwareUpdateWindow->Shown.Set(false); }, false },
        { "wizard shown", [&] { m.sessionEditWindow->shown.Set(true); }, true },
        { "settings closed, wizard still shown", [&] { m.settingsWindow->shown.Set(false); }, true },
        { "wizard closed", [&] { m.sessionEditWindow->shown.Set(false); }, false },
    };
    for (const auto& s : steps)
    {
        s.act();
        if (s.afterTheBarsHold)
        {
            // Checked before the message loop runs again, so a shade that dropped at once on
            // finished would fail here. The wait's result can be ignored because the checks below
            // test the same condition.
            EXPECT_TRUE(m.shadeShown.Get()) << s.what << ": the shade stays while the full bar is shown";
            plexo::test::RunMessageLoopUntil([&] { return m.shadeShown.Get() == s.shade; });
        }
        // The property and the component are checked separately, as the one could change without
        // the other following.
        EXPECT_EQ(m.shadeShown.Get(), s.shade) << s.what;
        EXPECT_EQ(m.shade->isVisible(), s.shade) << s.what;
    }
    EXPECT_TRUE(m.settingsWindow->shown.Get() == false && !m.settingsWindow->isOnDesktop());
}

TEST_F(MainComponentWindows, ExportProgressComesAndGoesWithTheExport)
{
    auto& window = *main->exportProgressWindow;
    EXPECT_FALSE(window.isVisible()) << "built hidden";
    rig.engine->exporter->started(AudioExporter::State(1));
    EXPECT_TRUE(window.isOnDesktop());
    EXPECT_TRUE(window.isVisible());
    // JUCE makes a new peer whenever a component is put on the desktop anew. An unchanged pointer
    // therefore shows that the second start did not take the window down and put it up again.
    auto* peer = window.getPeer();
    rig.engine->exporter->started(AudioExporter::State(1));
    EXPECT_EQ(window.getPeer(), peer) << "a second start only brings it to the front";
    plexo::test::SaveScreenshot(*main, "maincomponent-shade");
    for (auto state : { AudioExporter::State(5), AudioExporter::State(7) })
    {
        // In the first pass the window is already up from the starts above. In the second it has
        // left the desktop, so this start has to bring it back.
        rig.engine->exporter->started(AudioExporter::State(1));
        rig.engine->exporter->finished(state);
        EXPECT_TRUE(window.isOnDesktop()) << state << ": the window stays a moment with its bar full";
        EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return !window.isOnDesktop(); })) << state;
        EXPECT_FALSE(main->shadeShown.Get()) << state;
    }
    while (auto* alert = TopAlert()) // the failure's alert
        alert->exitModalState(0);
    // JUCE finishes the end of a modal state asynchronously. Running the loop briefly lets that
    // happen inside this test, before TearDown destroys the component and the engine.
    plexo::test::RunMessageLoopFor(20);
}

TEST_F(MainComponentWindows, ChannelAssignmentOpensTheWizardOnItsAssignmentPage)
{
    auto& wizard = *main->sessionEditWindow;
    // Puts the wizard on another page first, so the checks below can only pass if the menu option
    // changes it.
    wizard.firstStep.Set(SessionEdit::Step::Welcome);
    HoldPadKey();
    // Released() also returns true for a pad that was never pressed. Without this check the later
    // one could pass with no press recorded at all.
    ASSERT_FALSE(model.Released(0));
    main->mainMenu(CHANNEL_ASSIGNMENT);
    EXPECT_EQ(wizard.firstStep.Get(), SessionEdit::Step::ChannelAssignment);
    // With the first and last step equal, the wizard is confined to this single page.
    EXPECT_EQ(wizard.lastStep.Get(), SessionEdit::Step::ChannelAssignment);
    EXPECT_EQ(wizard.currentStep.Get(), SessionEdit::Step::ChannelAssignment);
    EXPECT_TRUE(wizard.shown.Get());
    EXPECT_TRUE(wizard.isOnDesktop() && wizard.isVisible());
    EXPECT_TRUE(model.Released(0)) << "keyboard-held pads are released first";
    EXPECT_TRUE(main->shade->isVisible());

    wizard.closeButtonPressed();
    EXPECT_FALSE(wizard.shown.Get());
    EXPECT_FALSE(wizard.isOnDesktop());
    EXPECT_FALSE(main->shade->isVisible());
}

TEST_F(MainComponentWindows, PreferencesOpenCentredOnTheMainComponent)
{
    HoldPadKey();
    main->mainMenu(PREFERENCES);
    auto& settings = *main->settingsWindow;
    EXPECT_TRUE(settings.shown.Get());
    EXPECT_TRUE(settings.isOnDesktop() && settings.isVisible());
    EXPECT_TRUE(model.Released(0));
    const auto centre = main->getScreenBounds().getCentre();
    // Centres are whole pixels, so an odd difference between the two sizes can shift the result by
    // one.
    EXPECT_NEAR(settings.getBounds().getCentreX(), centre.x, 1);
    EXPECT_NEAR(settings.getBounds().getCentreY(), centre.y, 1);
    EXPECT_TRUE(main->shade->isVisible());

    // Choosing it again while it shows changes nothing.
    auto* peer = settings.getPeer();
    main->mainMenu(PREFERENCES);
    // The same peer means that the window was neither closed nor put on the desktop a second time.
    EXPECT_EQ(settings.getPeer(), peer);
}

TEST_F(MainComponentWindows, FirmwareWindowOpensAfterReleasingPadsExceptOverTheWelcomePage)
{
    auto& wizard = *main->sessionEditWindow;
    auto& firmware = *main->firmwareUpdateWindow;
    struct Case
    {
        const char* what;
        std::function<void()> ask;
    };
    // The three ways of asking run through the same checks, so the welcome page rule and the
    // release of the pads must hold for each of them.
    const Case asks[] = {
        { "menu option 4", [&] { main->mainMenu(AVAILABLE_FIRMWARE); } },
        { "watcher: update required", [&] { rig.engine->firmwareWatcher->UpdateRequired(); } },
        { "watcher: open requested", [&] { rig.engine->firmwareWatcher->UpdateRequested(); } },
    };
    for (const auto& a : asks)
    {
        // First run: the wizard on its welcome page keeps the firmware window closed.
        wizard.firstStep.Set(SessionEdit::Step::Welcome);
        wizard.shown.Set(true);
        // Showing the wizard must take it to firstStep. From the second pass on this matters,
        // because the previous pass left currentStep on the assignment page.
        ASSERT_EQ(wizard.currentStep.Get(), SessionEdit::Step::Welcome);
        a.ask();
        EXPECT_FALSE(firmware.Shown.Get()) << a.what;

        // Once the wizard has moved on, it opens; the pads are released before it shows.
        wizard.currentStep.Set(SessionEdit::Step::ChannelAssignment);
        HoldPadKey();
        // Starts as false and is set inside the change of Shown, so it turns true only if the
        // release was recorded before the window was shown. Checking the model after a.ask() could
        // not tell the order.
        bool releasedWhenShown = false;
        sigslot::scoped_connection c
            = firmware.Shown.Changed.connect([&](const bool& on) { releasedWhenShown = on && model.Released(0); });
        a.ask();
        EXPECT_TRUE(firmware.Shown.Get()) << a.what;
        EXPECT_TRUE(releasedWhenShown) << a.what;
        EXPECT_TRUE(firmware.isOnDesktop() && firmware.isVisible()) << a.what;
        EXPECT_TRUE(main->shadeShown.Get()) << a.what;

        // The window closes only through its own "Close" button.
        firmware.closeButtonPressed();
        // The title bar's close button must leave the window open, so the content's own button is
        // pressed next through its listener callback.
        EXPECT_TRUE(firmware.Shown.Get());
        firmware.Content().buttonClicked(&firmware.Content().closeButton);
        EXPECT_FALSE(firmware.Shown.Get());
        // Hides the wizard again, so that the next way of asking starts with both windows closed.
        wizard.shown.Set(false);
    }
}

TEST_F(MainComponentWindows, OptionsWithoutActionDoNothing)
{
    // The casts feed in numbers without an action, among them 99 and -1, so the handler must
    // ignore values it does not know and not fall through to some window.
    for (int option : { 2, 0, 6, 99, -1 })
    {
        main->mainMenu(static_cast<MainMenuOption>(option));
        EXPECT_FALSE(main->shadeShown.Get()) << option;
        EXPECT_FALSE(main->sessionEditWindow->shown.Get()) << option;
        EXPECT_FALSE(main->settingsWindow->shown.Get()) << option;
        EXPECT_FALSE(main->firmwareUpdateWindow->Shown.Get()) << option;
        EXPECT_TRUE(CallOutBoxes().empty()) << option;
    }
}

TEST_F(MainComponentWindows, AboutOpensOneArrowlessCallOutOverTheMiddleAndReopens)
{
    // The call-out is placed in screen coordinates. With the component at the origin, its local
    // point (494, 177) is the same point on the screen.
    ASSERT_EQ(main->getScreenBounds().getPosition(), juce::Point<int>(0, 0));
    // The second round shows that the about box survives the first closing: it belongs to the main
    // component and is only lent to the call-out.
    for (int round = 0; round < 2; ++round)
    {
        main->mainMenu(ABOUT);
        const auto boxes = CallOutBoxes();
        ASSERT_EQ(boxes.size(), 1u) << round;
        auto* box = boxes.front();
        // The about box's holder is the box's content, and the about box its only child.
        ASSERT_NE(main->aboutBox->getParentComponent(), nullptr);
        EXPECT_TRUE(box->isParentOf(main->aboutBox.get()));
        EXPECT_EQ(main->aboutBox->getBounds(), juce::Rectangle<int>(0, 0, 260, 165));
        EXPECT_NE(main->aboutBox->GetLogo(), nullptr);
        // Pointed at the 1 x 1 area at (494, 177): the box is centred on x 494 and hangs from that point
        // (JUCE places it before the arrow goes, so its edge sits the old arrow's indent past the point).
        EXPECT_NEAR(box->getBounds().getCentreX(), 494, 1) << round;
        // JUCE picks the side by the room available, so either is accepted. Below the point the
        // top edge may lie up to 7 px above y 177; above it the bottom edge may lie up to 7 px
        // below y 178.
        const bool below = box->getY() >= 170 && box->getY() <= 178;
        const bool above = box->getBottom() >= 177 && box->getBottom() <= 185;
        EXPECT_TRUE(below || above) << box->getBounds().toString().toStdString();
        if (round == 0)
            plexo::test::SaveScreenshot(*box, "maincomponent-aboutbox");

        box->dismiss();
        // dismiss() only posts a message, so the box is still there when it returns. Waiting here
        // keeps the next round from finding two boxes.
        ASSERT_TRUE(plexo::test::RunMessageLoopUntil([] { return CallOutBoxes().empty(); }));
        EXPECT_EQ(main->aboutBox->getParentComponent(), nullptr) << "given back when the box closes";
    }
}

} // namespace
