/*
 * Builds a bus's strips once, then adds their mute outputs into one stereo output for each block.
 * BuildStrips fills the strip map, which owns the strips, and takes from it the pointers for the
 * input list and the lookup table. Summing leans on the buffers' cleared flags: a silent source is
 * skipped, and the first audible one is copied rather than added.
 */
#include "mixer/MixBus.h"

#include <algorithm>

MixBus::~MixBus() = default;

void MixBus::SetBlockSize(unsigned long n)
{
    // Two channels even without samples.
    const int size = static_cast<int>(n);
    if (output.getNumChannels() == 2 && output.getNumSamples() == size)
        return;
    output.setSize(2, size, false, false, false);
    // setSize leaves the samples undefined here; clearing also sets the flag that marks the output
    // as silent.
    output.clear();
}

void MixBus::SumInto(const std::vector<juce::AudioBuffer<float>*>& sources, juce::AudioBuffer<float>& destination,
                     int n) noexcept
{
    plexo::SilenceBuffer(destination);
    const int channels = std::min(2, destination.getNumChannels());
    for (const auto* b : sources)
    {
        if (b->hasBeenCleared() || n <= 0)
            continue;
        const int count = std::min({ n, b->getNumSamples(), destination.getNumSamples() });
        const int c2 = std::min(channels, b->getNumChannels());
        if (count <= 0 || c2 == 0)
            continue;
        // Read before the write pointers are taken, since taking them drops the cleared flag. The
        // first audible source therefore overwrites and later ones add.
        const bool copy = destination.hasBeenCleared();
        float* const* out = destination.getArrayOfWritePointers();
        for (int c = 0; c < c2; ++c)
        {
            if (copy)
                juce::FloatVectorOperations::copy(out[c], b->getReadPointer(c), count);
            else
                juce::FloatVectorOperations::add(out[c], b->getReadPointer(c), count);
        }
    }
}

void MixBus::Sum(int n) noexcept { SumInto(inputs, output, n); }

StereoChannelStrip::TalkbackType MixBus::TalkbackTypeOf(MixerChannelTypePlexo channel) noexcept
{
    if (channel == kDeviceChannel1)
        return StereoChannelStrip::TalkbackSide1;
    if (channel == kVirtualChannel1)
        return StereoChannelStrip::TalkbackSide2;
    return StereoChannelStrip::NoTalkback;
}

void MixBus::BuildStrips(AudioSettings& audioSettings, Property<StereoChannelStrip::ListenSource>& listenSource,
                         Property<bool>& talkbackActive, const InputStripMap& channels)
{
    // A channel without an input strip gets no strip here, so FindStrip returns null for it.
    for (const auto& [type, channel] : channels)
        if (channel != nullptr)
            strips[type] = std::make_unique<StereoChannelStrip>(audioSettings, listenSource, talkbackActive,
                                                                TalkbackTypeOf(type), *channel);
    for (auto& [type, strip] : strips)
    {
        inputs.push_back(&strip->muteOutput);
        // A type outside the table is still summed, but FindStrip cannot reach it.
        if (type >= 0 && static_cast<size_t>(type) < stripOf.size())
            stripOf[static_cast<size_t>(type)] = strip.get();
    }
}

void MixBus::AttachBlockSize(AudioSettings& audioSettings)
{
    blockSizeConnection = audioSettings.blockSize.Changed.connect([this](unsigned long n) { SetBlockSize(n); });
    // Applied at once as well, so a bus built while a device runs is never left without buffers.
    SetBlockSize(audioSettings.blockSize.Get());
}
