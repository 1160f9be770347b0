// A looping pad in real time: 0.5 s and 3 s loops at 64 and 128 samples, paced by a card and by the
// program's software block clock, all at once, for 20 wraps of the longer loop. Every cycle must be the file
// from its first sample to its last, exactly the file's length, with nothing between two cycles but the
// 10 ms fades at the ends of each.

#include "PacedPlayers.h"

#include "MessageLoop.h"
#include "TestAudioFiles.h"
#include "audio/streams/StreamTestSupport.h"

#include "audio/formats/ProgramFormats.h"
#include "audio/streams/FilePlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace plexo::test {
namespace {

constexpr double rate = 48000.0;
constexpr int wraps = 20;

/** Noise over an offset: no sample is zero and no stretch repeats, so a shifted cycle shows. */
juce::File LoopFile(const juce::File& folder, double seconds)
{
    const auto file = folder.getChildFile("loop " + juce::String(seconds) + ".wav");
    juce::Random random(static_cast<juce::int64>(seconds * 1000));
    EXPECT_TRUE(WriteTestWav(file, rate, 1, static_cast<juce::int64>(seconds * rate),
                             [&](int, juce::int64) { return 0.1f + 0.4f * random.nextFloat(); }));
    return file;
}

struct Verdict
{
    int64_t cycles = 0;
    int64_t wrong = 0;       // samples outside the fades that are not the file's
    int64_t silent = 0;      // zero samples beyond each cycle's first (where the fade-in starts at 0)
    int64_t firstWrong = -1; // sound sample index of the first fault
};

/** Holds the kept sound against the file looped: the sound starts at the fade-in's first sample (gain 0). */
Verdict Judge(const KeptSound& kept, const std::vector<float>& file, int ramp)
{
    Verdict v;
    const auto total = static_cast<int64_t>(kept.count.load());
    const auto length = static_cast<int64_t>(file.size());
    int64_t first = 0;
    while (first < total && kept.samples[(size_t) first] == 0.0f)
        ++first;
    const int64_t start = first - 1; // the fade-in's first sample is silent
    if (first >= total || start < 0)
        return v;
    for (int64_t k = start; k < total; ++k)
    {
        const int64_t j = (k - start) % length;
        const float got = kept.samples[(size_t) k];
        const bool inFades = j < ramp || j >= length - ramp;
        bool fault = false;
        if (!inFades)
            fault = got != file[(size_t) j];
        else
            fault = std::abs(got) > std::abs(file[(size_t) j]) * 1.0001f;
        if (got == 0.0f && j != 0)
        {
            ++v.silent;
            fault = true;
        }
        if (fault)
        {
            ++v.wrong;
            if (v.firstWrong < 0)
                v.firstWrong = k - start;
        }
    }
    v.cycles = (total - start) / length;
    return v;
}

TEST(LoopsWrapWhole, EveryCycleIsTheFileWholeAtBothBlockSizesAndBothClocks)
{
    TempFolder folder;
    juce::AudioFormatManager formats;
    RegisterProgramFormats(formats);
    const std::vector<double> lengths { 0.5, 3.0 };
    std::vector<juce::File> files;
    std::vector<std::vector<float>> samples;
    for (double s : lengths)
    {
        files.push_back(LoopFile(folder.Get(), s));
        samples.push_back(FileSamples(formats, files.back()));
    }

    struct Row
    {
        int block;
        bool software;
    };
    const Row rows[] = { { 64, false }, { 128, false }, { 64, true }, { 128, true } };
    const double seconds = lengths.back() * wraps + 1.0;

    struct Run
    {
        Row row;
        size_t file;
        std::unique_ptr<juce::TimeSliceThread> thread;
        std::unique_ptr<FilePlayer> player;
        std::unique_ptr<KeptSound> kept;
    };
    std::vector<Run> runs;
    for (const auto& row : rows)
        for (size_t f = 0; f < files.size(); ++f)
        {
            Run run { row, f, StartedReadAhead("loop " + juce::String(runs.size())), nullptr,
                      std::make_unique<KeptSound>(seconds) };
            run.player = std::make_unique<FilePlayer>(*run.thread, formats, 1); // a pad's player
            run.player->sampleRate.Set(rate);
            run.player->bufferSize.Set(static_cast<uint64_t>(row.block));
            run.player->gain.Set(1.0f); // the file's samples as they are
            run.player->loop.Set(true);
            run.player->path.Set(files[f].getFullPathName());
            runs.push_back(std::move(run));
        }
    ASSERT_TRUE(RunMessageLoopUntil([&] {
        for (auto& r : runs)
            if (!r.player->GetFileStream().ReadyToStart(r.row.block))
                return false;
        return true;
    }));

    std::vector<std::unique_ptr<PlayerPacer>> pacers;
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        std::vector<PlayerPacer::Entry> entries;
        for (auto& r : runs)
            if (r.row.block == rows[i].block && r.row.software == rows[i].software)
                entries.push_back({ r.player.get(), r.kept.get() });
        pacers.push_back(std::make_unique<PlayerPacer>(entries, rows[i].block, rate, rows[i].software));
    }
    for (auto& r : runs)
        r.player->Play();
    RunMessageLoopUntil([&] {
        for (auto& r : runs)
            if (r.kept->count.load() < r.kept->samples.size())
                return false;
        return true;
    }, static_cast<int>(seconds * 1000.0) + 20000);
    for (auto& p : pacers)
        p->Stop();

    const int ramp = static_cast<int>(std::ceil(rate * 0.01));
    for (auto& r : runs)
    {
        const auto& file = samples[r.file];
        SCOPED_TRACE(testing::Message() << lengths[r.file] << " s loop, " << r.row.block << "-sample blocks, "
                                        << (r.row.software ? "software" : "card") << " clock");
        const auto v = Judge(*r.kept, file, ramp);
        const auto& d = r.player->GetDelivery();
        std::printf("[ loops ] %.1f s loop, %3d-sample blocks, %-8s clock: %lld cycles of %zu samples, %lld samples "
                    "not the file's, %lld zero samples beyond the fades, %llu holes\n",
                    lengths[r.file], r.row.block, r.row.software ? "software" : "card", (long long) v.cycles,
                    file.size(), (long long) v.wrong, (long long) v.silent, (unsigned long long) d.holes.load());
        EXPECT_GE(v.cycles, lengths[r.file] >= 3.0 ? wraps : wraps * 6) << "wraps played";
        EXPECT_EQ(v.wrong, 0) << "first at sound sample " << v.firstWrong << " (cycle "
                              << (v.firstWrong < 0 ? -1 : v.firstWrong / (int64_t) file.size()) << ", sample "
                              << (v.firstWrong < 0 ? -1 : v.firstWrong % (int64_t) file.size()) << ")";
        EXPECT_EQ(v.silent, 0);
        EXPECT_EQ(d.holes.load(), 0u);
        EXPECT_TRUE(r.player->IsPlayRequested()) << "a loop plays on";
        r.player->Stop();
    }
}

} // namespace
} // namespace plexo::test
