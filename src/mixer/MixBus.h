#pragma once
// A mix bus: one StereoChannelStrip per mixer channel, whose mute outputs it sums into its stereo output.
// That is how every channel has its own level and mute in each mix. StreamMix and Mix derive from it.
//
// Threads: built, resized and wired on the message thread (block size changes with the render gate shut);
// Process and Sum on the audio thread, without locks or allocation. The strip map never changes after
// construction, so the audio thread walks it freely.

#include "audio/dsp/AudioSettings.h"
#include "mixer/InputChannelStrip.h"
#include "mixer/MixerBuffers.h"
#include "mixer/StereoChannelStrip.h"
#include "core/MixerNumbering.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

class MixBus
{
public:
    using InputStripMap = std::map<MixerChannelTypePlexo, std::unique_ptr<InputChannelStrip>>;
    using StripMap = std::map<MixerChannelTypePlexo, std::unique_ptr<StereoChannelStrip>>;

    virtual ~MixBus();
    MixBus(const MixBus&) = delete;
    MixBus& operator=(const MixBus&) = delete;

    /** Audio thread: renders one block of n samples. */
    virtual void Process(int n) = 0;
    /** Sets output to 2 channels x n samples (2 channels of 0 samples for n = 0). */
    virtual void SetBlockSize(unsigned long n);

    /** Audio thread: output = the sum of n samples of every input (inputs flagged cleared are skipped). */
    void Sum(int n) noexcept;

    /** The strip of a channel in this bus, or null. A table lookup (the render asks often). */
    StereoChannelStrip* FindStrip(int channel) const noexcept
    {
        return channel >= 0 && channel < static_cast<int>(stripOf.size()) ? stripOf[static_cast<size_t>(channel)]
                                                                           : nullptr;
    }

    std::vector<juce::AudioBuffer<float>*> inputs;
    juce::AudioBuffer<float> output;
    StripMap strips;

    /** The talkback type of a channel's strip: side 1 for device channel 1, side 2 for virtual channel 1. */
    static StereoChannelStrip::TalkbackType TalkbackTypeOf(MixerChannelTypePlexo channel) noexcept;

    /** Adds n samples of every buffer of sources into destination (copies into a cleared destination). */
    static void SumInto(const std::vector<juce::AudioBuffer<float>*>& sources, juce::AudioBuffer<float>& destination,
                        int n) noexcept;

protected:
    MixBus() = default;

    /** One strip per channel of the mixer's strip map, then their mute outputs as the inputs. */
    void BuildStrips(AudioSettings& audioSettings, Property<StereoChannelStrip::ListenSource>& listenSource,
                     Property<bool>& talkbackActive, const InputStripMap& channels);
    /** Follows the block size from now on (through the virtual SetBlockSize) and applies the current one. */
    void AttachBlockSize(AudioSettings& audioSettings);

private:
    /** strips by channel number, for FindStrip. */
    std::array<StereoChannelStrip*, kSoundsChannel + 1> stripOf {};
    sigslot::scoped_connection blockSizeConnection;
};
