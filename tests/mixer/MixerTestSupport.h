#pragma once
// A mixer on its real neighbours (pad engines, recordings player, recorder), fed per block from a test
// input table and rendered into eight test output pairs, phase by phase as the audio callback does.

#include "mixer/MixerNeighbours.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace plexo::test {

/** How far a rendered sample may be from the expected one. */
constexpr float kTolerance = 1e-3f;

/** The output pairs in the order of the routing table. */
enum OutputPair
{
    kHeadphone0 = 0,
    kHeadphone1,
    kHeadphone2,
    kHeadphone3,
    kVirtual1,
    kVirtual2,
    kStream,
    kMonitor,
    kNumOutputPairs
};

/** The DC level each channel is fed with: one bit per channel, so every sum says who is in it. */
inline float ChannelDC(MixerChannelTypePlexo c)
{
    switch (c)
    {
    case kDeviceChannel1: return 1.0f;
    case kDeviceChannel2: return 2.0f;
    case kDeviceChannel3: return 4.0f;
    case kDeviceChannel4: return 8.0f;
    case kVirtualChannel1: return 16.0f;
    case kVirtualChannel2: return 32.0f;
    case kSoundsChannel: return 64.0f;
    default: return 0.0f;
    }
}

/** The sum of every channel's DC level. */
constexpr float kAllChannels = 127.0f;

struct MixerRig : MixerNeighbours
{
    /** Builds the mixer at once unless `build` is false (then call Build after preparing the neighbours). */
    explicit MixerRig(int blockSize = 64, bool build = true) : MixerNeighbours(blockSize), numSamples(blockSize)
    {
        for (int s = 0; s < plexo::kNumInputSlots; ++s)
        {
            inputs[static_cast<size_t>(s)].assign(static_cast<size_t>(blockSize), 0.0f);
            table[static_cast<size_t>(s)] = inputs[static_cast<size_t>(s)].data();
        }
        for (size_t p = 0; p < outputs.size(); ++p)
        {
            outputs[p].setSize(2, blockSize);
            outputs[p].clear();
        }
        for (int k = 0; k < 4; ++k)
            pairs.headphones[static_cast<size_t>(k)] = &outputs[static_cast<size_t>(k)];
        pairs.virtual1 = &outputs[kVirtual1];
        pairs.virtual2 = &outputs[kVirtual2];
        pairs.stream = &outputs[kStream];
        pairs.monitor = &outputs[kMonitor];
        if (build)
            Build();
    }

    ~MixerRig() { mixer.reset(); }

    void Build() { mixer = MakeMixer(); }

    Mixer& operator*() { return *mixer; }
    Mixer* operator->() { return mixer.get(); }

    /** Fills a slot of the input table with a constant. */
    void SetSlot(int slot, float value)
    {
        auto& v = inputs[static_cast<size_t>(slot)];
        std::fill(v.begin(), v.end(), value);
    }

    /** Feeds every channel its own DC level (device channels on their left slot). */
    void FeedChannelDC()
    {
        for (MixerChannelTypePlexo c : plexo::kStripChannels)
        {
            const int left = plexo::DefaultLeftSlot(c);
            SetSlot(left, ChannelDC(c));
            SetSlot(left + 1, plexo::IsDeviceChannel(c) ? 0.0f : ChannelDC(c));
        }
    }

    /** One block, in the order of the audio callback; censorLevel and playerLevel fill their buffers. */
    void Block()
    {
        Mixer& m = *mixer;
        FillOrClear(m.censorBuffer, censorLevel);
        m.RenderChannels(table.data(), numSamples);
        FillOrClear(m.playerBuffer, playerLevel);
        m.RenderHeadphoneMix(pairs, numSamples);
        m.RenderMeters(numSamples);
        m.RenderOutputs(pairs, numSamples);
    }

    /** Enough blocks for every ramp of the graph to settle (input gain 20 ms, crossfades 20 ms). */
    void Settle(int blocks = 250)
    {
        for (int i = 0; i < blocks; ++i)
            Block();
    }

    /** Sample i (the last by default) of an output pair's channel. */
    float Out(int pair, int channel = 0, int i = -1) const
    {
        return outputs[static_cast<size_t>(pair)].getSample(channel, i < 0 ? numSamples - 1 : i);
    }

    static float Last(const juce::AudioBuffer<float>& b, int channel = 0)
    {
        return b.getSample(channel, b.getNumSamples() - 1);
    }

    StereoChannelStrip& Strip(int mix, MixerChannelTypePlexo channel)
    {
        return *mixer->buses.at(static_cast<MixTypePlexo>(mix))->strips.at(channel);
    }

    InputChannelStrip& Channel(MixerChannelTypePlexo channel) { return *mixer->strips.at(channel); }

    static void FillOrClear(juce::AudioBuffer<float>& b, float level)
    {
        if (level == 0.0f)
            b.clear();
        else
            for (int c = 0; c < b.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill(b.getWritePointer(c), level, b.getNumSamples());
    }

    int numSamples;
    float censorLevel = 0.0f;
    float playerLevel = 0.0f;
    std::array<std::vector<float>, plexo::kNumInputSlots> inputs;
    std::array<const float*, plexo::kNumInputSlots> table {};
    std::array<juce::AudioBuffer<float>, kNumOutputPairs> outputs;
    Mixer::OutputPairs pairs;
    std::unique_ptr<Mixer> mixer;
};

} // namespace plexo::test
