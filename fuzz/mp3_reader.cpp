// The MP3 reader over arbitrary bytes: opening, reading from the start, and a seek.

#include "audio/formats/LAMEEncoderAudioFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    talo::LAMEEncoderAudioFormat format;
    // The format is told to delete the stream if opening fails, and otherwise the reader owns it,
    // so the raw pointer is not freed here. The stream reads the input in place, without a copy.
    auto* stream = new juce::MemoryInputStream(data, size, false);
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(stream, true));
    if (reader == nullptr)
        return 0;
    juce::AudioBuffer<float> buffer(static_cast<int>(juce::jmin(2u, reader->numChannels)), 4096);
    const auto length = juce::jmin<juce::int64>(reader->lengthInSamples, 20000);
    reader->read(&buffer, 0, 4096, 0, true, buffer.getNumChannels() > 1);
    // A length of 20000 or more gives a second read from 19000; at 3000 or less there is none.
    if (length > 3000)
        reader->read(&buffer, 0, 1000, length - 1000, true, buffer.getNumChannels() > 1);
    return 0;
}
