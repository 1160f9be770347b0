#pragma once
// The small pictures of the channel strips, drawn as vector shapes at their own sizes.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace strip_images {

/** A copy of the image with one colour replaced. */
std::unique_ptr<juce::Drawable> Recoloured(const juce::Drawable& image, juce::Colour from, juce::Colour to);

/** 16 x 16, black: a speaker. */
std::unique_ptr<juce::Drawable> Speaker();
/** 16 x 16, 0xff262626: headphones. */
std::unique_ptr<juce::Drawable> Headphones();
/** 16 x 16, black: a struck-through circle. */
std::unique_ptr<juce::Drawable> DisableGlyph();
/** 16 x 16, black: a struck-through speaker. */
std::unique_ptr<juce::Drawable> MutedInStream();
/** 13 x 13, white: an open (false) or closed (true) chain. */
std::unique_ptr<juce::Drawable> Chain(bool linked);
/** 58 x 23: a 0xff0066ff pill with a white arrow. */
std::unique_ptr<juce::Drawable> MatchStreamPill();
/** 22 x 21: the badge of headphone output 0 to 3. */
std::unique_ptr<juce::Drawable> HeadphoneBadge(int index);
/** 42 x 10, black: an unplugged cable. */
std::unique_ptr<juce::Drawable> UnpluggedGlyph();

} // namespace strip_images
