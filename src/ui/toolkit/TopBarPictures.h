#pragma once
// The vector pictures of the top bar and the main menu, drawn for this application.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace plexo::pictures {

/** A drawable of one of the pictures below; never null. */
std::unique_ptr<juce::Drawable> Make(const char* svg);

extern const char* const recordOff;   // 51 x 50, green disc, dark ring, "REC"
extern const char* const recordOn;    // 51 x 50, red disc, dark ring, "REC"
extern const char* const marker;      // 26 x 26, a ring with a small flag, black
extern const char* const mixerView;   // 20 x 22, three fader tracks with knobs, white
extern const char* const recordings;  // 23 x 17, a microphone beside three list lines, white
extern const char* const systemMixer; // 22 x 16, white
extern const char* const preferences; // 24 x 25, a gear, white
extern const char* const firmware;    // 73 x 73, a chip, white
extern const char* const about;       // 17 x 16, an "i" in a circle, white

} // namespace plexo::pictures
