/*
 * Centres a 24 pixel high colour picker in a 306 by 35 popover.
 */
#include "ui/session_edit/ColourPickerPopover.h"

ColourPickerPopover::ColourPickerPopover()
{
    addAndMakeVisible(picker);
    setSize(306, 35);
}

void ColourPickerPopover::resized()
{
    picker.setBounds(0, (getHeight() - 24) / 2, getWidth(), 24);
}
