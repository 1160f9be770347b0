#pragma once
// The small white vector images of the playback panel's zoom buttons and the transport row.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace plexo::playback {

/** A magnifier with a minus (10 x 10) or a plus (11 x 10). */
std::unique_ptr<juce::Drawable> MagnifierImage(bool plus);
/** A bar and a triangle pointing to it, 22 x 24: towards the left for the previous marker. */
std::unique_ptr<juce::Drawable> MarkerImage(bool next);
/** A round arrow with the step in seconds: back 15 (42 x 36) or forward 30 with a drop shadow (41 x 45). */
std::unique_ptr<juce::Drawable> SkipImage(bool forward);

} // namespace plexo::playback
