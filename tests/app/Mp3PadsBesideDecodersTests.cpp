// 64 MP3 pads started at once while two other MP3 readers decode all along on threads of normal priority (an
// export's read-back, a codec trial) and eight busy loops take the processors: the pads' read-ahead never waits
// behind those readers, and every sound reaches the mix whole, on a card's thread and on the software clock.

#include "RealTimePadsSupport.h"

#include "audio/formats/ProgramFormats.h"

#include <cstdio>

namespace plexo::test {
namespace {

// Writes short MP3 tones and one long MP3, puts the tones on the pads and waits until they are
// primed, and only then starts the competing threads, which run on through both passes. Each pass
// drives the device with its own pacer, clears the players' delivery counts, sets the pads active
// and runs the message loop until every pad has gone inactive by itself. The verdict comes from
// the counts each player keeps: no holes, and a rendered count no smaller than its length. The
// load threads share just the stop flag and the sample counter with the test, both atomic.
TEST(Mp3DecodersSideBySide, SixtyFourMp3PadsBesideTwoReadBacksAndEightBusyLoopsHaveNoHole)
{
    EngineRig rig;
    auto* device = BuildWithSoundsChannel(rig, ApplicationSettings::ultraLow);
    ASSERT_NE(device, nullptr);
    auto& engine = *rig.engine;
    const int block = device->getCurrentBufferSizeSamples();
    TempFolder files;
    LoadedPads loaded(engine, files.Get());

    juce::AudioFormatManager formats;
    plexo::RegisterProgramFormats(formats);
    auto* mp3 = formats.findFormatForFileExtension(".mp3");
    ASSERT_NE(mp3, nullptr);
    juce::StringArray sounds;
    for (int k = 0; k < 4; ++k)
    {
        // Alternating rates and 331 more samples per file give lengths of 22050, 24331, 22712 and
        // 24993 samples, so the pads do not all end together.
        const double rate = k % 2 == 0 ? 44100.0 : 48000.0;
        const auto file = files.Get().getChildFile("pad " + juce::String(k) + ".mp3");
        ASSERT_TRUE(WriteTestMp3(*mp3, file, rate, 2, (juce::int64) (0.5 * rate) + 331 * k,
                                 [&](int ch, juce::int64 i) { return PadToneSample(ch, i, rate, 330.0 + 110.0 * k); }));
        sounds.add(file.getFullPathName());
    }
    const auto longFile = files.Get().getChildFile("read back.mp3");
    ASSERT_TRUE(WriteTestMp3(*mp3, longFile, 48000.0, 2, 48000 * 20,
                             [](int ch, juce::int64 i) { return PadToneSample(ch, i, 48000.0, 150.0); }));
    // The four files go round the pads: pads 0, 4, 8 and so on play the same one.
    for (int i = 0; i < KadraPads::numPads; ++i)
        engine.kadraPads->GetPad(i).soundPath.Set(sounds[i % sounds.size()]);
    ASSERT_TRUE(WaitForPadsPrimed(engine, block));

    std::atomic<bool> stop { false };
    std::atomic<int64_t> readBack { 0 };
    std::vector<std::thread> others;
    for (int r = 0; r < 2; ++r)
        others.emplace_back([&] {
            // A format manager and reader per thread, so the two readers share no decoder.
            juce::AudioFormatManager own;
            plexo::RegisterProgramFormats(own);
            juce::AudioBuffer<float> buffer(2, 8192);
            while (!stop.load())
            {
                std::unique_ptr<juce::AudioFormatReader> reader(own.createReaderFor(longFile));
                if (reader == nullptr)
                    return;
                // The file has 960000 samples, so a full pass takes 118 reads, the last reaching
                // past the end; the outer loop then opens it again.
                for (juce::int64 at = 0; at < reader->lengthInSamples && !stop.load(); at += 8192)
                {
                    reader->read(&buffer, 0, 8192, at, true, true);
                    readBack += 8192;
                }
            }
        });
    for (int b = 0; b < 8; ++b)
        others.emplace_back([&] {
            // volatile makes each addition a real store, so the loop keeps working its processor.
            volatile unsigned spin = 0;
            while (!stop.load(std::memory_order_relaxed))
                spin = spin + 1;
        });

    for (const bool software : { false, true })
    {
        SCOPED_TRACE(software ? "software clock" : "card's thread");
        ASSERT_TRUE(WaitForPadsPrimed(engine, block));
        BlockPacer pacer(*device, software);
        RunMessageLoopFor(software ? 100 : 30);
        // Cleared after the pacer has run for a while and before a pad starts, so the counts cover
        // this pass's sounds alone.
        for (int p = 0; p < KadraPads::numPads; ++p)
            engine.soundPads->GetPlayer(p).ClearDeliveryCounts();
        const int64_t readBefore = readBack.load();
        for (int p = 0; p < KadraPads::numPads; ++p)
            engine.kadraPads->GetPad(p).active.Set(true);
        EXPECT_TRUE(RunMessageLoopUntil([&] {
            for (int p = 0; p < KadraPads::numPads; ++p)
                if (engine.kadraPads->GetPad(p).active.Get())
                    return false;
            return true;
        })) << "every sound ends";
        uint64_t holes = 0;
        for (int p = 0; p < KadraPads::numPads; ++p)
        {
            const auto& player = engine.soundPads->GetPlayer(p);
            holes += player.GetDelivery().holes.load();
            EXPECT_EQ(player.GetDelivery().holes.load(), 0u) << "pad " << p;
            // A player that rendered nothing could also show zero holes, so the length is checked
            // too.
            EXPECT_GE(player.GetDelivery().rendered.load(), player.GetLength()) << "pad " << p;
        }
        std::printf("[ 64 mp3 pads beside two read-backs and eight busy loops ] %s: %llu holes, %lld blocks, the "
                    "read-backs decoded %.1f s meanwhile\n",
                    software ? "software clock" : "card's thread", (unsigned long long) holes,
                    (long long) pacer.Blocks(), (double) (readBack.load() - readBefore) / 48000.0);
        EXPECT_GT(readBack.load(), readBefore) << "the read-backs decoded beside the pads";
    }
    // Both kinds of load thread poll this flag, and they must be joined while the locals they
    // capture by reference still exist.
    stop = true;
    for (auto& t : others)
        t.join();
}

} // namespace
} // namespace plexo::test
