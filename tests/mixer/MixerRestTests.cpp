// Silence at rest: Process writes blocks of silence at rest as silence without running the stages. Two
// consoles run the same script through Process, one as it runs and one rendering every block in full;
// every block's outputs and every meter must agree bit for bit, through sound, effect tails, ramps during
// silence, recording, the return of sound and meters falling to their floor.

#include "mixer/MixerNeighbours.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using plexo::test::MixerNeighbours;

constexpr int kBlock = 128;
constexpr int kInputs = 3;  // device channel 1 on input 0, virtual channel 1 on inputs 1 and 2
constexpr int kOutputs = 8; // headphone pair 0, virtual return 1, stream, monitor

struct Console : MixerNeighbours
{
    explicit Console(bool shortcut) : MixerNeighbours(kBlock)
    {
        deviceConfig.SetChannel(0, 0, 0, 1, 2, 0);
        deviceConfig.SetChannel(4, 1, 2, 2, 2, -1);
        deviceConfig.SetChannel(6, 0, 4, 0, 2, -1);
        deviceConfig.SetChannel(7, 0, 6, 0, 2, -1);
        mixer = MakeMixer();
        mixer->ApplyInputLayout();
        mixer->restShortcut.store(shortcut);
        input.setSize(kInputs, kBlock);
        output.setSize(kOutputs, kBlock);
    }

    ~Console() { mixer.reset(); }

    std::vector<float> Meters() const
    {
        std::vector<float> values;
        auto add = [&values](const std::vector<Meter>& cells) {
            for (const Meter& m : cells)
            {
                values.push_back(m.GetPeak());
                values.push_back(m.GetLevel());
            }
        };
        for (const auto& [type, cells] : mixer->channelMeters)
            add(cells);
        add(mixer->masterMeter);
        return values;
    }

    std::unique_ptr<Mixer> mixer;
    juce::AudioBuffer<float> input;
    juce::AudioBuffer<float> output;
};

/** Both consoles, driven alike and compared after every block. */
struct Pair
{
    Console fast { true };
    Console full { false };
    int64_t sample = 0;

    /** Applies a change to both consoles. */
    void Both(const std::function<void(Console&)>& change)
    {
        change(fast);
        change(full);
    }

    /** Renders `blocks` blocks with `signal` (sample index, input channel -> value) on every input. */
    void Run(int blocks, const std::function<float(int64_t, int)>& signal)
    {
        if (::testing::Test::HasFatalFailure())
            return;
        for (int b = 0; b < blocks; ++b)
        {
            for (Console* c : { &fast, &full })
            {
                for (int ch = 0; ch < kInputs; ++ch)
                    for (int i = 0; i < kBlock; ++i)
                        c->input.setSample(ch, i, signal(sample + i, ch));
                // Junk where the outputs go, so that a block that writes nothing shows.
                for (int ch = 0; ch < kOutputs; ++ch)
                    juce::FloatVectorOperations::fill(c->output.getWritePointer(ch), 0.25f, kBlock);
                ASSERT_TRUE(c->mixer->Process(c->input.getArrayOfReadPointers(), c->output.getArrayOfWritePointers(),
                                              kBlock));
            }
            sample += kBlock;
            for (int ch = 0; ch < kOutputs; ++ch)
                ASSERT_EQ(0, std::memcmp(fast.output.getReadPointer(ch), full.output.getReadPointer(ch),
                                         sizeof(float) * kBlock))
                    << "output " << ch << " at sample " << sample;
            const auto fastMeters = fast.Meters();
            const auto fullMeters = full.Meters();
            ASSERT_EQ(fastMeters.size(), fullMeters.size());
            ASSERT_EQ(0, std::memcmp(fastMeters.data(), fullMeters.data(), sizeof(float) * fastMeters.size()))
                << "meters at sample " << sample;
        }
    }

    /** Blocks the fast console has written as silence so far. */
    uint64_t Skipped() const { return fast.mixer->GetRestBlocks(); }
};

float Silence(int64_t, int) { return 0.0f; }

float Tone(int64_t i, int channel)
{
    return 0.5f * std::sin(0.0575f * static_cast<float>(i) + static_cast<float>(channel));
}

} // namespace

