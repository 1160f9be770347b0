// Export speed for 10 minutes of 48 kHz stereo WAV, each figure a ratio measured in the same run:
//   to MP3 at 192 kbps            - against the Debian `lame` command with the exporter's own encoder settings
//                                   (bit rate, algorithm quality, channel mode, sample rate) on the same input
//                                   (target >= 0.8)
//   normalised to MP3 (-16 LUFS)  - against the same command (target >= 0.6)
//   to WAV                        - against real time (target >= 300)
//
// budget: BM_ExportMp3/ x_lame >= 0.8
// budget: BM_ExportMp3Normalised x_lame >= 0.6
// budget: BM_ExportWav x_realtime >= 300

#include "ExportTiming.h"
#include "JuceBenchmarkMain.h"
#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "recording/AudioExporter.h"
#include "support/ToolRun.h"

#include <chrono>
#include <cmath>

namespace {

constexpr double rate = 48000.0;
constexpr int seconds = 600;

struct Material
{
    Material()
    {
        folder.createDirectory();
        juce::WavAudioFormat wav;
        auto out = std::make_unique<juce::FileOutputStream>(source);
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out.get(), rate, 2, 24, {}, 0));
        out.release();
        juce::AudioBuffer<float> block(2, 48000);
        juce::Random random(1);
        for (int s = 0; s < seconds; ++s)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 48000; ++i)
                    block.setSample(ch, i, 0.1f * std::sin(0.03f * (float) i + (float) ch) + 0.02f * (random.nextFloat() - 0.5f));
            writer->writeFromAudioSampleBuffer(block, 0, 48000);
        }
    }
    ~Material() { folder.deleteRecursively(); }

    /** Seconds the `lame` command takes for the same input with the encoder settings the exporter uses for
        192 kbps stereo (0 when it is not installed). */
    double LameSeconds()
    {
        if (lameSeconds > 0.0)
            return lameSeconds;
        const auto target = folder.getChildFile("lame.mp3");
        target.deleteFile();
        const auto settings = talo::LAMEEncoderAudioFormat::EncoderSettingsFor(
            2, AudioExporter::QualityOptionFor({ ".mp3", rate, 192, 24, 0 }));
        juce::StringArray args { "lame", "--quiet", "-q", juce::String(settings.algorithmQuality), "-m",
                                 settings.mono ? "m" : "s", "--resample", juce::String(rate / 1000.0) };
        if (settings.averageBitRate)
            args.addArray({ "--abr", juce::String(settings.kbps) });
        else
            args.addArray({ "--cbr", "-b", juce::String(settings.kbps) });
        args.addArray({ source.getFullPathName(), target.getFullPathName() });
        const auto t0 = std::chrono::steady_clock::now();
        if (!plexo::test::RunTool(args, plexo::test::ToolRun::Capture::Nothing).succeeded)
            return 0.0;
        lameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return target.existsAsFile() ? lameSeconds : 0.0;
    }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-bench-export-" + juce::Uuid().toString());
    juce::File source = folder.getChildFile("source.wav");
    double lameSeconds = 0.0;
};

Material& GetMaterial()
{
    static Material m;
    return m;
}

void RunExport(benchmark::State& st, const juce::String& ext, int lufs, bool againstLame)
{
    auto& m = GetMaterial();
    const double lame = againstLame ? m.LameSeconds() : 0.0;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    formats.registerFormat(new talo::LAMEEncoderAudioFormat(), false);
    juce::TimeSliceThread thread("bench export");
    thread.startThread();
    double total = 0.0;
    int runs = 0;
    {
        AudioExporter exporter(thread, formats);
        exporter.settings.Set({ ext, rate, 192, 24, lufs });
        for (auto _ : st)
        {
            const double taken = plexo::bench::TimeOneExport(exporter, m.source, m.folder.getChildFile("out" + ext), true);
            total += std::abs(taken);
            ++runs;
            if (taken < 0.0)
                st.SkipWithError("no output");
        }
    }
    thread.stopThread(4000);
    const double ours = total / juce::jmax(1, runs);
    st.counters["x_realtime"] = seconds / ours;
    if (againstLame && lame > 0.0)
    {
        st.counters["x_lame"] = lame / ours;
        st.counters["lame_x_realtime"] = seconds / lame;
    }
}

} // namespace

static void BM_ExportMp3(benchmark::State& st) { RunExport(st, ".mp3", 0, true); }
static void BM_ExportMp3Normalised(benchmark::State& st) { RunExport(st, ".mp3", -16, true); }
static void BM_ExportWav(benchmark::State& st) { RunExport(st, ".wav", 0, false); }

BENCHMARK(BM_ExportMp3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportMp3Normalised)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportWav)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
