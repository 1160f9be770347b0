/*
 * Runs every strip against the shared solo target first, then sums the strips' mute outputs into
 * the bus output.
 */
#include "mixer/Mix.h"

Mix::Mix(AudioSettings& audioSettings, juce::AudioBuffer<float>& target, const InputStripMap& channels)
    : soloTarget(target)
{
    BuildStrips(audioSettings, listenSource, talkbackActive, channels);
    AttachBlockSize(audioSettings);
}

Mix::~Mix() = default;

void Mix::Process(int n)
{
    for (auto& [type, strip] : strips)
        strip->Process(soloTarget);
    Sum(n);
}
