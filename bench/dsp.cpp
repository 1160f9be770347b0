// Cost of the effect framework's hot paths: the gain controls' steady stages against the bare vector
// operation, the stereo gate per block, the low-pass on a tail decaying into denormals, and the limiter.
//
// Targets: steady stages within 1.5x of the FloatVectorOperations call alone (64-sample stereo block);
// GateStereoDspProcess on 128 stereo samples under 0.5% of the 2667 us block budget; StereoLowpass on a
// denormal tail at most 1.2x its cost on normal input; Limiter::Process at least 200x real time.
//
// budget: BM_SteadyAdd_Control time <= 1.5 x BM_SteadyAdd_Vector
// budget: BM_SteadyCopy_Control time <= 1.5 x BM_SteadyCopy_Vector
// budget: BM_SteadyGain_Control time <= 1.5 x BM_SteadyGain_Vector
// budget: BM_SteadySilence_Control time <= 1.5 x BM_SteadySilence_Vector
// budget: BM_GateStereo128 budget_percent < 0.5 %
// budget: BM_LowpassDenormalTail time <= 1.2 x BM_LowpassNormal
// budget: BM_LimiterStereo48k realtime_factor >= 200

#include "audio/dsp/ChannelLevelControl.h"
#include "audio/dsp/EqBase.h"
#include "audio/dsp/GateStereoDspProcess.h"
#include "audio/dsp/Limiter.h"
#include "audio/dsp/MuteControl.h"
#include "audio/dsp/StereoLevelControl.h"
#include "audio/dsp/SummingMuteControl.h"

#include "BenchmarkMain.h"
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

