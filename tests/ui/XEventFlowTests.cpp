// A window takes the window manager's close request, also on a display where no window manager had named
// the protocol yet; and an X event that Xlib takes in while the program talks to the X server outside the
// toolkit's event dispatch (here: a window being deleted waits for the server) still reaches its window at
// once, not only when some later event happens to arrive.

#include "platform/display/XEventFlow.h"

#include "MessageLoop.h"
#include "support/XUser.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace {

struct ClosableWindow : juce::DocumentWindow
{
    explicit ClosableWindow(const juce::String& name) : juce::DocumentWindow(name, juce::Colours::black, closeButton)
    {
        setUsingNativeTitleBar(false);
        centreWithSize(300, 200);
        setVisible(true);
    }
    void closeButtonPressed() override { ++closes; }
    int closes = 0;
};

TEST(XEventFlow, AnEventTakenInOutsideTheDispatchIsDispatched)
{
    ASSERT_TRUE(plexo::test::XUser::Available()) << "run on an X display with XTEST";
    ASSERT_TRUE(plexo::RecogniseWindowManagerRequests());
    ASSERT_TRUE(plexo::DispatchEveryXEvent());
    EXPECT_TRUE(plexo::DispatchEveryXEvent()) << "a second call keeps the one watch";

    ClosableWindow target("Target");
    auto other = std::make_unique<ClosableWindow>("Other");
    ASSERT_NE(target.getPeer(), nullptr);
    const auto handle = reinterpret_cast<unsigned long>(target.getPeer()->getNativeHandle());
    plexo::test::RunMessageLoopFor(50); // what the windows' appearance brings in is handled
    // It takes close requests, also on a display that had no window manager when the program connected.
    EXPECT_TRUE(plexo::test::XUser::Protocols(handle).contains("WM_DELETE_WINDOW"));

    // The close request reaches the server, which sends it on; before the loop runs, deleting the other
    // window waits for the server (XSync) and so takes the request into Xlib's queue, off the socket.
    ASSERT_TRUE(plexo::test::XUser::RequestClose(handle));
    other.reset();

    EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return target.closes == 1; }))
        << "the close request waits in Xlib's queue";
}

} // namespace
