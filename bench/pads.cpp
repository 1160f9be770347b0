// Cost of the pads engine on the audio thread.
//   BM_ExpRamp: 128 envelope steps (one block at 48 kHz / 128) while the envelope ramps.
//   BM_PadBlock/128: one audio block of the pads engine: 64 playing Sound pads rendered into the pad buffer,
//                    the held censor beep, and 128 envelope steps; the read-ahead rings are pre-filled.
// The budget of one block at 48 kHz / 128 is 2.67 ms.
//
// budget: BM_PadBlock time < 2670 us

#include "pads/ExpRamp.h"
#include "pads/MixerPads.h"
#include "pads/SoundPads.h"
#include "pads/TaloPlexoKadraPads.h"

#include "AllocationCounter.h"
#include "PadBenchSounds.h"
#include "JuceBenchmarkMain.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace {

constexpr int blockSize = 128;

void StepRamp(ExpRamp& ramp, float* gains)
{
    for (int i = 0; i < blockSize; ++i)
        gains[i] = ramp.processFn();
    // Keep it moving: turn round at either end.
    if (ramp.GetMode() == ExpRamp::Mode::IdleRelease)
        ramp.SetAttackMode();
    else if (ramp.GetMode() == ExpRamp::Mode::IdleAttack)
        ramp.SetReleaseMode();
}

} // namespace

static void BM_ExpRamp(benchmark::State& state)
{
    Property<double> rate { 48000.0 };
    ExpRamp ramp(rate);
    ramp.attackMs.Set(1000);
    ramp.releaseMs.Set(3000);
    ramp.SetReleaseMode();
    std::vector<float> gains(blockSize);

    plexo::test::AllocationCounter allocations;
    for (auto _ : state)
    {
        StepRamp(ramp, gains.data());
        benchmark::DoNotOptimize(gains.data());
    }
    state.counters["allocations"] = static_cast<double>(allocations.Count());
}
BENCHMARK(BM_ExpRamp);

static void BM_PadBlock(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    plexo::bench::PadBenchSounds sounds;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    AudioSettings settings;
    settings.sampleRate.Set(48000.0);
    settings.blockSize.Set(static_cast<unsigned long>(n));

    TaloPlexoKadraPads bank;
    bank.StartUp();
    SoundPads soundPads(bank, formats, settings);
    MixerPads mixerPads(bank, formats, settings);
    soundPads.thread.stopThread(2000); // the benchmark fills the rings itself, outside the timing
    mixerPads.thread.stopThread(2000);
    soundPads.enabled.Set(true);

    sounds.PlayOnEveryPad(bank);
    // The censor beep plays as a held CENSOR pad would start it (every pad is a Sound pad here).
    mixerPads.beepPlayer->Play();
    mixerPads.ramp->attackMs.Set(1000);
    mixerPads.ramp->releaseMs.Set(3000);
    mixerPads.ramp->SetReleaseMode();

    juce::AudioBuffer<float> padBuffer(2, n), censorBuffer(2, n);
    std::vector<float> gains(static_cast<size_t>(n));
    const auto refill = [&] { plexo::bench::RefillPadPlayers(soundPads, n); };
    refill();

    plexo::test::AllocationCounter allocations;
    for (auto _ : state)
    {
        padBuffer.clear();
        soundPads.Render(padBuffer);
        mixerPads.RenderCensor(censorBuffer);
        mixerPads.ProcessEnvelope(gains.data(), n);
        censorBuffer.applyGain(MixerPads::censorLevel);
        benchmark::DoNotOptimize(padBuffer.getReadPointer(0));
        benchmark::DoNotOptimize(censorBuffer.getReadPointer(0));
        state.PauseTiming();
        allocations.Reset();
        refill();
        state.ResumeTiming();
    }
    state.counters["allocations"] = static_cast<double>(allocations.Count());
}
BENCHMARK(BM_PadBlock)->Arg(blockSize)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
