#pragma once
// X events that Xlib has read but the toolkit never hears of.
//
// Xlib reads whatever the X server has sent each time it talks to the server: a call that waits for a reply
// (XSync among them) or one that looks for one kind of event (a paint's completion) takes in every event that
// has arrived and keeps it in Xlib's own queue. JUCE 7's X11 event loop dispatches X events only when the
// connection's socket becomes readable, so an event taken in that way by code running outside its dispatch
// (a box deleted, a window brought to the front, a paint sent from the repaint timer) waits in the queue,
// unseen, until some later event makes the socket readable again: the release of a click is not seen and the
// click does nothing, a close request from the window manager is not heard. It happens most when a window is
// repainting, as one does when a click makes it active again after a box has closed.
//
// With the watch installed, every event Xlib takes in wakes the message loop, which then dispatches what the
// queue holds through JUCE's own X event handling. And a close request from a window manager is recognised
// also on a display where JUCE found the protocol's names missing when it connected. Defined with JUCE's X11 code (cmake/PlexoJuce.cmake
// compiles it into JUCE's own gui_basics unit).

namespace plexo {

/** Installs the watch on the toolkit's connection to the X display, once per process (later calls do
    nothing). False when there is no X display. Message thread. */
bool DispatchEveryXEvent();

/**
    Makes the toolkit's windows take the window manager's requests (close, take focus, ping) on any display.
    JUCE 7 looks the protocol atoms (WM_PROTOCOLS, WM_DELETE_WINDOW, ...) up only if they exist when it
    connects; on a display where no client has named them yet (no window manager running yet, or a server
    that has just reset) it records none, so its windows announce no protocols and ignore every close
    request. Here they are made when missing, as a window manager makes them. Call before the first window is
    made; false when there is no X display. Message thread.
*/
bool RecogniseWindowManagerRequests();

/**
    Makes the display report a key held down as repeated presses without releases in between. By default the
    X server sends a release and a new press for every auto-repeat, and JUCE 7 tells such a release from a real
    one only when the press is already queued behind it, which a busy program often misses: a held shortcut
    would then go up and down over and over. False when there is no X display or its keyboard extension cannot
    do it. Message thread, once the toolkit has connected.
*/
bool ReportHeldKeysWithoutReleases();

/** Whether the watch is installed. */
bool IsDispatchingEveryXEvent();

} // namespace plexo
