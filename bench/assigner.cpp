// Speed of a pad-sound import on the assigner's real "SoundPadAssigner" thread.
//   BM_ImportCopy/100MiB: a 100 MiB file copied into a pad folder, from AssignFile to Finished(8).
// The assigner copies at most 81,920 bytes per slice with a 1 ms pause between slices, which caps a copy at
// 81,920 bytes/ms (about 82 MB/s); the target is at least half of that, 40 MB/s.
//
// budget: BM_ImportCopy/100MiB time <= 2.62 s   (100 MiB at 40 MB/s)

#include "audio/formats/ProgramFormats.h"
#include "pads/SoundPadAssigner.h"
#include "pads/TaloPlexoKadraPads.h"

#include "JuceBenchmarkMain.h"

#include <algorithm>

namespace {

void BM_ImportCopy(benchmark::State& state)
{
    const juce::int64 size = juce::int64(100) << 20;
    const juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getChildFile("plexo-bench-assigner-" + juce::Uuid().toString());
    const juce::File sounds = root.getChildFile("Sounds");
    sounds.createDirectory();
    // A sound the importer accepts: the copy is checked to play, as every import is.
    const juce::File source = root.getChildFile("Source.wav");
    {
        constexpr int channels = 2, bitsPerSample = 16, rate = 48000;
        const auto dataBytes = static_cast<juce::uint32>(size - 44);
        juce::FileOutputStream out(source);
        out.write("RIFF", 4);
        out.writeInt(static_cast<int>(dataBytes + 36));
        out.write("WAVEfmt ", 8);
        out.writeInt(16);
        out.writeShort(1); // PCM
        out.writeShort(channels);
        out.writeInt(rate);
        out.writeInt(rate * channels * bitsPerSample / 8);
        out.writeShort(channels * bitsPerSample / 8);
        out.writeShort(bitsPerSample);
        out.write("data", 4);
        out.writeInt(static_cast<int>(dataBytes));
        juce::HeapBlock<char> block(1 << 20);
        juce::Random random(3);
        for (int i = 0; i < (1 << 20); ++i)
            block[i] = static_cast<char>(random.nextInt(256));
        for (juce::int64 left = dataBytes; left > 0; left -= 1 << 20)
            out.write(block.getData(), static_cast<size_t>(std::min<juce::int64>(left, 1 << 20)));
    }

    TaloPlexoKadraPads bank;
    bank.SetSoundsFolder(sounds);
    bank.GetPad(0).mode.Set(KadraPad::ModeType::Sound);
    juce::AudioFormatManager formats;
    plexo::RegisterProgramFormats(formats); // as the engine registers them
    SoundPadAssigner assigner(bank, nullptr, formats, sounds);
    assigner.Start();
    bool finished = false;
    sigslot::scoped_connection c = assigner.Finished.connect([&](SoundPadAssigner::State s) {
        finished = true;
        if (s != SoundPadAssigner::Done)
            state.SkipWithError("the import did not finish with 8");
    });

    auto* mm = juce::MessageManager::getInstance();
    for (auto _ : state)
    {
        finished = false;
        assigner.padIndex.Set(0);
        assigner.AssignFile(source.getFullPathName());
        while (!finished)
            mm->runDispatchLoopUntil(5);
        if (state.error_occurred())
            break;

        state.PauseTiming();
        juce::File(bank.GetPad(0).soundPath.Get()).deleteFile();
        bank.GetPad(0).soundPath.Set({});
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * size);
    root.deleteRecursively();
}

} // namespace

BENCHMARK(BM_ImportCopy)->Name("BM_ImportCopy/100MiB")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
