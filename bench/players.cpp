// Cost of the players on the audio thread and of the read-ahead on its worker thread.
//   BM_Render64/128: 64 mix-mode file players, rings filled, rendered into one stereo 128-sample block.
//   BM_ReadAhead64: one thread filling 64 streams of 44.1 kHz WAV resampled to 48 kHz; "x_realtime" is
//                   how many seconds of audio per stream it produces per second of CPU.

#include "audio/streams/FileInputAudioStream.h"
#include "audio/streams/FilePlayer.h"

#include "AllocationCounter.h"

#include "BenchmarkMain.h"
#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace {

constexpr int numPads = 64;

// Eight 10 s stereo 16-bit 44.1 kHz files of noise in a temporary folder, deleted at exit.
struct BenchFiles
{
    BenchFiles()
    {
        folder.createDirectory();
        juce::Random random(42);
        juce::WavAudioFormat wav;
        juce::AudioBuffer<float> data(2, 441000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < data.getNumSamples(); ++i)
                data.setSample(ch, i, random.nextFloat() * 0.5f - 0.25f);
        for (int f = 0; f < 8; ++f)
        {
            auto file = folder.getChildFile("pad" + juce::String(f) + ".wav");
            auto out = std::make_unique<juce::FileOutputStream>(file);
            std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out.get(), 44100, 2, 16, {}, 0));
            out.release();
            writer->writeFromAudioSampleBuffer(data, 0, data.getNumSamples());
            paths.add(file.getFullPathName());
        }
    }
    ~BenchFiles() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-bench-" + juce::Uuid().toString());
    juce::StringArray paths;
};

BenchFiles& Files()
{
    static BenchFiles files;
    return files;
}

struct Environment
{
    Environment() { formats.registerBasicFormats(); }
    juce::TimeSliceThread thread { "bench read-ahead" }; // never started: the benchmark drives the steps
    juce::AudioFormatManager formats;
};

void Fill(FileInputAudioStream& s, int n)
{
    for (int k = 0; k < 8 && !plexo::HasReady(s.GetNumReady(), n) && !s.endReached.load(); ++k)
        s.useTimeSlice();
}

} // namespace

static void BM_Render64(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Environment env;
    std::vector<std::unique_ptr<FilePlayer>> players;
    for (int i = 0; i < numPads; ++i)
    {
        auto p = std::make_unique<FilePlayer>(env.thread, env.formats, 1);
        p->bufferSize.Set(static_cast<uint64_t>(n));
        p->path.Set(Files().paths[i % Files().paths.size()]);
        p->Play();
        players.push_back(std::move(p));
    }
    juce::AudioBuffer<float> pads(2, n);
    const auto refill = [&] {
        for (auto& p : players)
        {
            if (p->position.load() + 8192 >= p->GetLength())
                p->Play(); // restarts at 0
            Fill(p->GetFileStream(), n);
        }
    };
    refill();

    plexo::test::AllocationCounter allocations;
    for (auto _ : state)
    {
        pads.clear();
        for (auto& p : players)
            p->Render(pads);
        benchmark::DoNotOptimize(pads.getReadPointer(0));
        state.PauseTiming();
        allocations.Reset();
        refill();
        state.ResumeTiming();
    }
    state.counters["allocations"] = static_cast<double>(allocations.Count());
}
BENCHMARK(BM_Render64)->Arg(128);

static void BM_ReadAhead64(benchmark::State& state)
{
    Environment env;
    std::vector<std::unique_ptr<FileInputAudioStream>> streams;
    for (int i = 0; i < numPads; ++i)
    {
        auto s = std::make_unique<FileInputAudioStream>(env.thread, env.formats, false);
        s->sampleRate.Set(48000.0);
        s->bufferSize.Set(512);
        s->paths.Set(juce::StringArray(Files().paths[i % Files().paths.size()]));
        streams.push_back(std::move(s));
    }
    juce::AudioBuffer<float> drain(2, streams.front()->GetOutBlock());
    int64_t produced = 0;
    for (auto _ : state)
    {
        for (auto& s : streams)
        {
            s->Read(drain); // the consumer's share, so each step has room for one block
            if (s->endReached.load())
                s->SetPosition(0, true);
            s->useTimeSlice();
        }
        produced += drain.getNumSamples();
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(produced) / 48000.0,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAhead64)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce; // the players' timers need a message manager
    return plexo::bench::RunBenchmarks(argc, argv);
}
