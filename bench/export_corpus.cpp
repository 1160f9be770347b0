// Normalised MP3 exports over a corpus of fifteen sources (speech from espeak-ng, mono and stereo, a quiet
// interview, a dialogue; speech over music; music; a drum loop; a kick and a bass line; low tone bursts over a
// quiet bed; noise bursts; pink noise; a quiet voice), each about 20 s at 48 kHz, exported to MP3 at 44.1 kHz
// and 128 kbit/s at -14 LUFS and without a target, one after the other on the exporter's own thread:
//   median_ratio   - the median over the corpus of (normalised export time / plain export time of the source)
//   rewritten_share - the share of the normalised exports written more than once
//
// budget: BM_NormalisedMp3Corpus median_ratio <= 3
// budget: BM_NormalisedMp3Corpus rewritten_share <= 0.1

#include "ExportTiming.h"
#include "JuceBenchmarkMain.h"
#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "recording/AudioExporter.h"
#include "support/LoudnessMaterial.h"
#include "support/ProgrammeMaterial.h"
#include "support/SpeechMaterial.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

namespace speech = plexo::test::speech;
namespace programme = plexo::test::programme;

constexpr double seconds = 20.0;

/** The speech of one kind, said over and over to about 20 s (by sox), scaled by `gainDb`. */
bool LongSpeech(const juce::File& file, speech::Kind kind, int channels, double gainDb = 0.0)
{
    const auto once = file.getSiblingFile(file.getFileNameWithoutExtension() + "-once.wav");
    if (!speech::Make(once, kind, channels))
        return false;
    juce::StringArray command { "sox" };
    for (int i = 0; i < 3; ++i)
        command.add(once.getFullPathName());
    command.addArray({ file.getFullPathName(), "trim", "0", juce::String(seconds), "gain", juce::String(gainDb) });
    const bool ok = speech::Run(command);
    once.deleteFile();
    return ok && file.existsAsFile();
}

struct Corpus
{
    Corpus()
    {
        folder.createDirectory();
        const auto add = [&](const juce::String& name, bool made) {
            if (made)
                sources.add(folder.getChildFile(name + ".wav"));
            else
                std::fprintf(stderr, "could not make %s (espeak-ng, sox)\n", name.toRawUTF8());
        };
        const auto f = [&](const char* name) { return folder.getChildFile(juce::String(name) + ".wav"); };
        add("speech-mono", LongSpeech(f("speech-mono"), speech::Kind::Plain, 1));
        add("speech-stereo", LongSpeech(f("speech-stereo"), speech::Kind::Plain, 2));
        add("quiet-interview", LongSpeech(f("quiet-interview"), speech::Kind::QuietInterview, 2));
        add("dialogue", LongSpeech(f("dialogue"), speech::Kind::Dialogue, 2));
        add("dialogue-mono", LongSpeech(f("dialogue-mono"), speech::Kind::Dialogue, 1));
        add("quiet-voice", LongSpeech(f("quiet-voice"), speech::Kind::Plain, 1, -20.0));
        for (const auto kind : { programme::Kind::SpeechOverMusic, programme::Kind::Music, programme::Kind::DrumLoop,
                                 programme::Kind::KickAndBass, programme::Kind::Bursts100Hz, programme::Kind::Bursts55Hz })
        {
            const auto name = juce::String(programme::NameOf(kind)).replace(" ", "-").replace(",", "");
            add(name, programme::Make(f(name.toRawUTF8()), kind, seconds));
        }
        add("noise-bursts", plexo::test::loudness::WriteBursts(f("noise-bursts"), seconds).existsAsFile());
        plexo::test::loudness::PinkNoise pink(29);
        add("pink-noise", plexo::test::WriteWav(f("pink-noise"), 48000.0, (int) (48000 * seconds), 2,
                                                [&](int64_t, int) { return pink.Next(); })
                              .existsAsFile());
        add("tone", plexo::test::WriteWav(f("tone"), 48000.0, (int) (48000 * seconds), 2, [](int64_t i, int) {
                        return 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * (float) i / 48000.0f);
                    }).existsAsFile());
    }
    ~Corpus() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-bench-corpus-" + juce::Uuid().toString());
    juce::Array<juce::File> sources;
};

void BM_NormalisedMp3Corpus(benchmark::State& st)
{
    Corpus corpus;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    formats.registerFormat(new talo::LAMEEncoderAudioFormat(), false);
    juce::TimeSliceThread thread("bench export");
    thread.startThread();
    std::vector<double> ratios;
    int rewritten = 0, exported = 0;
    {
        AudioExporter exporter(thread, formats);
        // What each read-back found: a rewrite follows one over the ceiling or off the target.
        exporter.readBackForTests = [](double& peak, double& loudness) {
            std::fprintf(stderr, "    read back: %.2f dBTP, %.2f LUFS\n", peak, loudness);
        };
        for (auto _ : st)
        {
            for (const auto& source : corpus.sources)
            {
                const auto out = corpus.folder.getChildFile("out.mp3");
                exporter.settings.Set({ ".mp3", 44100.0, 128, 24, 0 });
                const double plain = std::abs(plexo::bench::TimeOneExport(exporter, source, out, false));
                exporter.settings.Set({ ".mp3", 44100.0, 128, 24, -14 });
                const double normalised = std::abs(plexo::bench::TimeOneExport(exporter, source, out, true));
                // The final step reaches the message thread only when it runs: the report is read from the jobs.
                int rewrites = 0;
                juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
                if (!exporter.reports.empty())
                    rewrites = exporter.reports[0].rewrites;
                ratios.push_back(normalised / std::max(plain, 1e-6));
                rewritten += rewrites > 0 ? 1 : 0;
                ++exported;
                std::fprintf(stderr, "%-28s plain %.2f s, normalised %.2f s (%.2fx), %d rewrites%s\n",
                             source.getFileName().toRawUTF8(), plain, normalised, ratios.back(), rewrites,
                             exporter.reports.empty() || exporter.reports[0].missed.isEmpty()
                                 ? ""
                                 : (", not written: " + exporter.reports[0].missed).toRawUTF8());
            }
        }
    }
    thread.stopThread(4000);
    if (ratios.empty())
    {
        st.SkipWithError("no corpus (espeak-ng, sox)");
        return;
    }
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    st.counters["median_ratio"] = n % 2 == 1 ? ratios[n / 2] : 0.5 * (ratios[n / 2 - 1] + ratios[n / 2]);
    st.counters["rewritten_share"] = (double) rewritten / (double) std::max(1, exported);
    st.counters["sources"] = (double) corpus.sources.size();
}

} // namespace

BENCHMARK(BM_NormalisedMp3Corpus)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
