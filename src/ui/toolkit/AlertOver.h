#pragma once
// Boxes shown over a component that may go while they are open.
//
// juce::AlertWindow keeps its associated component as a plain pointer and lays itself out around it again at
// every look-and-feel change (the application clears the default one at quit and at a restart), so a box
// that outlives that component reads a deleted one. A box shown here is built and placed as showAsync would
// build and place it for that component, but keeps no pointer to it: it may outlive the component, and its
// answer still arrives.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plexo {

/** Shows `options` (title, message, icon, up to three buttons; any associated component in them is
    ignored) as an asynchronous modal box made by owner's look-and-feel and centred over owner. The box
    deletes itself when dismissed; `callback` (may be null) then gets the answer. Message thread. */
void ShowAlertOver(juce::Component& owner, const juce::MessageBoxOptions& options,
                   juce::ModalComponentManager::Callback* callback);
void ShowAlertOver(juce::Component& owner, const juce::MessageBoxOptions& options,
                   std::function<void(int)> answered = {});

} // namespace plexo