TEST(MixerRest, SilenceAtRestComesOutAsAFullRenderWould)
{
    Pair consoles;
    consoles.Run(50, Silence);
    EXPECT_GT(consoles.Skipped(), 40u) << "a quiet console at rest is written as silence";
    EXPECT_EQ(0u, consoles.full.mixer->GetRestBlocks());

    // Sound through echo and reverb, then both off: their tails and flushes run through the silence after.
    consoles.Both([](Console& c) {
        auto& effects = c.effectsPads.GetChannelEffects(kDeviceChannel1);
        effects.echo.on.Set(true);
        effects.reverb.on.Set(true);
    });
    uint64_t before = consoles.Skipped();
    consoles.Run(40, Tone);
    EXPECT_EQ(before, consoles.Skipped()) << "sound is always rendered";
    consoles.Both([](Console& c) {
        auto& effects = c.effectsPads.GetChannelEffects(kDeviceChannel1);
        effects.echo.on.Set(false);
        effects.reverb.on.Set(false);
    });
    consoles.Run(1500, Silence);
    EXPECT_GT(consoles.Skipped(), before + 500) << "silence at rest again once the tails are gone";

    // Each change that moves something, one at a time, in silence and followed by sound at once; then silence
    // until all rests again.
    const std::vector<std::function<void(Console&)>> changes {
        [](Console& c) { c.mixer->GetStreamMix().strips.at(kDeviceChannel1)->level.Set(0.3f); },
        [](Console& c) { c.mixer->GetMix(1).strips.at(kVirtualChannel1)->mute.Set(true); },
        [](Console& c) {
            c.mixer->strips.at(kDeviceChannel1)->directMonitor.Set(true);
            c.mixer->ownChannels[0].store(kDeviceChannel1);
        },
        [](Console& c) { c.mixer->GetStreamMix().strips.at(kVirtualChannel1)->solo.Set(true); },
        [](Console& c) { c.mixer->strips.at(kVirtualChannel1)->inputGain.Set(0.5f); },
        [](Console& c) { c.mixer->headphoneLevel.level.Set(0.7f); },
        [](Console& c) { c.mixer->playbackToOutputs.Set(true); },
        [](Console& c) { c.mixer->playbackToOutputs.Set(false); },
        [](Console& c) { c.mixer->firstRouteMix.Set(kMix1); },
        [](Console& c) { c.mixer->GetStreamMix().strips.at(kVirtualChannel1)->solo.Set(false); },
        [](Console& c) { c.mixerPads.trashTalk.Set(true); },
        [](Console& c) { c.effectsPads.GetChannelEffects(kDeviceChannel1).echo.delay.Set(0.5f); },
    };
    for (size_t i = 0; i < changes.size(); ++i)
    {
        consoles.Both(changes[i]);
        consoles.Run(3, Silence);
        consoles.Run(4, Tone);
        before = consoles.Skipped();
        consoles.Run(700, Silence);
        ASSERT_GT(consoles.Skipped(), before) << "change " << i;
    }

    // Echo and reverb on again: what their flushes left in the echo line and the reverb memory is heard now.
    // An effect that is on is never at rest.
    auto effectsOn = [](bool on) {
        return [on](Console& c) {
            auto& effects = c.effectsPads.GetChannelEffects(kDeviceChannel1);
            effects.echo.on.Set(on);
            effects.reverb.on.Set(on);
        };
    };
    consoles.Both(effectsOn(true));
    consoles.Run(3, Silence);
    consoles.Run(20, Tone);
    before = consoles.Skipped();
    consoles.Run(100, Silence);
    EXPECT_EQ(before, consoles.Skipped());
    consoles.Both(effectsOn(false));
    consoles.Run(700, Silence); // the reverb clears its memory over 512 blocks
    EXPECT_GT(consoles.Skipped(), before);

    // Sound back in on the virtual channel, right after a change during silence.
    consoles.Both([](Console& c) { c.mixer->GetMix(1).strips.at(kVirtualChannel1)->mute.Set(false); });
    consoles.Run(30, Tone);
    consoles.Run(300, Silence);

    // Nothing is skipped while a recording runs.
    before = consoles.Skipped();
    consoles.Both([](Console& c) { c.recorder.recording.store(true); });
    consoles.Run(20, Silence);
    EXPECT_EQ(before, consoles.Skipped());
    EXPECT_EQ(consoles.fast.recorder.GetSamplesFed(), consoles.full.recorder.GetSamplesFed());
    consoles.Both([](Console& c) { c.recorder.recording.store(false); });

    // Long enough for every meter to fall as far as it goes (20 dB a second down to the smallest float).
    consoles.Run(17000, Silence);
    const auto floor = consoles.fast.Meters();
    consoles.Run(2, Silence);
    EXPECT_EQ(floor, consoles.fast.Meters()) << "meters at their floor hold still";
}

TEST(MixerRest, SilenceAtRestAllocatesNothing)
{
    Pair consoles;
    consoles.Run(50, Silence);
    Console& c = consoles.fast;
    const uint64_t before = c.mixer->GetRestBlocks();
    PLEXO_EXPECT_NO_ALLOCATION(for (int i = 0; i < 100; ++i) c.mixer->Process(
        c.input.getArrayOfReadPointers(), c.output.getArrayOfWritePointers(), kBlock));
    EXPECT_EQ(before + 100, c.mixer->GetRestBlocks());
}

TEST(MixerRest, NegativeZeroOrATinySignalIsRendered)
{
    Pair consoles;
    consoles.Run(20, Silence);
    const uint64_t before = consoles.Skipped();
    consoles.Run(5, [](int64_t, int channel) { return channel == 0 ? -0.0f : 0.0f; });
    consoles.Run(5, [](int64_t i, int channel) { return channel == 1 && i % 97 == 0 ? 1.0e-30f : 0.0f; });
    EXPECT_EQ(before, consoles.Skipped());
    consoles.Run(20, Silence);
}
