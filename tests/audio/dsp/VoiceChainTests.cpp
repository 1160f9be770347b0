/*
 * Tests the voice effect chain from its settings down to the samples. Writing a property of the
 * settings or the effect record reaches the processors at once, through change signals, so the
 * tests set a value and check the result on the next line. BuildChain comes first, then sample
 * rate and block size, and only then is audio processed in place, block by block. Beyond switching
 * and order, the tests cover bypass, allocations during processing, warm-ups on a queue against
 * immediate ones, and the chain's answer on whether it is at rest.
 */
#include "audio/dsp/SendEffects.h"

#include "AllocationCounter.h"
#include "VoiceProcessorHarness.h"
#include "VoiceTestSignals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace plexo::test;

// Does not build the chain; each test that needs processors calls BuildChain itself, so that the
// state before and after it can be checked.
struct VoiceChain : ::testing::Test
{
    AudioSettings settings;
    SendEffectsInfo info;
    // Declared last because it is constructed from the two members above, and so it is destroyed
    // before them.
    SendEffects chain { settings, info };

    // Processors are prepared once both values are set; a rate without a block size does nothing
    // yet. Call it after BuildChain.
    void Start(double rate = testRate, unsigned long block = testBlock)
    {
        settings.sampleRate.Set(rate);
        settings.blockSize.Set(block);
    }

    // Names in processing order, which other tests use as the expected order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (auto* p : chain.GetProcessors())
            names.push_back(p->getName().toStdString());
        return names;
    }
};

TEST_F(VoiceChain, SendEffectsInfoHoldsTwentyFiveFieldsInOrder)
{
    EXPECT_EQ(SendEffectsInfo::fieldCount, 25);
    // Groups by address: echo, reverb, pitch shift, gate, distortion, voice disguise, robot.
    const void* order[] = { &info.echo, &info.reverb, &info.pitchShift, &info.noiseGate, &info.distortion,
                            &info.voiceDisguise, &info.robot };
    // Members of one struct have rising addresses in the order they are declared, so this fails if
    // two groups are swapped.
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(order[i - 1], order[i]);
    // Two values are moved off their defaults first, so Reset has something to undo.
    info.noiseGate.threshold.Set(-10.0f);
    info.echo.delay.Set(0.9f);
    info.Reset();
    EXPECT_EQ(info.noiseGate.threshold.Get(), -45.0f);
    EXPECT_EQ(info.echo.delay.Get(), 0.165f);
}

TEST_F(VoiceChain, OrderAndPreparation)
{
    chain.BuildChain();
    EXPECT_EQ(Names(), (std::vector<std::string> { "Noise gate", "Pitch Shifter", "Distortion", "Voice Disguise",
                                                   "Vocoder", "EQ", "Delay", "Reverb" }));
    for (auto* p : chain.GetProcessors())
        EXPECT_EQ(p->getSampleRate(), 0.0) << p->getName();

    settings.sampleRate.Set(testRate); // block size still 0: nothing yet
    for (auto* p : chain.GetProcessors())
        EXPECT_EQ(p->getSampleRate(), 0.0) << p->getName();

    // The second of the two values triggers the preparation, within Set itself.
    settings.blockSize.Set(testBlock);
    for (auto* p : chain.GetProcessors())
    {
        EXPECT_EQ(p->getSampleRate(), testRate) << p->getName();
        EXPECT_EQ(p->getBlockSize(), testBlock) << p->getName();
    }
}

TEST_F(VoiceChain, DefaultRecordLeavesEverythingOffAndVoiceUnaltered)
{
    chain.BuildChain();
    EXPECT_TRUE(chain.voiceUnaltered.Get());
    EXPECT_FALSE(chain.gateInfo.on.Get());
    EXPECT_TRUE(chain.lowpass->bypassed.Get());
    for (auto* p : chain.GetProcessors())
    {
        // The gate is judged by gateInfo.on above, so its bypass switch is left out here.
        if (p != chain.gate.get())
        {
            EXPECT_TRUE(p->bypassed.Get()) << p->getName();
        }
    }
}

