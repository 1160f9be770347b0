#pragma once
// The one rule for which sound files the program plays, lists with a length and exports: the player, the
// recordings library and the exporter all ask it, so none of them shows or accepts what another refuses.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace plexo {

/** Sound files outside these bounds are not sound the program plays: a reader that reports them is refused. */
struct PlayableSoundLimits
{
    static constexpr int maxChannels = 64;
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 768000.0;
};

/** Whether an opened reader describes sound within PlayableSoundLimits: 1 to maxChannels channels, a sample
    rate in [minSampleRate, maxSampleRate] and a length that is not negative. A length of 0 is playable (it
    plays nothing); whoever needs sound asks HoldsSound as well. */
bool IsPlayableSound(const juce::AudioFormatReader& reader) noexcept;

/** Playable and at least one frame long. */
bool HoldsSound(const juce::AudioFormatReader& reader) noexcept;

/** A reader for the file (through CreateAudioReader) when it is playable; null otherwise. */
std::unique_ptr<juce::AudioFormatReader> OpenPlayableSound(juce::AudioFormatManager& formats, const juce::File& file);

/** The length of a playable file in seconds; 0 when it is not playable or holds nothing. */
double PlayableSeconds(juce::AudioFormatManager& formats, const juce::File& file);

/** The largest sample magnitude a sound file gives the program (+20 dBFS). A float file (or a decoder) may
    hold any value up to 3.4e38: such samples would overflow any gain or sum downstream. */
inline constexpr float maxSampleMagnitude = 10.0f;

/** Bounds samples read from a sound file, in place: NaN and infinities become silence, finite values beyond
    maxSampleMagnitude are clipped to it. Everything that reads samples from a file (players, exports and
    their loudness meter, waveforms) reads them through this, so all of them see the same sound. */
void BoundSamples(float* const* channels, int numChannels, int numSamples) noexcept;

} // namespace plexo
