#pragma once
// Knobs dragged with the pointer hidden: the pointer goes back to where the press began when the drag ends.

#include <juce_gui_basics/juce_gui_basics.h>

namespace plexo {

/** Hides the pointer over the component; returns where the pointer is now (on the screen). */
inline juce::Point<int> HidePointerForDrag(juce::Component& component)
{
    component.setMouseCursor(juce::MouseCursor::NoCursor);
    return juce::Desktop::getInstance().getMousePosition();
}

/** Moves the pointer back to the press position and shows the normal pointer over the component again. */
inline void ReturnPointerAfterDrag(juce::Component& component, juce::Point<int> pressPosition)
{
    juce::Desktop::setMousePosition(pressPosition);
    component.setMouseCursor(juce::MouseCursor::NormalCursor);
}

} // namespace plexo
