// Sounds of more than two channels reach the stereo player and the export by the stereo down-mix: the
// centre and the surrounds go to both sides (each surround to its own); mono and stereo map as before.

#include "RecordingTestSupport.h"

#include "audio/streams/FilePlayer.h"

#include <cmath>

namespace {

using State = AudioExporter::State;

/** The RMS of each of a buffer's channels over its samples [from, to). */
std::vector<double> ChannelRms(const juce::AudioBuffer<float>& b, int from, int to)
{
    std::vector<double> rms;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        rms.push_back(b.getRMSLevel(ch, from, std::min(to, b.getNumSamples()) - from));
    return rms;
}

class SurroundDownMixesToBothSides : public ::testing::Test
{
protected:
    /** A 48 kHz file of `channels` channels: a 440 Hz tone at 0.5 in the channels named, silence elsewhere. */
    juce::File Tone(const juce::String& name, int channels, std::vector<int> sounding)
    {
        return plexo::test::WriteWav(folder[name], 48000.0, 48000, channels, [sounding](int64_t i, int ch) {
            const bool on = std::find(sounding.begin(), sounding.end(), ch) != sounding.end();
            return on ? 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / 48000.0f) : 0.0f;
        });
    }

    /** What the stereo player plays of a file: one second rendered in blocks, as the audio callback asks. */
    juce::AudioBuffer<float> Play(const juce::File& file)
    {
        FilePlayer player(thread, formats.formats, 0);
        player.sampleRate.Set(48000.0);
        player.bufferSize.Set(512);
        player.path.Set(file.getFullPathName());
        player.Play();
        juce::AudioBuffer<float> all(2, 48000), out(2, 512);
        for (int at = 0; at + 512 <= all.getNumSamples(); at += 512)
        {
            auto& s = player.GetFileStream();
            for (int i = 0; i < 8 && !plexo::HasReady(s.GetNumReady(), 512) && !s.endReached.load(); ++i)
                s.useTimeSlice();
            out.clear();
            player.Render(out);
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom(ch, at, out, ch, 0, 512);
        }
        return all;
    }

    /** The file an export of it writes (WAV, no normalisation), read back. */
    juce::AudioBuffer<float> Export(const juce::File& file)
    {
        AudioExporter exporter(thread, formats.formats);
        int result = -1;
        sigslot::scoped_connection c = exporter.finished.connect([&](State s) { result = (int) s; });
        exporter.settings.Set({ ".wav", 48000.0, 0, 32, 0 });
        const auto out = folder["export-" + file.getFileName()];
        exporter.Export({ { juce::StringArray(file.getFullPathName()), out.getFullPathName(), false } });
        plexo::test::StepExportUntilIdle(exporter);
        EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return result >= 0; }));
        EXPECT_EQ(result, State::Done) << exporter.failureReason;
        return plexo::test::ReadWav(out);
    }

    plexo::test::RecordingFormats formats;
    plexo::test::TempFolder folder;
    juce::TimeSliceThread thread { "test read-ahead" };
};

TEST_F(SurroundDownMixesToBothSides, CentreAndSurroundsPlayAndExportOnTheirSides)
{
    const double tone = 0.5 / std::sqrt(2.0); // the RMS of the tone
    const double side = 0.70710678;
    struct Case
    {
        const char* what;
        int channels;
        std::vector<int> sounding;
        double left, right; // the RMS each side plays, as a share of the tone's
    };
    const Case cases[] = {
        { "5.1, centre only", 6, { 2 }, side / (1 + 2 * side), side / (1 + 2 * side) },
        { "5.1, left surround only", 6, { 4 }, side / (1 + 2 * side), 0.0 },
        { "5.1, LFE only", 6, { 3 }, 0.0, 0.0 },
        { "5.1, right only", 6, { 1 }, 0.0, 1 / (1 + 2 * side) },
        { "7.1, centre only", 8, { 2 }, side / (1 + 3 * side), side / (1 + 3 * side) },
        { "L R C, centre only", 3, { 2 }, side / (1 + side), side / (1 + side) },
        // As before: mono to both sides at full level, stereo channel for channel.
        { "mono", 1, { 0 }, 1.0, 1.0 },
        { "stereo, left only", 2, { 0 }, 1.0, 0.0 },
        { "stereo, right only", 2, { 1 }, 0.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = Tone(juce::String(c.what).replace(" ", "_").replace(",", "") + ".wav", c.channels, c.sounding);
        const auto played = ChannelRms(Play(file), 1024, 46000); // between the fades
        ASSERT_EQ(played.size(), 2u);
        EXPECT_NEAR(played[0], c.left * tone, 1e-3);
        EXPECT_NEAR(played[1], c.right * tone, 1e-3);

        const auto exported = ChannelRms(Export(file), 1024, 46000);
        ASSERT_EQ(exported.size(), (size_t) std::min(c.channels, 2)) << "an export has at most two channels";
        EXPECT_NEAR(exported[0], c.left * tone, 1e-3);
        if (exported.size() > 1)
        {
            EXPECT_NEAR(exported[1], c.right * tone, 1e-3);
        }
        std::printf("[ down-mix  ] %-26s plays L %.4f R %.4f, exports L %.4f R %.4f (RMS)\n", c.what, played[0], played[1],
                    exported[0], exported.size() > 1 ? exported[1] : exported[0]);
    }
}

} // namespace
