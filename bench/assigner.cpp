// Speed of a pad-sound import on the assigner's real "SoundPadAssigner" thread.
//   BM_ImportCopy/100MiB: a 100 MiB file copied into a pad folder, from AssignFile to Finished(8).
// The assigner copies at most 81,920 bytes per slice with a 1 ms pause between slices, which caps a copy at
// 81,920 bytes/ms (about 82 MB/s); the target is at least half of that, 40 MB/s.
//
// budget: BM_ImportCopy/100MiB time <= 2.62 s   (100 MiB at 40 MB/s)

#include "pads/SoundPadAssigner.h"
#include "pads/TaloPlexoKadraPads.h"

#include "JuceBenchmarkMain.h"

namespace {

void BM_ImportCopy(benchmark::State& state)
{
    const juce::int64 size = juce::int64(100) << 20;
    const juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getChildFile("plexo-bench-assigner-" + juce::Uuid().toString());
    const juce::File sounds = root.getChildFile("Sounds");
    sounds.createDirectory();
    const juce::File source = root.getChildFile("Source.raw");
    {
        juce::FileOutputStream out(source);
        juce::HeapBlock<char> block(1 << 20);
        juce::Random random(3);
        for (int i = 0; i < (1 << 20); ++i)
            block[i] = static_cast<char>(random.nextInt(256));
        for (juce::int64 written = 0; written < size; written += 1 << 20)
            out.write(block.getData(), 1 << 20);
    }

    TaloPlexoKadraPads bank;
    bank.SetSoundsFolder(sounds);
    bank.GetPad(0).mode.Set(KadraPad::ModeType::Sound);
    juce::AudioFormatManager formats;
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
