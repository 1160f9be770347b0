// The close button of a window's own title bar takes the click that makes the window active again: after a
// box it showed has closed, or after another window had the focus, one click closes it. For the windows with
// a title-bar close button: the scalable windows (the main window and the channel assignment wizard are
// ones) and the preferences window.

#include "LookAndFeelTestSupport.h"
#include "app/Translations.h"
#include "platform/audio/FakeAudioHal.h"
#include "audio/streams/StreamTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/main/SettingsWindow.h"
#include "ui/toolkit/ScalableWindow.h"
#include "ui/toolkit/TaloLookAndFeel.h"

#include <gtest/gtest.h>

namespace {

using plexo::test::RunMessageLoopUntil;

struct CountingWindow : ScalableWindow
{
    CountingWindow() : ScalableWindow("Counting", juce::Colours::black, minimiseButton | closeButton)
    {
        setUsingNativeTitleBar(false);
        content.setSize(400, 200);
        SetScaledContent(&content);
    }
    void closeButtonPressed() override { ++closes; }
    juce::Component content;
    int closes = 0;
};

/** Another window of the program, brought to the front with the focus. */
struct FocusThief : juce::DocumentWindow
{
    FocusThief() : juce::DocumentWindow("Thief", juce::Colours::grey, 0)
    {
        setBounds(0, 0, 200, 100);
        addToDesktop();
        setVisible(true);
        toFront(true);
    }
};

/** A left click through the window's own peer at the centre of the component, as the window system
    delivers it. */
void ClickThroughPeer(juce::Component& window, juce::Component& target)
{
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto where = window.getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
    const auto now = juce::Time::currentTimeMillis();
    const auto send = [&](juce::ModifierKeys mods, juce::int64 time) {
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time);
    };
    send({}, now);
    send(juce::ModifierKeys::leftButtonModifier, now + 1);
    send({}, now + 100);
}

class TitleBarClose : public plexo::test::LookAndFeelFixture
{
protected:
    /** Shows the window with the focus, lets another window take it, and clicks the close button once. */
    static void ClickCloseOfAnInactiveWindow(juce::DocumentWindow& window)
    {
        window.addToDesktop();
        window.setVisible(true);
        window.toFront(true);
        ASSERT_TRUE(RunMessageLoopUntil([&] { return window.isActiveWindow(); }));
        FocusThief thief;
        ASSERT_TRUE(RunMessageLoopUntil([&] { return !window.isActiveWindow(); }));
        ASSERT_NE(window.getCloseButton(), nullptr);
        EXPECT_TRUE(window.getCloseButton()->isEnabled()) << "an inactive window's close button is disabled";
        ClickThroughPeer(window, *window.getCloseButton());
    }
};

TEST_F(TitleBarClose, OneClickClosesAScalableWindowThatWasNotActive)
{
    CountingWindow window;
    ClickCloseOfAnInactiveWindow(window);
    EXPECT_EQ(window.closes, 1);
    EXPECT_TRUE(window.getMinimiseButton()->isEnabled());
}

TEST_F(TitleBarClose, OneClickClosesThePreferencesWindowThatWasNotActive)
{
    plexo::test::TempFolder folder;
    ApplicationSettings settings { folder.Get() };
    plexo::FakeAudioHal hal;
    AudioIODevices devices(hal, 0);
    sigslot::signal_st<> restart;
    SettingsWindow window(settings, restart, devices);
    window.shown.Set(true);
    ClickCloseOfAnInactiveWindow(window);
    EXPECT_FALSE(window.shown.Get());
}

} // namespace
