// Restarting in place and shutting down in order.

#include "LookAndFeelTestSupport.h"
#include "MessageLoop.h"
#include "ShellFixture.h"

#include <functional>
#include <utility>

namespace {

using SleepWakeLifecycle = plexo::test::ShellFixture;

TEST_F(SleepWakeLifecycle, ARestartStoppedAtTheLockCheckThenShutDownDeregistersOnce)
{
    app->initialise({});
    ASSERT_TRUE(power->IsRegistered());
    auto corvo = Lock("TALO Corvo");
    ASSERT_TRUE(corvo.Enter(0));
    app->Restart();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(power->deregisterCount, 1);
    EXPECT_EQ(power->registerCount, 1);
    app->shutdown();
    EXPECT_EQ(power->deregisterCount, 1);
}

TEST_F(SleepWakeLifecycle, ARestartWithTooltipsOnLeavesOneTooltipWindow)
{
    app->initialise({});
    juce::Component::SafePointer<juce::TooltipWindow> first = app->GetTooltipWindow();
    ASSERT_NE(first, nullptr);
    app->Restart();
    EXPECT_EQ(first, nullptr);
    ASSERT_NE(app->GetTooltipWindow(), nullptr);
    EXPECT_EQ(power->registerCount, 2);
    EXPECT_TRUE(boxes.empty()) << "the instance lock was let go before it was taken again";

    app->GetSettings()->tooltips.Set(false);
    EXPECT_EQ(app->GetTooltipWindow(), nullptr);
    app->GetSettings()->tooltips.Set(true);
    ASSERT_NE(app->GetTooltipWindow(), nullptr);
}

TEST_F(SleepWakeLifecycle, ARestartKeepsTheWindowStateAndTheTexts)
{
    app->initialise({});
    app->GetMainWindow()->setBoundsConstrained(app->GetMainWindow()->getBounds().withWidth(1200));
    const int width = app->GetMainWindow()->GetContent().getWidth();
    app->RestartRequested();
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return power->registerCount == 2; }));
    ASSERT_NE(app->GetMainWindow(), nullptr);
    EXPECT_EQ(app->GetMainWindow()->GetContent().getWidth(), width);
    EXPECT_EQ(juce::translate("QUIT_ZENTA"), "Quit Plexo");
}

class ShutdownOrder : public plexo::test::ShellFixture
{
protected:
    void OnStep(const char* step) override
    {
        steps.push_back(step);
        if (std::string(step) == "window")
            windowStateAtWindowStep = app->GetSettings() != nullptr ? app->GetSettings()->windowState.Get() : "<gone>";
        if (std::string(step) == "settings")
            fileAtSettingsStep = SettingsFile().loadFileAsString();
    }
    juce::String windowStateAtWindowStep, fileAtSettingsStep;
};

TEST_F(ShutdownOrder, StepsRunInOrder)
{
    app->initialise({});
    app->shutdown();
    EXPECT_EQ(steps, (std::vector<std::string>{"power", "window", "engine", "tooltips", "look-and-feel", "settings",
                                               "translations"}));
    EXPECT_TRUE(windowStateAtWindowStep.endsWith(" 990 519")) << windowStateAtWindowStep;
    EXPECT_TRUE(fileAtSettingsStep.contains("name=\"WindowState\"")) << "pending changes are written";
    EXPECT_EQ(power->deregisterCount, 1);
    EXPECT_EQ(juce::translate("QUIT_ZENTA"), "QUIT_ZENTA");
    EXPECT_NE(&juce::LookAndFeel::getDefaultLookAndFeel(), nullptr);
    EXPECT_TRUE(app->GetInstanceLock()->IsHeld()) << "kept until the application object goes";
    app.reset();
    EXPECT_TRUE(Lock("TALO Plexo").Enter(0));
}

// An alert open over the window (hidden, as a restart leaves it) goes with the shutdown, before the window it
// centres on and before the look-and-feel changes.
TEST_F(SleepWakeLifecycle, AnOpenAlertGoesBeforeTheWindow)
{
    app->initialise({});
    int result = -1;
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withTitle("Title")
                                     .withButton("OK")
                                     .withAssociatedComponent(&app->GetMainWindow()->GetContent()),
                                 [&result](int r) { result = r; });
    juce::Component::SafePointer<juce::AlertWindow> alert(plexo::test::TopAlert());
    ASSERT_NE(alert, nullptr);
    alert->setVisible(false);
    app->shutdown();
    EXPECT_EQ(alert, nullptr);
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, 0);
}

// Deleted without a shutdown (a start-up cut short), the application still lets go of each object after what
// refers to it: the window refers to the engine, the engine to the settings and both update objects.
TEST_F(SleepWakeLifecycle, WithoutAShutdownTheWindowGoesBeforeTheEngine)
{
    app->initialise({});
    steps.clear();
    app.reset();
    EXPECT_EQ(steps, (std::vector<std::string>{"window", "engine", "instance lock", "app updater", "firmware data"}));
}

TEST_F(SleepWakeLifecycle, SleepAndWakeReachTheFlagThroughTheRunningApplication)
{
    app->initialise({});
    std::vector<bool> seen;
    sigslot::scoped_connection c = app->Suspended.Changed.connect([&](const bool& v) { seen.push_back(v); });
    power->PostWillSleep();
    power->PostHasPoweredOn();
    plexo::test::RunMessageLoopUntil([&] { return seen.size() == 2; });
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(&app->GetEngine()->session->systemAsleep, &app->Suspended) << "the engine follows the application's flag";
}

// A pad's Sound File Error box still open when the window goes, at a restart or at the quit: nothing lays
// itself out around the deleted pad button when the look-and-feel is cleared, the box is dismissed, and the
// new window takes input.
TEST_F(SleepWakeLifecycle, AnOpenPadBoxGoesWithItsWindow)
{
    const std::pair<const char*, std::function<void(TALOPlexoApplication&)>> endings[] = {
        { "restart", [](TALOPlexoApplication& a) { a.Restart(); } },
        { "quit", [](TALOPlexoApplication& a) { a.shutdown(); } },
    };
    for (const auto& [name, end] : endings)
    {
        SCOPED_TRACE(name);
        app->initialise({});
        ASSERT_NE(app->GetEngine(), nullptr);
        app->GetEngine()->kadraPads->GetPad(0).FileError("/nowhere/gone.wav");
        juce::Component::SafePointer<juce::Component> box(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(dynamic_cast<juce::AlertWindow*>(box.getComponent()), nullptr);

        end(*app);
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
        EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return box == nullptr; }));
        if (auto* window = app->GetMainWindow())
        {
            EXPECT_FALSE(window->isCurrentlyBlockedByAnotherModalComponent());
        }
        app->shutdown();
    }
}

} // namespace
