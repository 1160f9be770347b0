#pragma once
// Sound made for loudness tests, and the outside meter they are held to.

#include "audio/streams/StreamTestSupport.h"
#include "support/ToolRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace plexo::test::loudness {

/** Pink noise (Paul Kellet's filter on white noise), roughly -20 dBFS RMS. */
class PinkNoise
{
public:
    explicit PinkNoise(int seed) : random(seed) {}
    float Next()
    {
        const float white = random.nextFloat() * 2.0f - 1.0f;
        b0 = 0.99886f * b0 + white * 0.0555179f;
        b1 = 0.99332f * b1 + white * 0.0750759f;
        b2 = 0.96900f * b2 + white * 0.1538520f;
        b3 = 0.86650f * b3 + white * 0.3104856f;
        b4 = 0.55000f * b4 + white * 0.5329522f;
        b5 = -0.7616f * b5 - white * 0.0168980f;
        const float pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f;
        b6 = white * 0.115926f;
        return pink * 0.05f;
    }

private:
    juce::Random random;
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

/** A quiet bed with a 60-70 ms burst of full-band noise every half second: an MP3 codec adds most to the peaks
    of such material, so its read-back finds them over the ceiling and it is written again, lower. */
inline juce::File WriteBursts(const juce::File& file, double seconds)
{
    constexpr int rate = 48000;
    const int frames = static_cast<int>(rate * seconds);
    std::vector<PinkNoise> bed { PinkNoise(17), PinkNoise(19) };
    juce::Random random(23);
    std::vector<float> envelope((size_t) frames, 0.0f);
    for (int at = rate / 4; at < frames; at += rate / 2)
    {
        const int length = rate * (60 + random.nextInt(11)) / 1000;
        for (int i = 0; i < length && at + i < frames; ++i)
            envelope[(size_t) (at + i)] = 1.0f;
    }
    return plexo::test::WriteWav(file, rate, frames, 2, [&](int64_t i, int ch) {
        const float white = 0.2f * (2.0f * random.nextFloat() - 1.0f);
        return bed[(size_t) ch].Next() * 0.05f + envelope[(size_t) i] * white;
    });
}

struct MeasuredLoudness
{
    double integrated = 0.0;
    double truePeak = 0.0;
    bool ok = false;
};

/** Measures a file with ffmpeg's EBU R128 filter (true peak on): the reference the exports are held to. */
inline MeasuredLoudness MeasureWithFfmpeg(const juce::File& file)
{
    MeasuredLoudness m;
    const auto ffmpeg = RunTool({ "ffmpeg", "-hide_banner", "-nostats", "-i", file.getFullPathName(), "-af",
                                  "ebur128=peak=true", "-f", "null", "-" });
    if (!ffmpeg.succeeded)
        return m;
    const auto text = ffmpeg.Text();
    const auto summary = text.fromLastOccurrenceOf("Summary:", false, false);
    const auto value = [&](const char* key) {
        return summary.fromFirstOccurrenceOf(key, false, false).trimStart().upToFirstOccurrenceOf(" ", false, false);
    };
    const auto i = value("I:"), peak = value("Peak:");
    m.ok = i.isNotEmpty() && peak.isNotEmpty();
    m.integrated = i.getDoubleValue();
    m.truePeak = peak.getDoubleValue();
    return m;
}

} // namespace plexo::test::loudness
