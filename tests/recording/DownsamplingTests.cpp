// Conversion down in rate on the paths a user meets (a pad's player, an export), measured beside sox's
// conversion of the same file: what lies above the new rate's limit does not fold back into the band below
// it, and what lies well inside that band keeps its level.

#include "RecordingTestSupport.h"

#include "audio/streams/FilePlayer.h"
#include "recording/AudioExporter.h"
#include "support/MessageLoop.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Signal = std::vector<float>;

/** A conversion's output, and how much faster than the source it plays: the stream converts readSize file
    samples into outBlock output samples per step, a ratio rounded to whole samples. */
struct Converted
{
    Signal x;
    double speed = 1.0;
};

double SpeedOf(const FileInputAudioStream& s, double sourceRate, double rate)
{
    return (double) s.GetReadSize() / (double) s.GetOutBlock() / (sourceRate / rate);
}
using State = AudioExporter::State;

constexpr double seconds = 1.0;
constexpr double pi = juce::MathConstants<double>::pi;

/** A sine of `amplitude` at `frequency` in both channels of a 32-bit float WAV. */
juce::File Tone(const juce::File& file, double rate, double frequency, float amplitude)
{
    return plexo::test::WriteWav(file, rate, (int) (rate * seconds), 2, [=](int64_t i, int) {
        return amplitude * (float) std::sin(2.0 * pi * frequency * (double) i / rate);
    });
}

/** The middle of a converted second (no fades, no start-up of a filter), channel 0. */
Signal Middle(const float* samples, int count, double rate)
{
    const int from = (int) (0.1 * rate), to = juce::jmin(count, (int) (0.9 * rate));
    return to > from ? Signal(samples + from, samples + to) : Signal();
}

/** Level of everything in the signal, in dB relative to a full-scale sine. */
double LevelDb(const Signal& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return 10.0 * std::log10(juce::jmax(1e-30, 2.0 * sum / (double) juce::jmax<size_t>(1, x.size())));
}

struct Fit
{
    double amplitude = 0.0;
    double residualDb = 0.0; // what is left after the sine, relative to the sine
};

/** Least-squares fit of a sine at `frequency`. */
Fit FitSine(const Signal& x, double frequency, double rate)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double s = std::sin(2.0 * pi * frequency * (double) i / rate), c = std::cos(2.0 * pi * frequency * (double) i / rate);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    Signal rest(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        rest[i] = x[i] - (float) (a * std::sin(2.0 * pi * frequency * (double) i / rate) + b * std::cos(2.0 * pi * frequency * (double) i / rate));
    Fit f;
    f.amplitude = std::sqrt(a * a + b * b);
    f.residualDb = LevelDb(rest) - 20.0 * std::log10(f.amplitude);
    return f;
}

class AliasFreeDownsampling : public ::testing::Test
{
protected:
    AliasFreeDownsampling()
    {
        finishedConnection = exporter.finished.connect([this](State s) { result = (int) s; });
    }

    /** What a pad's player (mix mode, at unity gain) renders of the file at `rate`, block by block. */
    Converted ThroughPlayer(const juce::File& file, double rate)
    {
        FilePlayer player(thread, formats.formats, 1);
        player.sampleRate.Set(rate);
        player.bufferSize.Set(512);
        player.gain.Set(1.0f);
        player.path.Set(file.getFullPathName());
        player.Play();
        auto& stream = player.GetFileStream();
        const auto length = (int) player.GetLength();
        Signal all;
        juce::AudioBuffer<float> block(2, 512);
        while ((int) all.size() < length)
        {
            for (int k = 0; k < 4 && !plexo::HasReady(stream.GetNumReady(), 512) && !stream.endReached.load(); ++k)
                stream.useTimeSlice();
            block.clear();
            player.Render(block);
            all.insert(all.end(), block.getReadPointer(0), block.getReadPointer(0) + 512);
        }
        player.Stop();
        return { Middle(all.data(), length, rate), SpeedOf(stream, stream.GetFileSampleRate(), rate) };
    }

