#pragma once
// Writes small audio files for tests and benchmarks: 16-bit WAV from a sample function.

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace plexo::test {

/** Writes `numSamples` frames of `channels` channels at `rate`; sample(channel, index) gives each value. */
inline bool WriteTestWav(const juce::File& file, double rate, int channels, juce::int64 numSamples,
                         const std::function<float(int, juce::int64)>& sample)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, unsigned(channels), 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    constexpr int block = 65536;
    juce::AudioBuffer<float> buffer(channels, block);
    for (juce::int64 done = 0; done < numSamples;)
    {
        const int n = int(std::min<juce::int64>(block, numSamples - done));
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, sample(ch, done + i));
        if (!writer->writeFromAudioSampleBuffer(buffer, 0, n))
            return false;
        done += n;
    }
    return true;
}

} // namespace plexo::test