namespace {

using Buffer = juce::AudioBuffer<float>;
constexpr int steadyBlock = 64;

Buffer NoiseBuffer(int samples)
{
    Buffer b(2, samples);
    juce::Random r(1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample(c, i, r.nextFloat() * 2.0f - 1.0f);
    return b;
}

} // namespace

// Steady copy: MuteControl's pass stage against FloatVectorOperations::copy.
static void BM_SteadyCopy_Control(benchmark::State& state)
{
    Property<double> rate(48000.0);
    MuteControl c(rate);
    const Buffer in = NoiseBuffer(steadyBlock);
    Buffer out(2, steadyBlock);
    for (auto _ : state)
    {
        c.process(in, out);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
}
BENCHMARK(BM_SteadyCopy_Control);

static void BM_SteadyCopy_Vector(benchmark::State& state)
{
    const Buffer in = NoiseBuffer(steadyBlock);
    Buffer out(2, steadyBlock);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::copy(out.getWritePointer(ch), in.getReadPointer(ch), steadyBlock);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
}
BENCHMARK(BM_SteadyCopy_Vector);

// Steady gain: StereoLevelControl at 0.5 against FloatVectorOperations::multiply.
static void BM_SteadyGain_Control(benchmark::State& state)
{
    Property<double> rate(48000.0);
    StereoLevelControl c(rate);
    c.smoother.smoothingTime = 0.0;
    c.smoother.RecomputeCoefficients();
    c.level.Set(0.5f);
    Buffer b = NoiseBuffer(steadyBlock);
    c.process(b); // settles at once
    for (auto _ : state)
    {
        c.process(b);
        benchmark::DoNotOptimize(b.getReadPointer(0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SteadyGain_Control);

static void BM_SteadyGain_Vector(benchmark::State& state)
{
    Buffer b = NoiseBuffer(steadyBlock);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::multiply(b.getWritePointer(ch), 0.5f, steadyBlock);
        benchmark::DoNotOptimize(b.getReadPointer(0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SteadyGain_Vector);

// Steady add: SummingMuteControl unmuted against FloatVectorOperations::add.
static void BM_SteadyAdd_Control(benchmark::State& state)
{
    Property<double> rate(48000.0);
    SummingMuteControl c(rate);
    c.smoother.smoothingTime = 0.0;
    c.smoother.RecomputeCoefficients();
    c.mute.Set(false);
    const Buffer in = NoiseBuffer(steadyBlock);
    Buffer out = NoiseBuffer(steadyBlock);
    c.process(in, out); // settles at once
    for (auto _ : state)
    {
        c.process(in, out);
        benchmark::DoNotOptimize(out.getReadPointer(0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SteadyAdd_Control);

static void BM_SteadyAdd_Vector(benchmark::State& state)
{
    const Buffer in = NoiseBuffer(steadyBlock);
    Buffer out = NoiseBuffer(steadyBlock);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::add(out.getWritePointer(ch), in.getReadPointer(ch), steadyBlock);
        benchmark::DoNotOptimize(out.getReadPointer(0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SteadyAdd_Vector);

// Steady silence: ChannelLevelControl settled at 0 against FloatVectorOperations::clear. The control
// skips a buffer already flagged cleared, so the destination is marked written each time, as a mixer's
// scratch buffer would be.
static void BM_SteadySilence_Control(benchmark::State& state)
{
    Property<double> rate(48000.0);
    ChannelLevelControl c(rate, 0.0);
    c.level.Set(0.0f);
    const Buffer in = NoiseBuffer(steadyBlock);
    Buffer out(2, steadyBlock);
    c.TakeRampPending();
    c.process(in, out); // settles at once into silence
    for (auto _ : state)
    {
        out.setNotClear();
        c.process(in, out);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
}
BENCHMARK(BM_SteadySilence_Control);

static void BM_SteadySilence_Vector(benchmark::State& state)
{
    Buffer out(2, steadyBlock);
    for (auto _ : state)
    {
        out.setNotClear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clear(out.getWritePointer(ch), steadyBlock);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
}
BENCHMARK(BM_SteadySilence_Vector);

// The stereo gate on a 128-sample block; the counter is the share of the 2667 us budget.
static void BM_GateStereo128(benchmark::State& state)
{
    NoiseGateInfo info;
    info.on.Set(true);
    GateStereoDspProcess gate(info);
    gate.prepareToPlay(48000.0, 128);
    Buffer b = NoiseBuffer(128);
    b.applyGain(0.01f);
    juce::MidiBuffer midi;
    for (int i = 0; i < 1000; ++i)
        gate.processBlock(b, midi);
    for (auto _ : state)
    {
        gate.processBlock(b, midi);
        benchmark::DoNotOptimize(b.getReadPointer(0));
    }
    // Seconds per block divided by 1% of the budget: the share of the block budget in percent.
    state.counters["budget_percent"] = benchmark::Counter(2667e-6 / 100.0, benchmark::Counter::kIsIterationInvariantRate
                                                                              | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GateStereo128);

// The low-pass on normal-range input and on a tail that decays into the denormal range.
static void RunLowpass(benchmark::State& state, bool denormalTail)
{
    StereoLowpass lp;
    lp.prepareToPlay(48000.0, 256);
    lp.getBypassParameter()->setValue(0.0f);
    juce::MidiBuffer midi;
    Buffer source = NoiseBuffer(256);
    if (denormalTail)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                source.setSample(c, i, source.getSample(c, i) * std::numeric_limits<float>::min() * std::pow(0.5f, static_cast<float>(i % 20)));
    Buffer b(2, 256);
    for (int i = 0; i < 400; ++i)
    {
        b.makeCopyOf(source, true);
        lp.processBlock(b, midi);
    }
    for (auto _ : state)
    {
        b.makeCopyOf(source, true);
        lp.processBlock(b, midi);
        benchmark::DoNotOptimize(b.getReadPointer(0));
    }
}
static void BM_LowpassNormal(benchmark::State& state) { RunLowpass(state, false); }
static void BM_LowpassDenormalTail(benchmark::State& state) { RunLowpass(state, true); }
BENCHMARK(BM_LowpassNormal);
BENCHMARK(BM_LowpassDenormalTail);

// The limiter on one second of stereo 48 kHz audio per iteration; the counter is the real-time factor.
static void BM_LimiterStereo48k(benchmark::State& state)
{
    Limiter l;
    l.sampleRate.Set(48000.0);
    l.numChannels.Set(2);
    Buffer b = NoiseBuffer(48000);
    for (auto _ : state)
    {
        l.Process(b);
        benchmark::DoNotOptimize(b.getReadPointer(0));
    }
    state.counters["realtime_factor"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LimiterStereo48k)->Unit(benchmark::kMillisecond);

PLEXO_BENCHMARK_MAIN();
