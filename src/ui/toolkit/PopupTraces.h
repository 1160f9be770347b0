#pragma once
// Pop-ups and other windows of their own (call-out boxes, alerts, menus, tooltips) are separate windows on the
// desktop. When one goes, the window system leaves the area it covered as it was until the windows beneath
// draw it again: on X the exposure that asks them to is read into the client's queue by the pop-up's own
// tear-down and is handled only when the next event arrives (a pointer move), so the pop-up's picture stays.
// A watched pop-up therefore asks the windows beneath to repaint the area it covered (with its shadow) as it
// is hidden, moved away, taken off the desktop or deleted. This holds with or without a window manager.

#include <juce_gui_basics/juce_gui_basics.h>

namespace plexo {

/** Watches the pop-up for the rest of its life; watching it again does nothing. */
void RepaintBeneathWhenGone(juce::Component& popup);

/** Repaints the screen area (with a margin for shadows) in every visible desktop window other than `except`. */
void RepaintDesktopArea(juce::Rectangle<int> screenArea, const juce::Component* except = nullptr);

} // namespace plexo
