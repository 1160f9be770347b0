// Arbitrary bytes through the safe WAV open, then every sample the reader reports read back.

#include "audio/formats/PlayableSound.h"
#include "audio/formats/SafeWavAudioFormat.h"

#include <cmath>
#include <cstdlib>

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
    // What the program plays of it: finite, and within the bound, whatever the bytes held.
    plexo::BoundSamples(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), frames);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < frames; ++i)
            if (!(std::abs(buffer.getSample(ch, i)) <= plexo::maxSampleMagnitude))
                std::abort();
    return 0;
}
