#pragma once
// The stream mix (mix 0): sums every channel at its stream level and mute, keeps the solo bus, detects
// talkback between device channel 1 and virtual channel 1, and feeds the stream output, which leaves the
// microphones (device channels 0 to 3) out while the back-channel action is active.

#include "audio/dsp/SourceSelectControl.h"
#include "mixer/MixBus.h"

#include <atomic>

class StreamMix : public MixBus
{
public:
    /** playbackToOutputs blocks talkback while true; backChannel moves the stream output to the channels that
        are not microphones. Both must outlive the bus. */
    StreamMix(AudioSettings& audioSettings, Property<bool>& playbackToOutputs, Property<bool>& backChannel,
              const InputStripMap& channels);
    ~StreamMix() override;

    void Process(int n) override;
    void SetBlockSize(unsigned long n) override;

    /** anySolo as the audio thread reads it. */
    bool IsAnySolo() const noexcept { return anySoloFlag.load(std::memory_order_acquire); }

    juce::AudioBuffer<float> soloBus;
    juce::AudioBuffer<float> streamOutput;
    Property<bool>& playbackToOutputs;
    Property<StereoChannelStrip::ListenSource> listenSource { StereoChannelStrip::AfterLevel };
    Property<bool> talkbackActive { false };
    Property<bool> anySolo { false };
    SourceSelectControl sourceSelect;
    juce::AudioBuffer<float> nonDeviceSum;
    std::vector<juce::AudioBuffer<float>*> nonDeviceInputs;

private:
    void UpdateAnySolo();
    void UpdateTalkback();
    void OnBackChannelChanged(bool active);

    std::atomic<bool> anySoloFlag { false };
    std::vector<sigslot::scoped_connection> stripConnections;
    sigslot::scoped_connection playbackConnection, backChannelConnection, anySoloConnection;
};
