#pragma once
// The content of the call-out box in which a channel row's colour is picked: the colour picker over the
// twelve channel colours.

#include "core/Property.h"
#include "ui/toolkit/ColourPicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ColourPickerPopover : public juce::Component
{
public:
    ColourPickerPopover();

    void resized() override;

    Property<std::vector<juce::Colour>> palette;
    /** The chosen colour's index in the palette; an index outside it selects none. */
    Property<int> selectedIndex { 0 };
    ColourPicker picker { palette, selectedIndex };
};
