#pragma once
// A window peer whose repaint clock runs only while the window has something to paint.
//
// JUCE 7's X11 peer drives its repaints from a timer of its own at the display's refresh rate (100 Hz where
// the display names none), and that timer runs for as long as the window is on the desktop, whether anything
// changes or not: every window wakes the process a hundred times a second. The peer made here stops that
// timer once a tick finds nothing asked for: no repaint since the last tick, no paint still on its way to the
// X server, no other listener on the refresh. The next repaint request (a view's own, an exposure) starts
// it again at the same rate, so a change is painted at the next tick as before.
//
// A top-level window uses it by returning it from Component::createNewPeer. Defined with JUCE's X11 peer
// (cmake/PlexoJuce.cmake compiles it into JUCE's own gui_basics unit).

#include <juce_gui_basics/juce_gui_basics.h>

namespace plexo {

/** The peer for `component` as Component::createNewPeer would make it, with a repaint clock that sleeps. */
juce::ComponentPeer* CreatePeerThatSleeps(juce::Component& component, int styleFlags, void* nativeWindowToAttachTo);

/** Whether the peer's repaint clock is running now (false for any peer not made by CreatePeerThatSleeps). */
bool IsRepaintClockRunning(const juce::ComponentPeer& peer);

} // namespace plexo
