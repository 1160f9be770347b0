#pragma once
// One of Mix 1 to Mix 6: sums every channel at its level and mute in this mix. Soloed strips add into the
// solo target, which the mixer never reads, so solo has no audible effect here.

#include "mixer/MixBus.h"

class Mix : public MixBus
{
public:
    Mix(AudioSettings& audioSettings, juce::AudioBuffer<float>& soloTarget, const InputStripMap& channels);
    ~Mix() override;

    void Process(int n) override;

    Property<StereoChannelStrip::ListenSource> listenSource { StereoChannelStrip::AfterLevel };
    /** Handed to every strip; nothing sets it. */
    Property<bool> talkbackActive { false };
    juce::AudioBuffer<float>& soloTarget;
};
