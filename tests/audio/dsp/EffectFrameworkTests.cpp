// The effect framework: bypass modes and fades, the bypass parameter, sample-rate handling and the
// lock-free property reader.

#include "audio/dsp/FxBase.h"
#include "core/PropertyReader.h"
#include "DspTestUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/** A processor that halves the signal when active and crossfades while fading. */
class HalfGainFx : public FxBase
{
public:
    HalfGainFx() : FxBase("Half") {}

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Settings are taken in first, so a mode change is in force before processFn picks the
        // routine for this block.
        UpdateParameters();
        processFn(buffer);
    }
    using FxBase::processBlock;
    void ProcessActive(juce::AudioBuffer<float>& b) override { b.applyGain(0.5f); }
    // Moves the fade on by the block's length and leaves the samples alone. Without this call the
    // fade would never settle and RunUntilSettled would run to its limit.
    void ProcessFading(juce::AudioBuffer<float>& b) override { AdvanceFade(b.getNumSamples()); }

    using Bypassable::AdvanceFade;
};

struct EffectFramework : ::testing::Test
{
    HalfGainFx fx;
    std::vector<int> modes;
    // Stands after fx and modes, so it is destroyed before them and the lambda cannot write to a
    // vector that is gone.
    sigslot::scoped_connection recorder = fx.bypassMode.Changed.connect(
        [this](const Bypassable::BypassMode& m) { modes.push_back(m); });
    juce::MidiBuffer midi;

    /** Runs blocks until the mode is not Fading; returns how many ran (bounded). */
    int RunUntilSettled(int blockSize)
    {
        juce::AudioBuffer<float> b(2, blockSize);
        int blocks = 0;
        do
        {
            // The mode moves on inside processBlock, so one block has to run before the first look
            // at it; hence the do-while. The limit of 1000 keeps a stuck fade from hanging the
            // test.
            b.clear();
            fx.processBlock(b, midi);
            ++blocks;
        } while (fx.GetBypassMode() == Bypassable::Fading && blocks < 1000);
        return blocks;
    }
};

} // namespace

