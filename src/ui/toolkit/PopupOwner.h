#pragma once
// A window of its own on the desktop that refers to a component inside another window must not outlive it.
// An alert keeps the component it was shown for (its associated component) and centres itself on it whenever
// it lays itself out while hidden - which a look-and-feel change does to every window, a restart's among them.

#include <juce_gui_basics/juce_gui_basics.h>

namespace plexo {

/** Deletes `popup` as `owner` is deleted, unless the pop-up has gone first. A modal pop-up is then dismissed
    unanswered: its callback is told 0 later, as for Escape. */
void DeleteWithOwner(juce::Component& popup, juce::Component& owner);

} // namespace plexo
