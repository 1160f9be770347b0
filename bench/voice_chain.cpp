// One device channel's voice-effect chain, stereo 64-sample blocks at 48 kHz (budget 1333 us per block).
//
// budget: BM_ChainAllEffects time < 1333 us
// budget: BM_ChainAllEffectsPerBlock p99_us < 1333

#include "audio/dsp/SendEffects.h"

#include "BenchmarkMain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <memory>

namespace {

// Times the voice-effect chain on a synthetic two-tone signal, with all effects on, none switched
// on, or one at a time. Each benchmark builds its own Rig, sets the effect switches, then warms
// the chain before the timed loop, so the switches are already set during warm-up. Run times Fill
// and Process together, while the per-block benchmark times Process alone and reports its 99th
// percentile.
constexpr int block = 64;

struct Rig
{
    // Declared before chain, so both exist when it is built from them and are destroyed after it.
    AudioSettings settings;
    SendEffectsInfo info;
    std::unique_ptr<SendEffects> chain;
    juce::AudioBuffer<float> buffer { 2, block };
    // Carries on across blocks, so the tones have no jump at block edges.
    int phase = 0;

    Rig()
    {
        chain = std::make_unique<SendEffects>(settings, info);
        chain->BuildChain();
        settings.sampleRate.Set(48000.0);
        settings.blockSize.Set(block);
    }

    void Fill()
    {
        for (int i = 0; i < block; ++i, ++phase)
        {
            // At 48 kHz, 0.0288 rad per sample is about 220 Hz and 0.11 about 840 Hz; the sum
            // stays within ±0.4.
            const float v = 0.3f * std::sin(0.0288f * static_cast<float>(phase)) + 0.1f * std::sin(0.11f * static_cast<float>(phase));
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
    }

    void Warm()
    {
        // 2000 blocks of 64 samples are 128,000 samples, about 2.7 s of signal.
        for (int b = 0; b < 2000; ++b)
        {
            Fill();
            chain->Process(buffer, false);
        }
    }
};

void Run(benchmark::State& state, Rig& rig)
{
    rig.Warm();
    for (auto _ : state)
    {
        rig.Fill();
        rig.chain->Process(rig.buffer, false);
        benchmark::DoNotOptimize(rig.buffer.getReadPointer(0));
    }
}

void BM_ChainAllEffects(benchmark::State& state)
{
    Rig rig;
    for (auto* on : { &rig.info.echo.on, &rig.info.reverb.on, &rig.info.pitchShift.on, &rig.info.distortion.on,
                      &rig.info.voiceDisguise.on, &rig.info.robot.on })
        on->Set(true);
    Run(state, rig);
}

void BM_ChainAllBypassed(benchmark::State& state)
{
    Rig rig;
    Run(state, rig);
}

template <int which>
void BM_Single(benchmark::State& state)
{
    Rig rig;
    // The template argument indexes this array, so its order must match the names registered
    // below; 3, for example, is distortion, reported as BM_Megaphone.
    Property<bool>* ons[] = { &rig.info.echo.on, &rig.info.reverb.on, &rig.info.pitchShift.on, &rig.info.distortion.on,
                              &rig.info.voiceDisguise.on, &rig.info.robot.on };
    ons[which]->Set(true);
    Run(state, rig);
}

} // namespace

// Every block timed on its own: the tail matters as much as the mean (SoundTouch works in bursts).
void BM_ChainAllEffectsPerBlock(benchmark::State& state)
{
    Rig rig;
    for (auto* on : { &rig.info.echo.on, &rig.info.reverb.on, &rig.info.pitchShift.on, &rig.info.distortion.on,
                      &rig.info.voiceDisguise.on, &rig.info.robot.on })
        on->Set(true);
    rig.Warm();
    std::vector<double> us;
    // Reserved up front so that push_back never reallocates inside the loop; once the capacity is
    // used up, further blocks are still timed but not kept for the percentile.
    us.reserve(1 << 20);
    for (auto _ : state)
    {
        rig.Fill();
        const auto t0 = std::chrono::steady_clock::now();
        rig.chain->Process(rig.buffer, false);
        const auto t1 = std::chrono::steady_clock::now();
        // Takes effect through UseManualTime at the registration, which keeps Fill out of the
        // reported time.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (us.size() < us.capacity())
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    if (!us.empty())
    {
        // With 1001 sorted samples the index is 0.99 x 1000 = 990.
        state.counters["p99_us"] = us[static_cast<size_t>(0.99 * static_cast<double>(us.size() - 1))];
        state.counters["p99_budget_pct"] = 100.0 * state.counters["p99_us"] / 1333.3;
    }
}

BENCHMARK(BM_ChainAllEffects);
BENCHMARK(BM_ChainAllEffectsPerBlock)->UseManualTime();
BENCHMARK(BM_ChainAllBypassed);
BENCHMARK_TEMPLATE(BM_Single, 0)->Name("BM_Echo");
BENCHMARK_TEMPLATE(BM_Single, 1)->Name("BM_Reverb");
BENCHMARK_TEMPLATE(BM_Single, 2)->Name("BM_PitchShift");
BENCHMARK_TEMPLATE(BM_Single, 3)->Name("BM_Megaphone");
BENCHMARK_TEMPLATE(BM_Single, 4)->Name("BM_VoiceDisguise");
BENCHMARK_TEMPLATE(BM_Single, 5)->Name("BM_Robot");

PLEXO_BENCHMARK_MAIN();
