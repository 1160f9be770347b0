// The start-up repair of a recording's WAV file over arbitrary bytes, then the repaired file through the
// check and the reader, as the library and the player read it next.

#include "FuzzFile.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "audio/formats/UnfinishedWave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto f = plexo::fuzz::WriteInput("unfinished.wav", data, size);
    if (!plexo::RepairUnfinishedWave(f, size > 0 && (data[0] & 1) != 0))
        return 0;
    static juce::AudioFormatManager formats;
    if (auto reader = plexo::CreateAudioReader(formats, f))
    {
        juce::AudioBuffer<float> buffer(static_cast<int>(juce::jmin(reader->numChannels, 8u)), 256);
        reader->read(&buffer, 0, static_cast<int>(juce::jmin<juce::int64>(reader->lengthInSamples, 256)), 0, true, true);
    }
    return 0;
}
