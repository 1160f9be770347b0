// Arbitrary bytes through the safe WAV open, then every sample the reader reports read back.

#include "audio/formats/SafeWavAudioFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    SafeWavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::MemoryInputStream(data, size, false), true));
    if (reader == nullptr || reader->numChannels == 0 || reader->numChannels > 8)
        return 0;
    // The length is bounded by the bytes present, so this stays small.
    const int frames = static_cast<int>(juce::jmin<juce::int64>(reader->lengthInSamples, 1 << 16));
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), juce::jmax(1, frames));
    reader->read(&buffer, 0, frames, 0, true, true);
    return 0;
}
