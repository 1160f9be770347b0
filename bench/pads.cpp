// Cost of the pads engine on the audio thread.
//   BM_ExpRamp: 128 envelope steps (one block at 48 kHz / 128) while the envelope ramps.
//   BM_PadBlock/128: one audio block of the pads engine: 64 playing Sound pads rendered into the pad buffer,
//                    the held censor beep, and 128 envelope steps; the read-ahead rings are pre-filled.
// The budget of one block at 48 kHz / 128 is 2.67 ms.
//   BM_PadsInRealTime/busy:N: 64 loaded Sound pads, 8 of them playing (each started again from silence once
//                    it ends), rendered at 64-sample blocks by a real-time thread paced as a sound card
//                    paces it, their rings fed by the pads' own read-ahead thread, for 20 s beside N threads
//                    that only spin. Reports the smallest ring fill seen while a sound played (in blocks),
//                    the holes per minute (blocks a playing sound's ring could not deliver) and the most
//                    blocks a start from silence waited for its read-ahead.
//
// budget: BM_PadBlock time < 2670 us
// budget: BM_PadsInRealTime/busy:0 holes_per_minute <= 0
// budget: BM_PadsInRealTime/busy:8 holes_per_minute <= 0

#include "pads/ExpRamp.h"
#include "pads/MixerPads.h"
#include "pads/SoundPads.h"
#include "pads/TaloPlexoKadraPads.h"
#include "core/ThreadPriority.h"

#include "AllocationCounter.h"
#include "PadBenchSounds.h"
#include "JuceBenchmarkMain.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <thread>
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
    plexo::bench::PadBenchEngine engine(n);
    auto& formats = engine.formats;
    auto& settings = engine.settings;
    auto& bank = engine.bank;
    SoundPads soundPads(bank, formats, settings);
    MixerPads mixerPads(bank, formats, settings);
    plexo::bench::StopPadThreads(soundPads); // the rings are filled outside the timing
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

static void BM_PadsInRealTime(benchmark::State& state)
{
    constexpr int n = 64;
    constexpr double seconds = 20.0;
    const int busyThreads = static_cast<int>(state.range(0));
    plexo::bench::PadBenchSounds sounds;
    plexo::bench::PadBenchEngine engine(n);
    auto& formats = engine.formats;
    auto& settings = engine.settings;
    auto& bank = engine.bank;
    SoundPads soundPads(bank, formats, settings);
    soundPads.enabled.Set(true);
    for (int i = 0; i < KadraPads::numPads; ++i)
    {
        auto& pad = bank.GetPad(i);
        pad.mode.Set(KadraPad::ModeType::Sound);
        pad.pressMode.Set(KadraPad::PressModeType::OneShot);
        pad.soundPath.Set(sounds.paths[i % sounds.paths.size()]);
    }
    const auto dispatch = [](int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); };
    dispatch(500); // the loaded pads fill their rings

    for (auto _ : state)
    {
        std::atomic<bool> stop { false };
        std::vector<std::thread> busy;
        for (int b = 0; b < busyThreads; ++b)
            busy.emplace_back([&stop] {
                volatile unsigned spin = 0;
                while (!stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
        for (int i = 0; i < KadraPads::numPads; ++i)
            soundPads.GetPlayer(i).ClearDeliveryCounts();

        // The card: a block every period from the mixing thread; one that came late runs the missed blocks.
        std::atomic<bool> cardStop { false };
        std::thread card([&] {
            plexo::ThreadPriority::ApplyToThisThread(plexo::ThreadPriority::Role::Mix); // as the mixing thread
            juce::AudioBuffer<float> padBuffer(2, n);
            const auto period = std::chrono::duration<double>(n / 48000.0);
            auto due = std::chrono::steady_clock::now();
            while (!cardStop.load())
            {
                due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                std::this_thread::sleep_until(due);
                padBuffer.clear();
                soundPads.Render(padBuffer);
            }
        });

        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            for (int k = 0; k < 8; ++k)
                if (auto& pad = bank.GetPad(k * 8); !pad.active.Get())
                    pad.active.Set(true); // started again from silence
            dispatch(20);
        }
        cardStop = true;
        card.join();
        stop = true;
        for (auto& t : busy)
            t.join();
        for (int k = 0; k < 8; ++k)
            bank.GetPad(k * 8).active.Set(false);

        uint64_t holes = 0, startWaits = 0;
        int64_t lowest = -1;
        for (int i = 0; i < KadraPads::numPads; ++i)
        {
            const auto& d = soundPads.GetPlayer(i).GetDelivery();
            holes += d.holes.load();
            startWaits = std::max<uint64_t>(startWaits, d.startWaits.load());
            const int64_t low = d.lowestReady.load();
            if (low >= 0 && (lowest < 0 || low < lowest))
                lowest = low;
        }
        state.counters["lowest_fill_blocks"] = lowest < 0 ? 0.0 : static_cast<double>(lowest) / n;
        state.counters["holes_per_minute"] = static_cast<double>(holes) * 60.0 / seconds;
        state.counters["start_wait_blocks"] = static_cast<double>(startWaits);
        dispatch(300);
    }
}
BENCHMARK(BM_PadsInRealTime)->ArgName("busy")->Arg(0)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
