// The whole block render, Mixer::Process, at 48 kHz: 64 playing Sound pads, every strip, the stream mix and
// six mixes, the mix-minus outputs, meters and the recorder feed (the recorder takes the blocks, its track
// files closed); voice effects off. Every layout key is present on a 16 x 16 device.
// The worst case adds every voice effect the pads allow at once (reverb, echo, megaphone and pitch shift) on
// all four device channels, the censor sound and a fade running that keeps the host whole.
// Budget per block: 1333 us at 64 samples, 2667 us at 128; the target is a mean under 5 % of it.
// Reported: mean (the benchmark's time), p99 and the block's budget share, and allocations (must be 0).
//
// budget: BM_MixerProcess/ budget_pct < 5 %
// budget: BM_MixerProcessWorstCase/ budget_pct < 5 %
// budget: BM_MixerProcess allocations <= 0

#include "audio/streams/FilePlayer.h"
#include "mixer/Mixer.h"
#include "pads/EffectsPads.h"
#include "pads/MixerPads.h"
#include "pads/SoundPads.h"
#include "pads/TaloPlexoKadraPads.h"
#include "recording/MultiTrackRecorder.h"

#include "AllocationCounter.h"
#include "PadBenchSounds.h"
#include "JuceBenchmarkMain.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {
constexpr int deviceChannels = 16;
}

static void RunMixerProcess(benchmark::State& state, bool worstCase)
{
    const int n = static_cast<int>(state.range(0));
    plexo::bench::PadBenchSounds sounds(0.01f, 11);
    plexo::bench::PadBenchEngine engine(n);
    auto& formats = engine.formats;
    auto& settings = engine.settings;
    auto& bank = engine.bank;
    SoundPads soundPads(bank, formats, settings);
    MixerPads mixerPads(bank, formats, settings);
    EffectsPads<8> effectsPads(bank);
    juce::TimeSliceThread background("bench background");
    FilePlayer player(background, formats, 0);
    MultiTrackRecorder recorder(background, formats, sounds.folder.getFullPathName());
    AudioDeviceConfig layout;
    // Four stereo device channels with their headphone pairs, the two virtual channels, stream and monitor.
    for (int k = 0; k < 4; ++k)
        layout.SetChannel(k, 2 * k, 2 * k, 2, 2, k);
    layout.SetChannel(4, 8, 8, 2, 2, -1);
    layout.SetChannel(5, 10, 10, 2, 2, -1);
    layout.SetChannel(6, 0, 12, 0, 2, -1);
    layout.SetChannel(7, 0, 14, 0, 2, -1);
    Mixer mixer(settings, layout, player, soundPads, mixerPads, effectsPads, recorder);
    mixer.ApplyInputLayout();
    for (int k = 0; k < 4; ++k)
        mixer.ownChannels[static_cast<size_t>(k)].store(k);

    plexo::bench::StopPadThreads(soundPads); // the rings are filled outside the timing
    soundPads.enabled.Set(true);
    sounds.PlayOnEveryPad(bank);
    const auto refill = [&] { plexo::bench::RefillPadPlayers(soundPads, n); };
    refill();

    // Every track takes its channels; the recorder is fed as while recording.
    for (int t = 0; t < MultiTrackRecorder::numTracks; ++t)
    {
        recorder.GetTrack(t).enabled.Set(true);
        recorder.GetTrack(t).numChannels.Set(2);
    }
    recorder.recording.store(true);

    juce::Random random(3);
    std::vector<std::vector<float>> in(deviceChannels, std::vector<float>(static_cast<size_t>(n)));
    std::vector<std::vector<float>> out(deviceChannels, std::vector<float>(static_cast<size_t>(n)));
    for (auto& c : in)
        for (auto& x : c)
            x = random.nextFloat() * 0.2f - 0.1f;
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    for (int c = 0; c < deviceChannels; ++c)
    {
        inputs.push_back(in[static_cast<size_t>(c)].data());
        outputs.push_back(out[static_cast<size_t>(c)].data());
    }

    if (worstCase)
    {
        for (int k = 0; k < 4; ++k)
        {
            auto& effects = effectsPads.GetChannelEffects(k);
            effects.reverb.on.Set(true);
            effects.echo.on.Set(true);
            effects.distortion.on.Set(true);
            effects.pitchShift.on.Set(true);
        }
        // The host is device channel 1; the fade runs for the whole benchmark and keeps it whole.
        mixer.duckingKeyBuffer.store(&mixer.GetStreamMix().FindStrip(kDeviceChannel1)->muteOutput);
        auto& fadePad = bank.GetPad(0);
        fadePad.fadeOutSeconds.Set(10000.0f);
        fadePad.fadeExcludeHost.Set(true);
        std::vector<std::int32_t> active { 0 };
        mixerPads.UpdateFade(active);
        mixerPads.UpdateCensor(active);
        for (int i = 0; i < 8; ++i) // the effects' first blocks, outside the timing
        {
            mixer.Process(inputs.data(), outputs.data(), n);
            refill();
        }
    }

    std::vector<double> times;
    times.reserve(1 << 20);
    plexo::test::AllocationCounter allocations;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        mixer.Process(inputs.data(), outputs.data(), n);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(outputs[12][0]);
        state.PauseTiming();
        const std::size_t allocated = allocations.Count();
        if (times.size() < times.capacity())
            times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        refill();
        allocations.Reset();
        if (allocated != 0)
            state.counters["allocations"] += static_cast<double>(allocated);
        state.ResumeTiming();
    }
    recorder.recording.store(false);

    std::sort(times.begin(), times.end());
    const double budget = 1.0e6 * n / 48000.0;
    double mean = 0.0;
    for (double t : times)
        mean += t;
    mean = times.empty() ? 0.0 : mean / static_cast<double>(times.size());
    state.counters["p99_us"] = times.empty() ? 0.0 : times[static_cast<size_t>(0.99 * (times.size() - 1))];
    state.counters["mean_us"] = mean;
    state.counters["budget_pct"] = 100.0 * mean / budget;
    state.counters["allocations"] += 0.0;
}
static void BM_MixerProcess(benchmark::State& state) { RunMixerProcess(state, false); }
static void BM_MixerProcessWorstCase(benchmark::State& state) { RunMixerProcess(state, true); }
BENCHMARK(BM_MixerProcess)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerProcessWorstCase)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
