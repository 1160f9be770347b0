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

/** 10 x 10, black: a plus sign (true) or a minus bar (the gain buttons). */
std::unique_ptr<juce::Drawable> GainSign(bool plus);
/** 33 x 31, black: an arrow entering a ring (another maker's input device). */
std::unique_ptr<juce::Drawable> InputSymbol();
/** 10 x 14, black: a microphone capsule above a stand. */
std::unique_ptr<juce::Drawable> Microphone();
/** 22 x 22, white: a gear wheel. */
std::unique_ptr<juce::Drawable> Gear();
/** 17 x 20, white: a cube showing three faces. */
std::unique_ptr<juce::Drawable> Cube();
/** 49 x 46, black: five vertical rounded bars of varying height. */
std::unique_ptr<juce::Drawable> SoundBars();
/** 11 x 13, 0xff161616: four vertical rounded bars (the sounds strip's tile). */
std::unique_ptr<juce::Drawable> SoundsTile();
/** 16 x 15, 0xffc6c6c6: the add-channel plus. */
std::unique_ptr<juce::Drawable> AddPlus();
/** 20 x 20, black: two chain links joined by a bar (paired false) or apart and struck through (true). */
std::unique_ptr<juce::Drawable> PairLink(bool unlinked);
/** 13 x 7, white: a down chevron. */
std::unique_ptr<juce::Drawable> DownChevron();

} // namespace strip_images
