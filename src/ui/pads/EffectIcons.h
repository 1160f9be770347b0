#pragma once
// The icons of the six voice effects on the effects page's and the effects popover's round switches: white or
// silver on transparent, at their own sizes.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace effect_icons {

/** By effect: 0 reverb (51 x 40), 1 echo (49 x 37), 2 voice disguise (67 x 44), 3 pitch shift (61 x 43),
    4 robot (55 x 57), 5 megaphone (64 x 47); an empty drawable for any other number. */
std::unique_ptr<juce::Drawable> Make(int effect);

} // namespace effect_icons
