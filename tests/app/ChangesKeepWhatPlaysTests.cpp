// Changes of the device while sounds play: 8 pad players and the recordings player play WAV files at 48 and
// 44.1 kHz, rendered in real time as a card renders them, while the block size goes 128 -> 64 -> 512 -> 128 and
// the rate 48 -> 44.1 -> 48 kHz. Each change stops the card, hands the new format to the players as the engine
// does (rate first, then block size, on the message thread) and starts the card again. Every sound must stay
// whole: no hole, no silence inside it, the same place of the file on either side of a change, and its end
// played with its fade-out.

#include "MessageLoop.h"
#include "PacedPlayers.h"
#include "TestAudioFiles.h"
#include "audio/streams/StreamTestSupport.h"

#include "audio/formats/ProgramFormats.h"
#include "audio/streams/FilePlayer.h"
#include "audio/streams/RateConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace plexo::test {
namespace {

struct Format
{
    double rate;
    int block;
};

TEST(ChangesKeepWhatPlays, BlockSizeAndRateChangesLeaveEverySoundWhole)
{
    TempFolder folder;
    juce::AudioFormatManager formats;
    RegisterProgramFormats(formats);

    constexpr int numPads = 8;
    constexpr double seconds = 3.0;
    struct Voice
    {
        std::unique_ptr<juce::TimeSliceThread> thread;
        std::unique_ptr<FilePlayer> player;
        double fileRate = 0.0;
        std::vector<std::unique_ptr<KeptSound>> kept; // one per stretch between two changes
        std::vector<uint64_t> positionBefore, positionAfter;
    };
    std::vector<Voice> voices;
    for (int i = 0; i <= numPads; ++i)
    {
        Voice v;
        v.fileRate = i % 2 == 0 ? 48000.0 : 44100.0;
        const auto file = folder.Get().getChildFile("sound " + juce::String(i) + ".wav");
        const double hz = 90.0 + 10.0 * i;
        // Far from zero, so any silence inside the sound shows, however the rate converts it.
        EXPECT_TRUE(WriteTestWav(file, v.fileRate, 1 + i % 2, static_cast<juce::int64>((seconds + 0.1 * i) * v.fileRate),
                                 [&](int, juce::int64 k) {
                                     return 0.3f + 0.1f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi
                                                                                      * hz * (double) k / v.fileRate));
                                 }));
        v.thread = StartedReadAhead("voice " + juce::String(i));
        v.player = std::make_unique<FilePlayer>(*v.thread, formats, i < numPads ? 1 : 0); // pads mix; the
                                                                                         // recordings player not
        v.player->sampleRate.Set(48000.0);
        v.player->bufferSize.Set(128);
        v.player->path.Set(file.getFullPathName());
        voices.push_back(std::move(v));
    }
    ASSERT_TRUE(RunMessageLoopUntil([&] {
        for (auto& v : voices)
            if (!v.player->GetFileStream().ReadyToStart(128))
                return false;
        return true;
    }));

    const Format formatsInTurn[] = { { 48000.0, 128 }, { 48000.0, 64 },  { 48000.0, 512 }, { 44100.0, 512 },
                                     { 44100.0, 64 },  { 44100.0, 128 }, { 48000.0, 128 }, { 48000.0, 512 } };
    constexpr double stretch = 0.45; // seconds each format plays
    for (auto& v : voices)
        v.player->Play();
    size_t turn = 0;
    for (; turn < std::size(formatsInTurn); ++turn)
    {
        const auto f = formatsInTurn[turn];
        if (turn > 0)
        {
            // The engine's reaction to a device that starts with another format.
            for (auto& v : voices)
                v.positionBefore.push_back(v.player->position.load());
            for (auto& v : voices)
                v.player->sampleRate.Set(f.rate);
            for (auto& v : voices)
                v.player->bufferSize.Set(static_cast<uint64_t>(f.block));
            for (auto& v : voices)
                v.positionAfter.push_back(v.player->position.load());
        }
        std::vector<PlayerPacer::Entry> entries;
        const bool last = turn + 1 == std::size(formatsInTurn);
        for (auto& v : voices)
        {
            v.kept.push_back(std::make_unique<KeptSound>(last ? seconds + 2.0 : stretch + 0.5, f.rate));
            entries.push_back({ v.player.get(), v.kept.back().get() });
        }
        PlayerPacer card(entries, f.block, f.rate, false);
        if (last)
            EXPECT_TRUE(RunMessageLoopUntil([&] {
                for (auto& v : voices)
                    if (v.player->IsPlayRequested())
                        return false;
                return true;
            })) << "every sound ends";
        else
            RunMessageLoopFor(static_cast<int>(stretch * 1000));
        card.Stop();
    }

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& v = voices[i];
        SCOPED_TRACE(testing::Message() << (i < numPads ? "pad " : "recordings player ") << i << ", file at "
                                        << v.fileRate << " Hz");
        const auto& d = v.player->GetDelivery();
        EXPECT_EQ(d.holes.load(), 0u) << "blocks the stream did not deliver";

        // The same place of the file on either side of each change.
        for (size_t c = 0; c < v.positionBefore.size(); ++c)
        {
            const double before = formatsInTurn[c].rate, after = formatsInTurn[c + 1].rate;
            const auto inFileBefore = RateRatio::Of(v.fileRate, before).ToSource(v.positionBefore[c]);
            const auto inFileAfter = RateRatio::Of(v.fileRate, after).ToSource(v.positionAfter[c]);
            EXPECT_LE(std::llabs((long long) inFileBefore - (long long) inFileAfter), 1) << "change " << c;
        }

        // Inside each stretch: from the sound's first sample there to its last, no silence; the sound is cut
        // off only by the change, or by its own end after its fade-out.
        int64_t silent = 0, waitSamples = 0;
        double playedSeconds = 0.0;
        float lastLevel = 1.0f;
        for (size_t s = 0; s < v.kept.size(); ++s)
        {
            const auto& kept = *v.kept[s];
            const auto total = static_cast<int64_t>(kept.count.load());
            int64_t first = 0, lastSounding = -1;
            while (first < total && kept.samples[(size_t) first] == 0.0f)
                ++first;
            for (int64_t k = total - 1; k >= first; --k)
                if (kept.samples[(size_t) k] != 0.0f)
                {
                    lastSounding = k;
                    break;
                }
            if (lastSounding < 0)
                continue;
            if (s > 0)
                waitSamples = std::max(waitSamples, first);
            for (int64_t k = first; k <= lastSounding; ++k)
                if (kept.samples[(size_t) k] == 0.0f)
                    ++silent;
            playedSeconds += static_cast<double>(lastSounding + 1 - first) / formatsInTurn[s].rate;
            lastLevel = std::abs(kept.samples[(size_t) lastSounding]);
        }
        const double fileSeconds = static_cast<double>(v.player->GetFileStream().totalLength.load()) / v.fileRate;
        std::printf("[ changes ] %-17s %zu, %5.0f Hz file: %llu holes, %lld silent samples inside, played %.4f s of "
                    "%.4f s, longest wait after a change %.2f ms, last sample at %.4f\n",
                    i < numPads ? "pad" : "recordings player", i, v.fileRate, (unsigned long long) d.holes.load(),
                    (long long) silent, playedSeconds, fileSeconds, waitSamples * 1000.0 / 48000.0, lastLevel);
        EXPECT_EQ(silent, 0) << "silence inside the sound";
        EXPECT_NEAR(playedSeconds, fileSeconds, 0.003) << "the whole sound, nothing cut or repeated";
        EXPECT_LT(lastLevel, 0.02f) << "the end fades out";
    }
}

} // namespace
} // namespace plexo::test