    /** What a plain WAV export at `rate` writes. */
    Converted ThroughExporter(const juce::File& file, double rate)
    {
        const auto target = file.getSiblingFile(file.getFileNameWithoutExtension() + "-export.wav");
        result = -1;
        exporter.settings.Set({ ".wav", rate, 0, 32, 0 });
        exporter.Export({ { juce::StringArray(file.getFullPathName()), target.getFullPathName(), false } });
        const auto& stream = *exporter.jobs.at(0)->reader;
        const double speed = SpeedOf(stream, stream.GetFileSampleRate(), rate);
        plexo::test::StepExportUntilIdle(exporter);
        EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return result >= 0; }));
        EXPECT_EQ(result, State::Done);
        const auto data = plexo::test::ReadWav(target);
        return { data.getNumChannels() > 0 ? Middle(data.getReadPointer(0), data.getNumSamples(), rate) : Signal(), speed };
    }

    /** sox's conversion of the same file (its default, high-quality `rate`). */
    static Converted ThroughSox(const juce::File& file, double rate)
    {
        const auto target = file.getSiblingFile(file.getFileNameWithoutExtension() + "-sox.wav");
        juce::ChildProcess sox;
        const bool ran = sox.start(juce::StringArray { "sox", "-V1", file.getFullPathName(), "-e", "floating-point", "-b", "32",
                                                       target.getFullPathName(), "rate", juce::String((int) rate) },
                                   0);
        EXPECT_TRUE(ran && sox.waitForProcessToFinish(60000) && sox.getExitCode() == 0) << "sox is installed by scripts/install-deps";
        const auto data = plexo::test::ReadWav(target);
        return { data.getNumChannels() > 0 ? Middle(data.getReadPointer(0), data.getNumSamples(), rate) : Signal(), 1.0 };
    }

    plexo::test::RecordingFormats formats;
    plexo::test::TempFolder folder;
    juce::TimeSliceThread thread { "test conversion" }; // never started: the test drives every step
    AudioExporter exporter { thread, formats.formats };
    int result = -1;
    sigslot::scoped_connection finishedConnection;
};

TEST_F(AliasFreeDownsampling, ToneAboveTheNewLimitVanishesAndOneKilohertzKeepsItsLevel)
{
    struct Pair
    {
        double source, target;
    };
    const Pair pairs[] = { { 96000, 48000 }, { 88200, 44100 }, { 96000, 44100 }, { 48000, 44100 } };
    constexpr float audible = 0.5f;
    for (const auto& pair : pairs)
    {
        // Halfway between the new limit and the old one: it would fold to (target - tone) Hz, well inside
        // the band below the new limit (21.1 kHz for 48 -> 44.1, 9 to 12 kHz for the others).
        const double ultrasound = (pair.target / 2.0 + pair.source / 2.0) / 2.0;
        const auto name = juce::String((int) pair.source) + "-" + juce::String((int) pair.target);
        const auto high = Tone(folder[name + "-high.wav"], pair.source, ultrasound, 1.0f);
        const auto low = Tone(folder[name + "-1k.wav"], pair.source, 1000.0, audible);

        struct Path
        {
            const char* name;
            Converted high, low;
        };
        const Path paths[] = {
            { "sox", ThroughSox(high, pair.target), ThroughSox(low, pair.target) },
            { "player", ThroughPlayer(high, pair.target), ThroughPlayer(low, pair.target) },
            { "exporter", ThroughExporter(high, pair.target), ThroughExporter(low, pair.target) },
        };
        for (const auto& path : paths)
        {
            SCOPED_TRACE(testing::Message() << path.name << " " << pair.source << " -> " << pair.target << " Hz, tone at "
                                            << ultrasound << " Hz");
            ASSERT_GT(path.high.x.size(), 0u);
            ASSERT_GT(path.low.x.size(), 0u);
            const double folded = LevelDb(path.high.x);
            const auto fit = FitSine(path.low.x, 1000.0 * path.low.speed, pair.target);
            const double levelDb = 20.0 * std::log10(fit.amplitude / audible);
            std::printf("%-8s %6.0f -> %6.0f: folded back %7.1f dB, 1 kHz %+.4f dB (rest %6.1f dB)\n", path.name,
                        pair.source, pair.target, folded, levelDb, fit.residualDb);
            EXPECT_LE(folded, -60.0);
            EXPECT_NEAR(levelDb, 0.0, 0.1);
            EXPECT_LE(fit.residualDb, -60.0);
        }
    }
}

} // namespace
