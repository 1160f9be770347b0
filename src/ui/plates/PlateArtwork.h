#pragma once
// The effect plates' artwork: SVG documents drawn for the plates (resources/plates), embedded by the build.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace plexo {

enum class PlateArt
{
    nut, // 43 x 43, the lever switch's hexagonal nut
    leverUp, // 24 x 34, ball on top
    leverDown, // 24 x 34, ball below
    reverbKnobSmall, // 62 x 63, silver knob in a scalloped grip ring
    reverbKnob, // 98 x 97, the same knob, larger
    reverbTitle, // 85 x 14
    echoKnob, // 136 x 180, pointer knob
    echoTitle, // 367 x 50
    robotTitle, // 187 x 36
    robotDisc, // 63 x 62
    robotCap, // 43 x 42
    robotVoice0, // 70 x 71
    robotVoice1, // 109 x 107
    robotVoice2, // 93 x 132
    robotBar, // 5 x 33
    robotRing, // 28 x 34
    megaphoneKnob, // 131 x 131
    megaphonePicture, // 212 x 155
    megaphoneTitle, // 311 x 34
    pitchKnob, // 80 x 81
    pitchTitle, // 231 x 42
    voiceGrille, // 215 x 214
    voiceDisguise, // 102 x 69
    voiceTitle, // 175 x 22
};

/** A new drawable of the artwork (never null for the embedded documents). */
std::unique_ptr<juce::Drawable> MakePlateArt(PlateArt art);

} // namespace plexo
