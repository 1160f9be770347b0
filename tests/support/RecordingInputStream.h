#pragma once
// A memory stream that logs the byte ranges read from it while `recording` is set: what a reader above it
// fetched, to hold against what that reader was allowed to see.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <vector>

namespace plexo::test {

struct BytesRead
{
    std::int64_t at = 0;
    int count = 0;
};

class RecordingInputStream : public juce::MemoryInputStream
{
public:
    RecordingInputStream(const void* data, std::size_t size, std::vector<BytesRead>& log)
        : juce::MemoryInputStream(data, size, false), reads(log)
    {
    }

    int read(void* dest, int bytes) override
    {
        const auto at = getPosition();
        const int got = juce::MemoryInputStream::read(dest, bytes);
        if (recording && got > 0)
            reads.push_back({ at, got });
        return got;
    }

    bool recording = false;

private:
    std::vector<BytesRead>& reads;
};

/** Reads every frame a reader reports, in blocks, then a block across its end and one past it: every byte
    a reader would fetch for playback or export. At most maxFrames frames are read from the start. */
inline void ReadEveryFrame(juce::AudioFormatReader& reader, std::int64_t maxFrames = 1 << 20)
{
    const int channels = static_cast<int>(juce::jlimit(1u, 64u, reader.numChannels));
    juce::AudioBuffer<float> block(channels, 512);
    const auto frames = juce::jmin<std::int64_t>(reader.lengthInSamples, maxFrames);
    for (std::int64_t at = 0; at < frames; at += block.getNumSamples())
        reader.read(&block, 0, block.getNumSamples(), at, true, true);
    reader.read(&block, 0, block.getNumSamples(), reader.lengthInSamples - 100, true, true);
    reader.read(&block, 0, block.getNumSamples(), reader.lengthInSamples + 100, true, true);
}

} // namespace plexo::test
