#pragma once
// Keys go only where the user sends them. Left to itself, JUCE hands the keyboard focus to the first control
// it finds nearby whenever a click lands on something that takes no keys (a strip's background, a fader that
// lets presses through, a popover's margin), whenever the focused control hides or goes away, and when a
// popover opens; and a click on a button or combo box gives it the focus. Return then clicks that control,
// an arrow key moves that choice. The application's windows and popovers name no default control, and its
// controls never hold the focus (Keyless below): the focus stays with the window (or the scrolling view)
// itself, whose key listener keeps the program's shortcuts; only a field the user types into takes keys.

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

/** The component never holds the keyboard focus, so no key press reaches it; a click on it leaves the focus
    with its window (or the scrolling view it lies in), whose key listener keeps the program's shortcuts. */
void TakesNoKeys(juce::Component& control);

/** Every button, toggle and combo box the program makes is one of these. Nothing in the program moves
    between controls by keyboard, and JUCE's buttons and combo boxes otherwise take the focus from the click
    that presses them: a later Return would click the button again (stop the recording just started, toggle a
    mute back, unpair a transmitter) and an arrow key would move the combo box's choice. Built as its JUCE
    class, with the same constructors, but never holding the keyboard focus. Fields the user types into
    (text editors, editable labels) are not made this way and take keys as usual. */
template <class Control>
class Keyless : public Control
{
public:
    using Control::Control;

private:
    /** Runs once the control is built, whichever of its constructors built it. */
    struct Rule
    {
        explicit Rule(juce::Component& control) { TakesNoKeys(control); }
    };
    Rule keylessRule { *this };
};

} // namespace plexo
