#pragma once
// Keys go only where the user sends them. Left to itself, JUCE hands the keyboard focus to the first control
// it finds nearby whenever a click lands on something that takes no keys (a strip's background, a fader that
// lets presses through, a popover's margin), whenever the focused control hides or goes away, and when a
// popover opens; Return then clicks that control. So a control that shows only under the pointer, or one
// that removes something, would act on a key the user aimed elsewhere. The application's windows and popovers
// name no such default control: the focus then stays with the window (or the scrolling view) itself, and only
// a click on a control, or Tab, puts it on one.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace plexo {

/** JUCE's keyboard traversal (Tab, Shift+Tab) without a default control. */
class AimedFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent(juce::Component*) override { return nullptr; }
};

/** What a window's createKeyboardFocusTraverser returns. */
std::unique_ptr<juce::ComponentTraverser> AimedKeyboardFocus();

/** The plain component a call-out box shows a popover in: a keyboard-focus container over
    AimedFocusTraverser, so opening the box or clicking its margin focuses none of the popover's controls. */
class PopoverHolder : public juce::Component
{
public:
    PopoverHolder();
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
};

/** For a control that shows only while the pointer is over its view, and for a button that removes, clears
    or deletes something: it never holds the keyboard focus, so no key press reaches it; a click on it leaves
    the focus with its window. */
void TakesNoKeys(juce::Component& control);

} // namespace plexo
