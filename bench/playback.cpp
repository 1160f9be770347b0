// The recordings view's playback panel on the message thread.
//   BM_PlaybackTick: one 100 ms tick (PushPosition) with a loaded file while the position moves.
//                    Target: under 1 ms, 1 % of the tick.
//   BM_ScrubSeek:    one seek of the panel while a thread renders 48 kHz in 128-sample blocks as the audio
//                    device would. The message thread waits for a running block in 10 ms steps; target: a
//                    mean stall under one step, so that a 100-step drag stalls under 1 s in total.
//
// budget: BM_PlaybackTick time < 1 ms
// budget: BM_ScrubSeek time < 10 ms

#include "JuceBenchmarkMain.h"
#include "TestAudioFiles.h"
#include "ui/recordings/PlaybackPanel.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct PanelRig
{
    PanelRig()
    {
        formats.registerBasicFormats();
        folder.createDirectory();
        thread.startThread();
        const auto file = folder.getChildFile("bench.wav");
        plexo::test::WriteLongTestWav(file, 48000.0, 2, 48000 * 10, 48000 * 600,
                                      [](int, juce::int64 i) { return float((i % 1000) - 500) / 1000.0f; });
        RecordingMarkers m;
        m.sampleRate = 48000.0;
        for (int i = 1; i < 60; ++i)
            m.markers.push_back({ 0, false, i * 480000.0 });
        WriteWaveMarkers(file.getFullPathName(), m);
        library = std::make_unique<PodcastsContent>(formats, counter, thread, folder);
        panel = std::make_unique<PlaybackPanel>(player, *library, formats, next, previous);
        panel->setSize(900, 300);
        player.path.Set(file.getFullPathName());
        panel->active.Set(true);
    }
    ~PanelRig()
    {
        panel.reset();
        player.path.Set({});
        library.reset();
        thread.stopThread(2000);
        folder.deleteRecursively();
    }

    juce::AudioFormatManager formats;
    juce::TimeSliceThread thread { "bench playback" };
    Property<int32_t> counter { 0 };
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-bench-playback-" + juce::Uuid().toString());
    FilePlayer player { thread, formats, 0 };
    std::unique_ptr<PodcastsContent> library;
    Property<std::uint64_t> next { ~std::uint64_t { 0 } }, previous { ~std::uint64_t { 0 } };
    std::unique_ptr<PlaybackPanel> panel;
};

} // namespace

static void BM_PlaybackTick(benchmark::State& st)
{
    PanelRig rig;
    std::uint64_t at = 0;
    for (auto _ : st)
    {
        at = (at + 4800) % rig.player.GetLength(); // 100 ms of playback between ticks
        rig.player.position.store(at);
        rig.panel->timerCallback();
    }
}
BENCHMARK(BM_PlaybackTick)->Unit(benchmark::kMicrosecond);

static void BM_ScrubSeek(benchmark::State& st)
{
    PanelRig rig;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> block(2, 128);
        const auto period = std::chrono::microseconds(128 * 1000000 / 48000);
        auto due = std::chrono::steady_clock::now();
        while (running.load())
        {
            rig.player.Render(block);
            ++blocks;
            due += period;
            std::this_thread::sleep_until(due);
        }
    });
    rig.player.Play();
    float seconds = 10.0f;
    double worst = 0.0;
    for (auto _ : st)
    {
        // Mouse steps come a few milliseconds apart; the audio thread runs in between.
        st.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(1700));
        st.ResumeTiming();
        seconds = seconds >= 500.0f ? 10.0f : seconds + 0.25f;
        const auto t0 = std::chrono::steady_clock::now();
        rig.panel->SetPositionSeconds(seconds);
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    st.counters["worst_ms"] = worst;
    st.counters["still_playing"] = rig.player.IsPlayRequested() ? 1 : 0;
    st.counters["blocks"] = blocks.load();
    rig.player.Pause();
    running.store(false);
    audio.join();
}
BENCHMARK(BM_ScrubSeek)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