// The robot effect needs the gate and the low-pass, so its switch turns them on with it and off
// again. The gate is switched through the chain's own gateInfo, while info.noiseGate is not
// touched by the test.
TEST_F(VoiceChain, RobotBringsGateAndLowPassAndAltersTheVoice)
{
    chain.BuildChain();
    std::vector<bool> seen;
    // seen is declared before the connection, so the slot is disconnected before the vector it
    // writes to goes away.
    sigslot::scoped_connection c = chain.voiceUnaltered.Changed.connect([&](bool v) { seen.push_back(v); });

    info.robot.on.Set(true);
    EXPECT_EQ(chain.lowpass->getBypassParameter()->getValue(), 0.0f);
    EXPECT_TRUE(chain.gateInfo.on.Get());
    EXPECT_FALSE(chain.voiceUnaltered.Get());

    info.robot.on.Set(false);
    EXPECT_EQ(chain.lowpass->getBypassParameter()->getValue(), 1.0f);
    EXPECT_FALSE(chain.gateInfo.on.Get());
    EXPECT_TRUE(chain.voiceUnaltered.Get());
    // One signal per switch, although the robot changes several processors at once. This is
    // checked before the loop below, which adds more entries.
    EXPECT_EQ(seen, (std::vector<bool> { false, true }));

    struct Case { const char* name; Property<bool>& on; bool unaltered; };
    const Case cases[] = { { "reverb", info.reverb.on, true }, { "echo", info.echo.on, true },
                           { "pitch", info.pitchShift.on, false }, { "distortion", info.distortion.on, false },
                           { "disguise", info.voiceDisguise.on, false } };
    // Echo and reverb leave the voice counted as unaltered; pitch, distortion and disguise do not.
    // Each is switched off again, so every case starts from an unaltered voice.
    for (const auto& cs : cases)
    {
        cs.on.Set(true);
        EXPECT_EQ(chain.voiceUnaltered.Get(), cs.unaltered) << cs.name;
        cs.on.Set(false);
        EXPECT_TRUE(chain.voiceUnaltered.Get()) << cs.name;
    }
}

TEST_F(VoiceChain, BypassedReachesEveryProcessorGateFirst)
{
    chain.BuildChain();
    std::vector<std::string> order;
    std::vector<sigslot::scoped_connection> conns;
    // Each slot notes its processor's name when the signal arrives, so the list shows the order in
    // which the bypass travels.
    for (auto* p : chain.GetProcessors())
        conns.emplace_back(p->chainBypassed.Changed.connect([&order, p] { order.push_back(p->getName().toStdString()); }));
    chain.bypassed.Set(true);
    EXPECT_EQ(order, Names());
    for (auto* p : chain.GetProcessors())
        EXPECT_TRUE(p->chainBypassed.Get());
}

TEST_F(VoiceChain, ProcessWithBypassRunsOnlyTheMeterHooks)
{
    chain.BuildChain();
    Start();
    // Echo and reverb are switched on so that they would leave a trace if the bypass let them run.
    info.echo.on.Set(true);
    info.reverb.on.Set(true);
    std::vector<std::string> hooks;
    for (auto* p : chain.GetProcessors())
    {
        const std::string n = p->getName().toStdString();
        p->meterInputFn = [&hooks, n] { hooks.push_back(n + ":in"); };
        p->meterOutputFn = [&hooks, n] { hooks.push_back(n + ":out"); };
        p->meterGainReductionFn = [&hooks, n] { hooks.push_back(n + ":gr"); };
    }
    const auto in = Noise(testBlock);
    juce::AudioBuffer<float> block(2, testBlock);
    for (int ch = 0; ch < 2; ++ch)
        block.copyFrom(ch, 0, in.data(), testBlock);
    chain.Process(block, true);
    // Eight processors with three hooks each give 24 calls, grouped by processor as in, out, gr.
    // Index 2 is therefore the gate's last hook and index 23, 7 x 3 + 2, the reverb's.
    ASSERT_EQ(hooks.size(), 24u);
    EXPECT_EQ(hooks[0], "Noise gate:in");
    EXPECT_EQ(hooks[2], "Noise gate:gr");
    EXPECT_EQ(hooks[23], "Reverb:gr");
    for (int i = 0; i < testBlock; ++i)
        ASSERT_EQ(block.getSample(0, i), in[static_cast<size_t>(i)]);
    EXPECT_TRUE(chain.echo->IsLineSilent()); // the echo never ran
}

TEST_F(VoiceChain, VoiceRealtimeBlocksAllocateNothing)
{
    chain.BuildChain();
    Start();
    juce::AudioBuffer<float> block(2, testBlock);
    const auto voice = Sine(220.0, testRate, testBlock);
    std::vector<Property<bool>*> switches { &info.echo.on, &info.reverb.on, &info.pitchShift.on,
                                            &info.distortion.on, &info.voiceDisguise.on, &info.robot.on };
    std::size_t allocations = 0;
    for (int b = 0; b < 10000; ++b)
    {
        // Message-thread side: the sweep and the switches.
        info.pitchShift.semitones.Set(-12.0f + static_cast<float>(b % 25));
        // Every 200 blocks half of the switches flip, in turn: at block 0 echo, pitch shift and
        // disguise, at block 200 reverb, distortion and robot, at block 400 the first three again.
        // Blocks thus run with changing combinations.
        if (b % 200 == 0)
            for (size_t s = 0; s < switches.size(); ++s)
                if ((b / 200 + s) % 2 == 0)
                    switches[s]->Set(!switches[s]->Get());
        // Process overwrites the block, so the voice is copied in again; otherwise the effects
        // would be fed their own output.
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, voice.data(), testBlock);
        // Created after the property changes, so that only allocations made by Process are
        // counted.
        AllocationCounter counter;
        chain.Process(block, false);
        allocations += counter.Count();
    }
    if (PLEXO_COUNTING_ALLOCATIONS())
    {
        EXPECT_EQ(allocations, 0u);
    }
}

