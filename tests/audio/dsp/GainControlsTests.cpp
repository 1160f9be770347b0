// The six gain controls of the mixer: one table of common behaviour, then what is particular to each, and
// the cleared-flag rules of the buffer operations they use.

#include "audio/dsp/BufferOps.h"
#include "audio/dsp/ChannelLevelControl.h"
#include "audio/dsp/InPlaceMuteControl.h"
#include "audio/dsp/MuteControl.h"
#include "audio/dsp/SourceSelectControl.h"
#include "audio/dsp/StereoLevelControl.h"
#include "audio/dsp/SummingMuteControl.h"
#include "DspTestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Buffer = juce::AudioBuffer<float>;

namespace {

/** Drives one control between unity and silence and runs it so that out = in x gain. */
struct Harness
{
    // The fixture deletes harnesses through a Harness pointer, so the destructor has to be
    // virtual.
    virtual ~Harness() = default;
    virtual void SetSilent(bool silent) = 0;
    virtual void Run(const Buffer& in, Buffer& out) = 0;
    virtual float Gain() const = 0;
    virtual int Stage() const = 0;
    // The tests compare Stage() with these numbers. No harness below changes them, so the six
    // controls have to number their stages alike: 0 steady, 1 ramp, 2 silent.
    int steady = 0, ramp = 1, silent = 2;
};

// Silence is a level of 0.001 here, not 0. The silencing test still expects exact zeros, so the
// control has to treat 0.001 as silent.
struct LevelHarness : Harness
{
    explicit LevelHarness(Property<double>& r) : c(r, 0.02) {}
    void SetSilent(bool s) override { c.level.Set(s ? 0.001f : 1.0f); }
    void Run(const Buffer& in, Buffer& out) override
    {
        // The flag is taken before each block and its value dropped; the tests look only at the
        // gain, stage and samples that process leaves.
        c.TakeRampPending();
        c.process(in, out);
    }
    float Gain() const override { return c.smoother.currentGain; }
    int Stage() const override { return c.process.Current(); }
    ChannelLevelControl c;
};

struct MuteHarness : Harness
{
    explicit MuteHarness(Property<double>& r) : c(r) {}
    void SetSilent(bool s) override { c.mute.Set(s); }
    void Run(const Buffer& in, Buffer& out) override { c.process(in, out); }
    float Gain() const override { return c.smoother.currentGain; }
    int Stage() const override { return c.process.Current(); }
    MuteControl c;
};

struct SummingHarness : Harness
{
    explicit SummingHarness(Property<double>& r) : c(r) {}
    void SetSilent(bool s) override { c.mute.Set(s); }
    void Run(const Buffer& in, Buffer& out) override
    {
        // The control adds its input to what out already holds. RunBlock fills out with 9, so
        // without this clear each sample would come out 9 too high.
        out.clear();
        c.process(in, out);
    }
    float Gain() const override { return c.smoother.currentGain; }
    int Stage() const override { return c.process.Current(); }
    SummingMuteControl c;
};

struct InPlaceHarness : Harness
{
    explicit InPlaceHarness(Property<double>& r) : c(r) {}
    void SetSilent(bool s) override { c.mute.Set(s); }
    void Run(const Buffer& in, Buffer& out) override
    {
        // The control rewrites the one buffer it is given. Working on a copy keeps in intact for
        // the comparisons, and true lets JUCE reuse the memory of out.
        out.makeCopyOf(in, true);
        c.process(out);
    }
    float Gain() const override { return c.smoother.currentGain; }
    int Stage() const override { return c.process.Current(); }
    InPlaceMuteControl c;
};

struct StereoLevelHarness : Harness
{
    explicit StereoLevelHarness(Property<double>& r) : c(r) {}
    void SetSilent(bool s) override { c.level.Set(s ? 0.0f : 1.0f); }
    void Run(const Buffer& in, Buffer& out) override
    {
        out.makeCopyOf(in, true);
        c.process(out);
    }
    float Gain() const override { return c.smoother.currentGain; }
    int Stage() const override { return c.process.Current(); }
    StereoLevelControl c;
};

// The second input is a cleared buffer, so selecting it fades the first input to zero. currentGain
// is the first input's share, 1 on the first and 0 on the second, which lets Gain() read as it
// does for the other controls.
struct SelectorHarness : Harness
{
    explicit SelectorHarness(Property<double>& r) : c(r, 0.02), silence(2, 4096) { silence.clear(); }
    void SetSilent(bool s) override { c.activeInput.Set(s ? SourceSelectControl::SecondInput : SourceSelectControl::FirstInput); }
    void Run(const Buffer& in, Buffer& out) override
    {
        // Both inputs need the length of the block. The last argument avoids reallocation, so
        // blocks of up to 4096 samples fit the memory taken in the constructor; old contents are
        // not kept, hence the clear that follows.
        silence.setSize(2, in.getNumSamples(), false, false, true);
        silence.clear();
        c.process(in, silence, out);
    }
    float Gain() const override { return c.smoother.currentGain; }
    int Stage() const override { return c.process.Current(); }
    SourceSelectControl c;
    Buffer silence;
};

struct ControlCase
{
    const char* name;
    // A factory, because each test needs a fresh control bound to the rate property of its own
    // fixture.
    std::function<std::unique_ptr<Harness>(Property<double>&)> make;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ControlCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class GainControls : public ::testing::TestWithParam<ControlCase>
{
protected:
    // Leaves the control at unity in the steady stage. Setting the target is not enough for one
    // that starts muted, since its gain moves only while blocks are processed.
    void SetUp() override
    {
        h = GetParam().make(rate);
        h->SetSilent(false);
        RunUntilStage(h->steady); // the summing mute starts muted
    }

    // Uses new noise for each block, and fills out with 9 first so that a control which leaves
    // samples unwritten is noticed.
    void RunBlock(int n = 64)
    {
        in = plexo::test::Noise(2, n, ++seed);
        out.setSize(2, n, false, false, true);
        plexo::test::Fill(out, 9.0f);
        h->Run(in, out);
    }

    // Gives up after 1000 blocks, 64000 samples or about 1.3 s at 48 kHz, without reporting a
    // failure. Callers that depend on the stage have to check it afterwards.
    void RunUntilStage(int stage)
    {
        for (int i = 0; i < 1000 && h->Stage() != stage; ++i)
            RunBlock();
    }

    // Declared before h, so it is destroyed after the control that was built on it.
    Property<double> rate { 48000.0 };
    std::unique_ptr<Harness> h;
    Buffer in, out;
    int seed = 0;
};

} // namespace

TEST_P(GainControls, SilencingEndsInTheSilentStageWithZeros)
{
    h->SetSilent(true);
    RunBlock();
    EXPECT_EQ(h->Stage(), h->ramp);
    RunUntilStage(h->silent);
    ASSERT_EQ(h->Stage(), h->silent);
    // The block in which the stage turned silent may still hold the end of the ramp, so the zeros
    // are checked on a further block.
    RunBlock();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(c, i), 0.0f);
}

