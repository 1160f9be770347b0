#pragma once
// The firmware window's own pictures, drawn here as small SVG documents: the USB plug that asks for a
// connection by cable, the wireless link of a transmitter reached through its receiver, the banner and the
// warning sign of the wireless warning.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace plexo::firmwareart {

/** 11 x 35: a USB plug under a green upward arrow. */
std::unique_ptr<juce::Drawable> CreatePlugPicture();
/** 66 x 49: three black arcs over a dot. */
std::unique_ptr<juce::Drawable> CreateWirelessLinkPicture();
/** 446 x 129: a transmitter and a receiver joined by waves on a light band. */
std::unique_ptr<juce::Drawable> CreateBannerPicture();
/** 59 x 52: an amber rounded triangle with a black exclamation mark. */
std::unique_ptr<juce::Drawable> CreateWarningPicture();

} // namespace plexo::firmwareart
