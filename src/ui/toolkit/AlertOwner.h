#pragma once
// An alert placed over a component keeps a plain pointer to that component for as long as it is open: it
// lays itself out around it again whenever its look-and-feel changes (the application sets the default one
// at start and clears it at quit and at a restart). A box that outlives its component would then read a
// deleted one; tied to the component, it is closed unanswered when the component goes.

#include <juce_gui_basics/juce_gui_basics.h>

namespace plexo {

/** Ties the alert shown last (the topmost modal AlertWindow, shown with `owner` as its associated
    component) to `owner`: if owner is deleted while the alert is open, the alert is deleted with it and its
    callback gets 0. Call right after showing the alert, on the message thread. Does nothing when the top
    modal component is no AlertWindow (a native box keeps no component). */
void CloseAlertWithOwner(juce::Component& owner);

} // namespace plexo
