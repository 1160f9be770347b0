#pragma once
// The audio formats the program reads and writes, registered in one place.

#include <juce_audio_formats/juce_audio_formats.h>

namespace plexo {

/** Registers WAV (SafeWavAudioFormat, ".wav .bwf") and then MP3 (LAMEEncoderAudioFormat, ".mp3"), each as the
    default format: the second wins, so MP3 is the default and WAV is index 0. */
void RegisterProgramFormats(juce::AudioFormatManager& formats);

} // namespace plexo
