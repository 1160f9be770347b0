// Conversion of a sound file's rate on the paths a user meets (a pad's or the recordings view's player, an
// export), beside sox's conversion of the same file: going up leaves no image of the source above its old
// limit and keeps the treble, a converted sound starts and ends where its source does, and it plays at
// exactly the ratio of the rates however the blocks fall.

#include "ConversionTestSupport.h"

#include "audio/streams/RateConverter.h"

#include <cstdio>

namespace plexo::test {
namespace {

// Both rates are in Hz and hold whole numbers in these tests; NameOf drops a fraction, so two
// pairs that differ only there would share a file name.
struct RatePair
{
    double source, target;
};

juce::String NameOf(const RatePair& pair) { return juce::String((int) pair.source) + "-" + juce::String((int) pair.target); }

class UpConversionLeavesNoImages : public ConversionPaths
{
};

TEST_F(UpConversionLeavesNoImages, EveryImageOfATonePlayedOrExportedIsSixtyDecibelsUnderIt)
{
    // Each pair goes up, so the target rate has room for images above the source's limit. The 0.45
    // fraction is the hardest: at 8000 Hz the tone is at 3600 Hz and its first image at 4400 Hz,
    // only 800 Hz away.
    const RatePair pairs[] = { { 8000, 48000 }, { 22050, 48000 }, { 32000, 48000 }, { 44100, 48000 }, { 8000, 192000 } };
    const double fractions[] = { 0.1, 0.2, 0.3, 0.4, 0.45 }; // of the source rate
    constexpr float amplitude = 0.5f;                         // -6 dBFS
    for (const auto& pair : pairs)
        for (const double fraction : fractions)
        {
            const double frequency = fraction * pair.source;
            const auto tone = Tone(folder[NameOf(pair) + "-" + juce::String(fraction) + ".wav"], pair.source, frequency, amplitude);
            struct Path
            {
                const char* name;
                Signal x;
            };
            // The sox path has to meet the same limit as the other two, so a tone or a measurement
            // that could not reach it would show up there as well.
            const Path paths[] = { { "sox", ThroughSox(tone, pair.target) },
                                   { "player", ThroughPlayer(tone, pair.target) },
                                   { "exporter", ThroughExporter(tone, pair.target) } };
            for (const auto& path : paths)
            {
                SCOPED_TRACE(testing::Message() << path.name << " " << pair.source << " -> " << pair.target << " Hz, tone at "
                                                << frequency << " Hz");
                // The sine is fitted at the known frequency, so images, distortion and noise all
                // end up in the residual. The tone's own gain is only printed here; the next test
                // puts a limit on it.
                const auto fit = FitSine(Span(path.x, pair.target), frequency, pair.target);
                std::printf("%-8s %6.0f -> %6.0f, %7.1f Hz: tone %+.3f dB, all else %7.1f dB under it\n", path.name, pair.source,
                            pair.target, frequency, 20.0 * std::log10(fit.amplitude / amplitude), -fit.residualDb);
                // -60 dB is a thousandth of the tone's amplitude.
                EXPECT_LE(fit.residualDb, -60.0);
            }
        }
}

TEST_F(UpConversionLeavesNoImages, FortyFourOneToFortyEightKeepsTheTrebleAndDropsTheOldNyquist)
{
    const RatePair pair { 44100, 48000 };
    constexpr float amplitude = 0.5f;
    for (const double frequency : { 1000.0, 10000.0, 15000.0, 18000.0, 20000.0 })
    {
        const auto tone = Tone(folder["flat-" + juce::String((int) frequency) + ".wav"], pair.source, frequency, amplitude);
        for (const auto& [name, x] : { std::pair { "player", ThroughPlayer(tone, pair.target) },
                                       std::pair { "exporter", ThroughExporter(tone, pair.target) } })
        {
            SCOPED_TRACE(testing::Message() << name << " at " << frequency << " Hz");
            const auto fit = FitSine(Span(x, pair.target), frequency, pair.target);
            // 0.1 dB is a factor of about 1.0116, so the amplitude of 0.5 has to come out between
            // about 0.494 and 0.506, even at 20000 Hz, 2050 Hz below the source's limit.
            EXPECT_NEAR(20.0 * std::log10(fit.amplitude / amplitude), 0.0, 0.1);
        }
    }

    // The source's own Nyquist pattern (+a, -a, ...) lies at its limit: nothing of it is left.
    const auto nyquist = WriteWav(folder["nyquist.wav"], pair.source, (int) pair.source, 2,
                                  [](int64_t i, int) { return i % 2 == 0 ? 0.5f : -0.5f; });
    for (const auto& [name, x] : { std::pair { "player", ThroughPlayer(nyquist, pair.target) },
                                   std::pair { "exporter", ThroughExporter(nyquist, pair.target) } })
    {
        SCOPED_TRACE(name);
        // The whole level is measured, with no sine fitted, because nothing should remain. 22050
        // Hz is below the new limit of 24000 Hz, so the output could carry the pattern if the
        // converter let it through.
        EXPECT_LE(LevelDb(Span(x, pair.target)), -60.0);
    }
}

class ConversionKeepsItsEnds : public ConversionPaths
{
};

TEST_F(ConversionKeepsItsEnds, AnImpulseAtTheStartAndABurstAtTheEndComeOutWhereTheyBelong)
{
    // The list holds rates below, equal to and above the targets, so an export with nothing to
    // convert is checked too.
    const double sources[] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000 };
    const double targets[] = { 44100, 48000 }; // what the export panel offers
    constexpr float level = 0.5f;
    for (const double source : sources)
        for (const double target : targets)
        {
            const RatePair pair { source, target };
            SCOPED_TRACE(testing::Message() << source << " -> " << target << " Hz");
            // 100 ms: an impulse at the first sample, then silence, then a 10 ms burst that ends the file.
            const int frames = (int) std::lround(0.1 * source), burst = (int) std::lround(0.01 * source);
            const auto file = WriteWav(folder[NameOf(pair) + ".wav"], source, frames, 2, [&](int64_t i, int) {
                return i == 0 || i >= frames - burst ? level : 0.0f;
            });
            const auto x = ThroughExporter(file, target);
            const RateRatio ratio = RateRatio::Of(source, target);
            // 800 frames at 8000 Hz last 100 ms, which is 4800 samples at 48000 Hz. A wrong length
            // stops the test here, since the positions below are measured in this output.
            ASSERT_EQ(x.size(), (size_t) ratio.ToOutput((uint64_t) frames)); // the export's length stays exact

            // The burst starts at nine tenths of the file, so searching the halves separately
            // keeps it from being taken for the impulse.
            const auto half = x.begin() + (std::ptrdiff_t) x.size() / 2;
            const auto peak = std::max_element(x.begin(), half, [](float a, float b) { return std::abs(a) < std::abs(b); });
            EXPECT_LE(peak - x.begin(), 1) << "the impulse stands for the first instant";

            // The burst rises through half its level where it starts (halfway between its first sample and the
            // silent one before) and lasts as long as it did.
            const double start = ((double) (frames - burst) - 0.5) * target / source;
            // If the level is never reached, rise is the end of the output, far past the expected
            // start, and the check fails.
            const auto rise = std::find_if(half, x.end(), [](float v) { return v >= level / 2.0f; });
            EXPECT_NEAR((double) (rise - x.begin()), start, 1.0);
            double energy = 0.0;
            for (auto v = half; v != x.end(); ++v)
                energy += (double) *v * *v;
            // A steady burst of n samples has an energy of n * level * level: 480 samples at 0.5
            // sum to 120, and 120 / 0.25 / 48000 gives 10 ms. A burst cut or faded at the file's
            // end would sum to less. The wanted time uses the rounded frame count, so 110 frames
            // at 11025 Hz count as 9.977 ms.
            const double lasted = energy / (level * level) / target, wanted = (double) burst / source;
            std::printf("%6.0f -> %6.0f: impulse at output sample %d, burst %.3f ms of %.3f ms\n", source, target,
                        (int) (peak - x.begin()), 1000.0 * lasted, 1000.0 * wanted);
            EXPECT_NEAR(lasted, wanted, 1.5 / target);
        }
}

TEST_F(ConversionKeepsItsEnds, ASeekGivesWhatContinuousPlayGivesFromThereToTheEnd)
{
    for (const RatePair pair : { RatePair { 44100, 48000 }, RatePair { 96000, 44100 } })
    {
        SCOPED_TRACE(testing::Message() << pair.source << " -> " << pair.target << " Hz");
        // Noise differs from sample to sample, so a seek that lands one sample off shows, where a
        // tone could hide a shift by whole periods. The fixed seed repeats the same noise on every
        // run.
        juce::Random random(5);
        const auto file = WriteWav(folder[NameOf(pair) + "-noise.wav"], pair.source, (int) pair.source / 2, 1,
                                   [&](int64_t, int) { return random.nextFloat() - 0.5f; });
        FileInputAudioStream stream(thread, formats.formats, true);
        stream.sampleRate.Set(pair.target);
        stream.bufferSize.Set(512);
        stream.paths.Set(juce::StringArray(file.getFullPathName()));
        const auto length = (int) stream.GetLength();
        // Seeks to an output sample, then reads blocks of 1024 until count is covered. The last
        // block may run past count, hence the spare 1024 samples in the buffer; only the first
        // count are returned.
        const auto readFrom = [&](uint64_t at, int count) {
            stream.SetPosition(at, true);
            juce::AudioBuffer<float> all(1, count + 1024), block(1, 1024);
            int got = 0;
            while (got < count)
            {
                // The test does the filling itself before each read. Near the end fewer than 1024
                // samples remain, and without the check of endReached this loop would not finish.
                while (stream.GetNumReady() < 1024 && !stream.endReached.load())
                    stream.useTimeSlice();
                stream.Read(block);
                all.copyFrom(0, got, block, 0, 0, 1024);
                got += 1024;
            }
            return Signal(all.getReadPointer(0), all.getReadPointer(0) + count);
        };
        const auto whole = readFrom(0, length);
        // The same stream is reused, so nothing left from the previous read may leak into the
        // next. The last start leaves only 100 samples, less than one block.
        for (const int at : { 1, 37, 1000, 12345, length - 2048, length - 100 })
        {
            SCOPED_TRACE(at);
            const auto part = readFrom((uint64_t) at, length - at);
            for (int i = 0; i < length - at; ++i)
                ASSERT_NEAR(part[(size_t) i], whole[(size_t) (at + i)], 1e-6f) << i;
        }
    }
}

class ConvertedPlaybackKeepsTime : public ConversionPaths
{
};

TEST_F(ConvertedPlaybackKeepsTime, ImpulsesTenSecondsApartLandOnTheirOutputSamplesAfterAMinute)
{
    const RatePair pairs[] = { { 48000, 44100 }, { 44100, 48000 }, { 8000, 48000 } };
    constexpr int seconds = 60;
    for (const auto& pair : pairs)
    {
        // The extra half second puts output after the impulse at 60 s, so the search window around
        // it fits.
        const auto file = WriteWav(folder[NameOf(pair) + "-clicks.wav"], pair.source, (int) (pair.source * (seconds + 0.5)), 1,
                                   [&](int64_t i, int) { return i > 0 && i % (int64_t) (10 * pair.source) == 0 ? 0.5f : 0.0f; });
        struct Path
        {
            // The name is built from the block size at run time, so it is owned here rather than
            // pointed to.
            juce::String name;
            Signal x;
        };
        std::vector<Path> paths;
        // 440 is no power of two, so its block edges fall differently against the impulses than
        // those of 256 and 512.
        for (const int block : { 256, 440, 512 })
            paths.push_back({ "player at blocks of " + juce::String(block), ThroughPlayer(file, pair.target, block, true) });
        paths.push_back({ "exporter", ThroughExporter(file, pair.target) });
        for (const auto& path : paths)
            for (int t = 10; t <= seconds; t += 10)
            {
                SCOPED_TRACE(testing::Message() << path.name << ", " << pair.source << " -> " << pair.target << " Hz, " << t << " s");
                const auto expected = (std::ptrdiff_t) t * (std::ptrdiff_t) pair.target;
                // Keeps the window's end inside the output before the iterators are formed.
                ASSERT_GT((std::ptrdiff_t) path.x.size(), expected + 4000);
                const auto from = path.x.begin() + expected - 4000, to = path.x.begin() + expected + 4000;
                const auto peak = std::max_element(from, to, [](float a, float b) { return std::abs(a) < std::abs(b); });
                // After 60 s at 48000 Hz the impulse belongs at sample 2880000, so one sample of
                // tolerance allows a ratio error of about 0.35 parts per million.
                EXPECT_NEAR((double) (peak - path.x.begin()), (double) expected, 1.0);
            }
    }
}

} // namespace
} // namespace plexo::test
