#pragma once
// A bus output with some channels taken out again: the headphone mixes of devices that monitor their own
// microphones directly (bus and solo forms), and the returns of the virtual channels (crossfade form).
//
// The bus and solo forms subtract up to four channels: the own channel and up to three further channels of
// the same device (sourceChannels; a longer list's surplus is ignored). A channel counts only while its
// strip in the bus exists and its input strip is directly monitored; it is taken from the input strip's
// inputBuffer at the channel's level and mute in the bus, each entry ramping over 4 ms. The audio thread
// writes the entries' targets itself, without signals.
//
// Threads: mute and crossfade are set on the message thread; sourceChannels only with the render gate shut; the
// Render forms run on the audio thread.

#include "audio/dsp/DezipperControl.h"
#include "audio/dsp/InPlaceMuteControl.h"
#include "core/Property.h"
#include "mixer/FadeEnvelope.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

class MixBus;
class StreamMix;
class StereoChannelStrip;

/** One subtraction stage: a channel's input at its level and mute in the bus, ramped (4 ms). */
class MixMinusSource
{
public:
    explicit MixMinusSource(Property<double>& sampleRate);

    /** Audio thread: the entry of this block. A level <= 0.001 or a mute gives a target of 0. */
    void SetEntry(float level, bool muted) noexcept { target = TargetOf(level, muted); }
    /** The gain an entry asks for. */
    static float TargetOf(float level, bool muted) noexcept;
    /** Audio thread: the gain already stands at the target of this entry, so Render changes nothing. */
    bool IsAtRest(float level, bool muted) const noexcept { return gain == TargetOf(level, muted); }
    /** Audio thread: buffer = source x gain over n samples (silenced once the gain rests at 0). */
    void Render(const juce::AudioBuffer<float>& source, int n) noexcept;

    float GetTarget() const noexcept { return target; }

    juce::AudioBuffer<float> buffer;

private:
    DezipperControl smoother; // supplies the rate-dependent coefficients; the target below is the audio thread's
    float target = 0.0f;
    float gain = 0.0f;
};

class MixMinusStereo
{
public:
    /** Entries per render: the own channel and up to three further channels. */
    static constexpr int numEntries = 4;

    MixMinusStereo(Property<double>& sampleRate, Property<unsigned long>& blockSize,
                   juce::AudioBuffer<float>& silentSource);
    ~MixMinusStereo();
    MixMinusStereo(const MixMinusStereo&) = delete;
    MixMinusStereo& operator=(const MixMinusStereo&) = delete;

    /** Bus form: destination = bus output minus the usable channels, then the output mute. */
    void Render(MixBus& bus, int ownChannel, juce::AudioBuffer<float>& destination, int numSamples) noexcept;
    /** Solo form: the stream mix's solo bus minus the usable soloed channels (own channel never muted);
        no output mute. */
    void RenderSolo(StreamMix& streamMix, int ownChannel, juce::AudioBuffer<float>& destination,
                    int numSamples) noexcept;
    /** Crossfade form: the stream mix's output without the channel, gliding to its solo bus without the
        channel's level output while crossfade is set; then the fade, when one is given, and the output
        mute (which so has the last word). */
    void RenderCrossfade(StreamMix& streamMix, int channel, juce::AudioBuffer<float>& destination,
                         int numSamples, const plexo::FadeEnvelope& fade = {}) noexcept;

    void OnBlockSizeChanged(unsigned long n);
    void OnMuteChanged(bool muted);

    /** Audio thread: with silence in, the entries of the bus form (Render) would change nothing: every
        entry's gain stands at its target. (The output mute's own IsAtRest says whether it moves.) */
    bool AreEntriesAtRest(MixBus& bus, int ownChannel) const noexcept
    {
        return AreEntriesAtRest(bus, false, ownChannel);
    }
    /** The same for the solo form (RenderSolo), which has no output mute. */
    bool IsSoloAtRest(StreamMix& streamMix, int ownChannel) const noexcept;
    /** The same for the crossfade form (RenderCrossfade): the crossfade stands on one side. (The output
        mute's own IsAtRest says whether it moves.) */
    bool IsCrossfadeAtRest() const noexcept;

    Property<bool> mute { false };
    InPlaceMuteControl outputMute;
    Property<bool> crossfade { false };
    DezipperControl crossfadeSmoother;
    juce::AudioBuffer<float>& silentSource;
    std::array<std::unique_ptr<MixMinusSource>, numEntries> sources;
    /** Further channels to take out (MixerChannelTypePlexo values); entries beyond three are ignored. */
    std::vector<int> sourceChannels;
    juce::AudioBuffer<float> accumulator;

private:
    struct Entry
    {
        const juce::AudioBuffer<float>* source;
        float level;
        bool muted;
    };

    /** The entries of a block: the own channel first, then the further channels. */
    std::array<Entry, numEntries> Entries(MixBus& bus, bool soloForm, int ownChannel) const noexcept;
    bool AreEntriesAtRest(MixBus& bus, bool soloForm, int ownChannel) const noexcept;
    /** Entries, stages and the subtraction from `from`, shared by the bus and solo forms. */
    void RenderEntries(MixBus& bus, bool soloForm, int ownChannel, const juce::AudioBuffer<float>& from,
                       juce::AudioBuffer<float>& destination, int numSamples) noexcept;
    Entry LookUp(MixBus& bus, int channel, bool soloForm) const noexcept;

    sigslot::scoped_connection blockSizeConnection, muteConnection, crossfadeConnection;
};
