#pragma once
// The paths a user meets that convert a sound file's rate (a pad's player, an export), driven step by step,
// beside sox's conversion of the same file, and the measures the conversion tests take of what they give.

#include "RecordingTestSupport.h"

#include "audio/streams/FilePlayer.h"
#include "recording/AudioExporter.h"
#include "support/MessageLoop.h"

#include <cmath>
#include <functional>
#include <vector>

namespace plexo::test {

using Signal = std::vector<float>;

inline constexpr double pi = juce::MathConstants<double>::pi;

/** A sine of `amplitude` at `frequency` in both channels of a 32-bit float WAV of `seconds`. */
inline juce::File Tone(const juce::File& file, double rate, double frequency, float amplitude, double seconds = 1.0)
{
    return WriteWav(file, rate, (int) (rate * seconds), 2, [=](int64_t i, int) {
        return amplitude * (float) std::sin(2.0 * pi * frequency * (double) i / rate);
    });
}

/** The samples from `from` to `to` seconds of a signal at `rate` (no fades, no start of a filter). */
inline Signal Span(const Signal& x, double rate, double from = 0.1, double to = 0.9)
{
    const auto a = juce::jlimit<size_t>(0, x.size(), (size_t) (from * rate));
    const auto b = juce::jlimit<size_t>(a, x.size(), (size_t) (to * rate));
    return Signal(x.begin() + (std::ptrdiff_t) a, x.begin() + (std::ptrdiff_t) b);
}

/** Level of everything in the signal, in dB relative to a full-scale sine. */
inline double LevelDb(const Signal& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return 10.0 * std::log10(juce::jmax(1e-30, 2.0 * sum / (double) juce::jmax<size_t>(1, x.size())));
}

struct SineFit
{
    double amplitude = 0.0;
    double residualDb = 0.0; // what is left after the sine, relative to the sine
};

/** Least-squares fit of a sine at `frequency`. */
inline SineFit FitSine(const Signal& x, double frequency, double rate)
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
    SineFit f;
    f.amplitude = std::sqrt(a * a + b * b);
    f.residualDb = LevelDb(rest) - 20.0 * std::log10(f.amplitude);
    return f;
}

/** Converts files through the program's own paths and through sox; each gives channel 0 of the whole
    converted sound, GetLength() samples long. */
class ConversionPaths : public ::testing::Test
{
protected:
    ConversionPaths()
    {
        finishedConnection = exporter.finished.connect([this](AudioExporter::State s) { result = (int) s; });
    }

    /** What a file player renders of the file at `rate` in blocks of `block` samples: a pad's (mix mode, at
        unity gain) or, with direct, the recordings view's and the censor player's. */
    Signal ThroughPlayer(const juce::File& file, double rate, int block = 512, bool direct = false)
    {
        FilePlayer player(thread, formats.formats, direct ? 0 : 1);
        player.sampleRate.Set(rate);
        player.bufferSize.Set((uint64_t) block);
        player.gain.Set(1.0f);
        player.path.Set(file.getFullPathName());
        player.Play();
        auto& stream = player.GetFileStream();
        const auto length = (size_t) player.GetLength();
        Signal all;
        all.reserve(length + (size_t) block);
        juce::AudioBuffer<float> out(2, block);
        while (all.size() < length)
        {
            for (int k = 0; k < 4 && !plexo::HasReady(stream.GetNumReady(), block) && !stream.endReached.load(); ++k)
                stream.useTimeSlice();
            if (!plexo::HasReady(stream.GetNumReady(), block) && stream.endReached.load())
                break;
            out.clear();
            player.Render(out);
            all.insert(all.end(), out.getReadPointer(0), out.getReadPointer(0) + block);
        }
        player.Stop();
        all.resize(length);
        return all;
    }

    /** What a plain WAV export at `rate` writes (32-bit float, no loudness stage). */
    Signal ThroughExporter(const juce::File& file, double rate)
    {
        const auto target = file.getSiblingFile(file.getFileNameWithoutExtension() + "-export.wav");
        target.deleteFile();
        result = -1;
        exporter.settings.Set({ ".wav", rate, 0, 32, 0 });
        exporter.Export({ { juce::StringArray(file.getFullPathName()), target.getFullPathName(), false } });
        StepExportUntilIdle(exporter, 10000000);
        EXPECT_TRUE(RunMessageLoopUntil([&] { return result >= 0; }));
        EXPECT_EQ(result, AudioExporter::Done);
        return Channel0(ReadWav(target));
    }

    /** sox's conversion of the same file (its high-quality `rate`), the reference. */
    static Signal ThroughSox(const juce::File& file, double rate)
    {
        const auto target = file.getSiblingFile(file.getFileNameWithoutExtension() + "-sox.wav");
        const auto sox = plexo::test::RunTool({ "sox", "-V1", file.getFullPathName(), "-e", "floating-point", "-b", "32",
                                                target.getFullPathName(), "rate", "-v", juce::String((int) rate) },
                                              plexo::test::ToolRun::Capture::Nothing, 60.0);
        EXPECT_TRUE(sox.succeeded) << sox.ending << " (sox is installed by scripts/install-deps)";
        return Channel0(ReadWav(target));
    }

    static Signal Channel0(const juce::AudioBuffer<float>& data)
    {
        return data.getNumChannels() > 0 ? Signal(data.getReadPointer(0), data.getReadPointer(0) + data.getNumSamples()) : Signal();
    }

    RecordingFormats formats;
    TempFolder folder;
    juce::TimeSliceThread thread { "test conversion" }; // never started: the test drives every step
    AudioExporter exporter { thread, formats.formats };
    int result = -1;
    sigslot::scoped_connection finishedConnection;
};

} // namespace plexo::test