TEST(VoiceChainWarmUps, AChainWhoseWarmUpsRanOnAQueueSoundsAsOneWarmedAtOnce)
{
    struct Rig
    {
        explicit Rig(bool queued)
        {
            // The queue has to be in the settings before the chain is built and prepared, or the
            // warm-ups could not go through it.
            if (queued)
                settings.warmUps = std::make_unique<plexo::WarmUps>();
            info.pitchShift.on.Set(true);
            info.pitchShift.semitones.Set(-4.0f);
            info.voiceDisguise.on.Set(true);
            chain.BuildChain();
            settings.sampleRate.Set(testRate);
            settings.blockSize.Set(static_cast<unsigned long>(testBlock));
            // Waits until the queued warm-ups have run. Without it the first blocks could differ
            // from those of the other rig.
            if (queued)
                settings.warmUps->Flush();
        }
        // Declared before the chain, so the queue it owns outlives the processors that use it.
        AudioSettings settings;
        SendEffectsInfo info;
        SendEffects chain { settings, info };
    };
    Rig atOnce(false), queued(true);
    const auto voice = Sine(220.0, testRate, testBlock * 200);
    juce::AudioBuffer<float> a(2, testBlock), b(2, testBlock);
    for (int i = 0; i < 200; ++i)
    {
        for (auto* block : { &a, &b })
            for (int ch = 0; ch < 2; ++ch)
                block->copyFrom(ch, 0, voice.data() + i * testBlock, testBlock);
        atOnce.chain.Process(a, false);
        queued.chain.Process(b, false);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * testBlock), 0)
                << "block " << i << " channel " << ch;
    }
    // Two silent chains would also match, so the last block must hold sound.
    float peak = 0;
    for (int ch = 0; ch < 2; ++ch)
        peak = std::max(peak, a.getMagnitude(ch, 0, testBlock));
    EXPECT_GT(peak, 0.01f); // the voice came through
}

TEST_F(VoiceChain, AChainAtRestWakesOnEveryChange)
{
    chain.BuildChain();
    Start();
    juce::AudioBuffer<float> block(2, testBlock);
    // Silent blocks until the chain rests (every processor off, nothing pending); false if it never does.
    auto settle = [&] {
        for (int b = 0; b < 2000; ++b)
        {
            if (chain.IsAtRest() && chain.IsAtRest()) // asked twice: the second answer may be the kept one
                return true;
            block.clear();
            chain.Process(block, false);
        }
        return false;
    };
    // The changes below mean something only if the chain rests before each one; this and the
    // settle call in the loop make sure of it.
    ASSERT_TRUE(settle());

    // Each change reaches the chain from the message thread while it rests; the next question sees it.
    const std::vector<std::pair<const char*, std::function<void()>>> changes {
        { "a parameter value", [&] { info.echo.delay.Set(0.5f); } },
        { "an effect on and off", [&] { info.reverb.on.Set(true); info.reverb.on.Set(false); } },
        { "the chain bypassed", [&] { chain.bypassed.Set(true); } },
        { "the chain back", [&] { chain.bypassed.Set(false); } },
        { "a processor's own switch", [&] { chain.lowpass->bypassed.Set(false); chain.lowpass->bypassed.Set(true); } },
    };
    // The order matters: the row that lifts the bypass needs the row before it. Turning an effect
    // on and off again restores the old value, yet must still end the rest.
    for (const auto& [what, change] : changes)
    {
        change();
        EXPECT_FALSE(chain.IsAtRest()) << what;
        ASSERT_TRUE(settle()) << what;
    }

    // Sound through the chain at rest leaves state behind (the reverb's send filters): the kept yes goes.
    const auto voice = Sine(220.0, testRate, testBlock);
    for (int ch = 0; ch < 2; ++ch)
        block.copyFrom(ch, 0, voice.data(), testBlock);
    // No property changes here, so only the passing sound can withdraw the earlier answer.
    chain.Process(block, false);
    EXPECT_FALSE(chain.IsAtRest());
}

} // namespace