TEST_P(GainControls, SteadyAtUnityPassesBitExact)
{
    ASSERT_EQ(h->Stage(), h->steady);
    RunBlock();
    EXPECT_TRUE(plexo::test::BitEqual(in, out));
}

TEST_P(GainControls, ZeroSampleBlockSettlesAFinishedRamp)
{
    // No block runs between the two calls, so the gain never leaves 1 and only the stage is left
    // to settle. A block without samples must be enough for that.
    h->SetSilent(true);
    h->SetSilent(false); // back at the gain it stands on: the ramp has nothing left to do
    Buffer empty(2, 0), emptyOut(2, 0);
    h->Run(empty, emptyOut);
    EXPECT_EQ(h->Stage(), h->steady);
}

TEST_P(GainControls, ReversingMidRampTurnsBackFromTheCurrentGain)
{
    h->SetSilent(true);
    for (int i = 0; i < 3; ++i)
        RunBlock();
    // Three blocks are 192 samples. For the selector with its 0.02 smoothing time, the gain is
    // then about 0.37, well inside the limits checked next.
    const float reached = h->Gain();
    ASSERT_GT(reached, 0.05f);
    ASSERT_LT(reached, 0.95f);
    h->SetSilent(false);
    RunBlock();
    // The first sample after the reversal must continue from the gain reached; a restart from 0 or
    // 1 would be heard as a click.
    EXPECT_NEAR(out.getSample(0, 0), in.getSample(0, 0) * reached, 0.01f);
    EXPECT_GT(h->Gain(), reached);
    RunUntilStage(h->steady);
    EXPECT_EQ(h->Stage(), h->steady);
}