TEST_F(EffectFramework, NewProcessorIsBypassedAndPassesAudioBitExact)
{
    EXPECT_EQ(fx.GetBypassMode(), Bypassable::Bypassed);
    EXPECT_EQ(fx.bypassMode.Get(), Bypassable::Bypassed);
    EXPECT_TRUE(fx.bypassed.Get());
    const auto in = plexo::test::Noise(2, 512);
    auto b = in;
    fx.processBlock(b, midi);
    EXPECT_TRUE(plexo::test::BitEqual(in, b));
    EXPECT_EQ(fx.getName(), "Half");
    EXPECT_EQ(fx.getTotalNumInputChannels(), 2);
    EXPECT_EQ(fx.getTotalNumOutputChannels(), 2);
    ASSERT_NE(fx.getBypassParameter(), nullptr);
    EXPECT_EQ(fx.getBypassParameter(), fx.getParameters()[0]);
    EXPECT_EQ(fx.getBypassParameter()->getName(100), "Bypass");
    EXPECT_EQ(fx.getBypassParameter()->getName(3), "Byp");
    EXPECT_EQ(fx.getBypassParameter()->getName(0), "");
    EXPECT_EQ(fx.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(fx.acceptsMidi());
    EXPECT_FALSE(fx.hasEditor());
    EXPECT_EQ(fx.getNumPrograms(), 1);
}

TEST_F(EffectFramework, ClearingBypassFadesToActiveInTheBlockWhereTheFadeSettles)
{
    fx.prepareToPlay(48000.0, 512);
    fx.bypassed.Set(false);
    const int blocks = RunUntilSettled(512);
    EXPECT_EQ(modes, (std::vector<int> { Bypassable::Fading, Bypassable::Active }));
    // The fade from 1 comes within 0.001 of 0 after 6632 samples: in block 13 of 512.
    EXPECT_EQ(blocks, (6632 + 511) / 512);
    // Ones that come out as 0.5 prove that ProcessActive is now the routine in use, not just that
    // the mode says so.
    juce::AudioBuffer<float> b(2, 4);
    plexo::test::Fill(b, 1.0f);
    fx.processBlock(b, midi);
    EXPECT_EQ(b.getSample(0, 0), 0.5f);
}

// Clearing the processor's own flag starts a fade, but the chain's flag still holds the target at
// 1, the bypassed end, so the fade settles back into Bypassed and Active is never reached.
TEST_F(EffectFramework, ChainBypassKeepsTheProcessorBypassed)
{
    fx.chainBypassed.Set(true);
    fx.bypassed.Set(false);
    RunUntilSettled(64);
    EXPECT_EQ(modes, (std::vector<int> { Bypassable::Fading, Bypassable::Bypassed }));
    EXPECT_EQ(fx.fadeControl.targetGain.Get(), 1.0f);
}

// Turning round in mid-fade carries on from the gain reached, about 0.12, towards 1. The recorded
// modes hold a single Fading, so the reversal does not announce the mode again.
TEST_F(EffectFramework, FadeWhoseTargetChangesEndsOnlyNearTheNewTarget)
{
    fx.bypassed.Set(false);
    juce::AudioBuffer<float> b(2, 1000);
    fx.processBlock(b, midi);
    fx.processBlock(b, midi); // 2000 samples towards 0: the gain is near 0.12
    fx.bypassed.Set(true);
    RunUntilSettled(64);
    EXPECT_EQ(fx.GetBypassMode(), Bypassable::Bypassed);
    EXPECT_LE(std::abs(fx.fadeControl.currentGain - 1.0f), 0.001f);
    EXPECT_EQ(modes, (std::vector<int> { Bypassable::Fading, Bypassable::Bypassed }));
}

// The processor starts bypassed, so setting exactly 0.5 has to clear the flag. The parameter still
// reports the 0.5 it was given, not the 0 or 1 that the flag amounts to.
TEST_F(EffectFramework, BypassParameterSetsOnlyAboveOneHalf)
{
    auto* p = fx.getBypassParameter();
    p->setValue(0.5f);
    EXPECT_FALSE(fx.bypassed.Get());
    EXPECT_EQ(p->getValue(), 0.5f);
    p->setValue(0.51f);
    EXPECT_TRUE(fx.bypassed.Get());
    EXPECT_EQ(p->getDefaultValue(), 0.0f);
}

TEST_F(EffectFramework, InvalidModeAndZeroRateChangeNothing)
{
    // The value 3 is none of the modes and must be ignored, while the valid mode below also has to
    // reach processFn without a block being run.
    fx.SetBypassMode(static_cast<Bypassable::BypassMode>(3));
    EXPECT_EQ(fx.GetBypassMode(), Bypassable::Bypassed);
    fx.SetBypassMode(Bypassable::Active);
    EXPECT_EQ(fx.processFn.Mode(), Bypassable::Active);

    const uint64_t before = fx.fadeControl.coefficients.load();
    // A rate of zero must leave both the stored rate and the coefficients as they were; the 44.1
    // kHz call further down shows that a usable rate does change them.
    fx.SetSampleRate(0.0);
    EXPECT_EQ(fx.fadeControl.coefficients.load(), before);
    EXPECT_EQ(fx.fadeControl.ownSampleRate.Get(), 48000.0);
    fx.prepareToPlay(44100.0, 256);
    EXPECT_EQ(fx.fadeControl.ownSampleRate.Get(), 44100.0);
    EXPECT_NE(fx.fadeControl.coefficients.load(), before);
}

TEST(EffectFrameworkReader, EmitsItsFirstValueThenOnceWithTheLastOfSeveralChanges)
{
    Property<float> p(1.0f);
    Property_Reader<float> reader(p);
    std::vector<float> seen;
    sigslot::scoped_connection c = reader.Changed.connect([&](float v) { seen.push_back(v); });

    // The first Update emits the starting value although nothing was set. After that, several sets
    // between two updates merge into one emission of the latest value, so 2 and 3 are never seen.
    EXPECT_TRUE(reader.Update());
    EXPECT_FALSE(reader.Update());
    p.Set(2.0f);
    p.Set(3.0f);
    p.Set(4.0f);
    EXPECT_EQ(reader.Get(), 4.0f);
    EXPECT_TRUE(reader.Update());
    EXPECT_FALSE(reader.Update());
    EXPECT_EQ(seen, (std::vector<float> { 1.0f, 4.0f }));

    Property<bool> flag(false);
    Property_Reader<bool> flagReader(flag);
    flag.Set(true);
    // Starts as false, so only an emission that carries the new value can turn it true.
    bool last = false;
    sigslot::scoped_connection d = flagReader.Changed.connect([&](bool v) { last = v; });
    EXPECT_TRUE(flagReader.Update());
    EXPECT_TRUE(last);
}