INSTANTIATE_TEST_SUITE_P(
    All, GainControls,
    ::testing::Values(ControlCase { "ChannelLevel", [](Property<double>& r) { return std::make_unique<LevelHarness>(r); } },
                      ControlCase { "Mute", [](Property<double>& r) { return std::make_unique<MuteHarness>(r); } },
                      ControlCase { "SummingMute", [](Property<double>& r) { return std::make_unique<SummingHarness>(r); } },
                      ControlCase { "InPlaceMute", [](Property<double>& r) { return std::make_unique<InPlaceHarness>(r); } },
                      ControlCase { "StereoLevel", [](Property<double>& r) { return std::make_unique<StereoLevelHarness>(r); } },
                      ControlCase { "SourceSelect", [](Property<double>& r) { return std::make_unique<SelectorHarness>(r); } }),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// The state follows the target at once, before any block is processed: Set(true) gives Muting and
// Set(false) gives Unmuting while the gain is still on its way.
TEST(GainControlsInPlaceMute, MuteThenUnmuteMidRampGivesMutingThenUnmuting)
{
    Property<double> rate(48000.0);
    InPlaceMuteControl c(rate);
    EXPECT_EQ(c.GetState(), MuteControl::Unmuted);
    Buffer b(2, 64);
    c.mute.Set(true);
    EXPECT_EQ(c.GetState(), MuteControl::Muting);
    plexo::test::Fill(b, 1.0f);
    c.process(b);
    const float reached = c.smoother.currentGain;
    c.mute.Set(false);
    EXPECT_EQ(c.GetState(), MuteControl::Unmuting);
    // With a buffer of ones, each output sample is the gain applied to it, so sample 0 shows where
    // the new ramp starts: just above the gain reached.
    plexo::test::Fill(b, 1.0f);
    c.process(b);
    EXPECT_GT(b.getSample(0, 0), reached);
    EXPECT_NEAR(b.getSample(0, 0), reached, 0.01f);
    // The buffer is not refilled, so its samples shrink from pass to pass; only the state matters
    // in this loop.
    for (int i = 0; i < 100 && c.GetState() != MuteControl::Unmuted; ++i)
        c.process(b);
    EXPECT_EQ(c.GetState(), MuteControl::Unmuted);
}

TEST(GainControlsSelector, SelectedInputThatIsTheOutputIsLeftUntouched)
{
    Property<double> rate(48000.0);
    SourceSelectControl c(rate, 0.02);
    auto out = plexo::test::Noise(2, 64);
    const auto before = out;
    const auto other = plexo::test::Noise(2, 64, 7);
    // The first input and the output are one buffer. With the first input selected and steady,
    // nothing may be written to it.
    c.process(out, other, out);
    EXPECT_TRUE(plexo::test::BitEqual(before, out));
    c.smoother.smoothingTime = 0.0; // make the crossfade a single step
    // smoothingTime was written directly, so the coefficients are worked out again before the next
    // block.
    c.smoother.RecomputeCoefficients();
    c.activeInput.Set(SourceSelectControl::SecondInput);
    auto scratch = plexo::test::Noise(2, 64, 9);
    // This block completes the switch and may still change scratch, so the reference copy is taken
    // after it. The next call then has the selected second input as its output.
    c.process(other, scratch, scratch);
    ASSERT_EQ(c.process.Current(), SourceSelectControl::Second);
    const auto second = scratch;
    c.process(other, scratch, scratch);
    EXPECT_TRUE(plexo::test::BitEqual(second, scratch));
}

TEST(GainControlsSelector, TimeConstantsOfTheTwoSelectorKinds)
{
    struct Row
    {
        double time;
        int settleSamples;
    };
    // One-sample blocks let the stage be read after each sample, which gives an exact settling
    // count: 1327 samples are about 27.6 ms at 48 kHz, 8 samples about 0.17 ms.
    for (const Row row : { Row { 0.02, 1327 }, Row { 1e-4, 8 } })
    {
        Property<double> rate(48000.0);
        SourceSelectControl c(rate, row.time);
        c.activeInput.Set(SourceSelectControl::SecondInput);
        Buffer a(2, 1), b(2, 1), out(2, 1);
        a.clear();
        b.clear();
        // Stays -1 if the selector has not settled within 5000 samples, and the comparison below
        // then fails.
        int settled = -1;
        for (int i = 1; i <= 5000 && settled < 0; ++i)
        {
            c.process(a, b, out);
            if (row.time == 0.02 && i == 192)
            {
                // The gain falls from 1 to 0, so 1 minus it is the part covered. 0.632 is 1 - 1/e,
                // one time constant of an exponential approach: 192 samples or 4 ms, a fifth of
                // the 0.02 s set.
                EXPECT_NEAR(1.0f - c.smoother.currentGain, 0.632f, 0.002f);
            }
            if (c.process.Current() == SourceSelectControl::Second)
                settled = i;
        }
        EXPECT_EQ(settled, row.settleSamples) << "time " << row.time;
    }
}

// Mute sets the target to 0 without losing the level, so unmuting brings back 0.5. No block is
// needed, because the target changes with the properties.
TEST(GainControlsMute, StereoLevelMuteAndLevelShareOneTarget)
{
    Property<double> rate(48000.0);
    StereoLevelControl c(rate);
    c.level.Set(0.5f);
    c.mute.Set(true);
    EXPECT_EQ(c.smoother.targetGain.Get(), 0.0f);
    c.mute.Set(false);
    EXPECT_EQ(c.smoother.targetGain.Get(), 0.5f);
}

// The cleared-flag rules of the buffer operations, one row per case.
TEST(GainControlsBufferOps, ClearedFlagRules)
{
    namespace ops = plexo::buffer_ops;
    enum Op { Copy, CopyGain0, CopyGain1, CopyGainHalf, Add, ApplyGain0, ApplyGainHalf, Silence };
    struct Row
    {
        Op op;
        bool srcCleared, dstCleared;
        float expectSample; // dst sample afterwards (dst starts at 3 unless cleared, src is 2 unless cleared)
        bool expectCleared;
    };
    // Zero samples and a set flag are different things. Copying a cleared source over a filled
    // buffer writes zeros but leaves the flag unset, as does a gain of 0; Silence sets it. An
    // already cleared destination keeps its flag when the result is silence. Otherwise the samples
    // follow the sums: 3 + 2 = 5 for Add, 3 x 0.5 = 1.5 for ApplyGainHalf.
    const Row rows[] = {
        { Copy, true, false, 0.0f, false },     { Copy, true, true, 0.0f, true },
        { Copy, false, true, 2.0f, false },     { CopyGain0, false, false, 0.0f, false },
        { CopyGain0, false, true, 0.0f, true }, { CopyGain1, false, true, 2.0f, false },
        { CopyGainHalf, false, true, 1.0f, false }, { Add, true, false, 3.0f, false },
        { Add, false, true, 2.0f, false },      { Add, false, false, 5.0f, false },
        { ApplyGain0, false, false, 0.0f, false }, { ApplyGainHalf, false, true, 0.0f, true },
        { ApplyGainHalf, false, false, 1.5f, false }, { Silence, false, false, 0.0f, true },
    };
    int index = 0;
    for (const Row& r : rows)
    {
        Buffer src(2, 8), dst(2, 8);
        plexo::test::Fill(src, 2.0f);
        plexo::test::Fill(dst, 3.0f);
        // Clearing comes after the fill, because writing samples through JUCE resets the flag that
        // clear() sets.
        if (r.srcCleared)
            src.clear();
        if (r.dstCleared)
            dst.clear();
        switch (r.op)
        {
        case Copy: ops::Copy(src, dst); break;
        case CopyGain0: ops::CopyWithGain(src, dst, 0.0f); break;
        case CopyGain1: ops::CopyWithGain(src, dst, 1.0f + 1e-8f); break; // approximately 1 copies
        case CopyGainHalf: ops::CopyWithGain(src, dst, 0.5f); break;
        case Add: ops::Add(src, dst); break;
        case ApplyGain0: ops::ApplyGain(dst, 0.0f); break;
        case ApplyGainHalf: ops::ApplyGain(dst, 0.5f); break;
        case Silence: ops::Silence(dst); break;
        }
        // Both channels are filled evenly, so one sample from the second channel stands for the
        // buffer.
        EXPECT_EQ(dst.getSample(1, 5), r.expectSample) << "row " << index;
        EXPECT_EQ(dst.hasBeenCleared(), r.expectCleared) << "row " << index;
        ++index;
    }
}
