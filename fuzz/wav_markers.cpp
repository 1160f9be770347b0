// Appending markers to arbitrary bytes named ".wav", then reading them back through the check and the
// program's own parser of the cue and label chunks.

#include "FuzzFile.h"
#include "audio/formats/RecordingMarkers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto f = plexo::fuzz::WriteInput("markers.wav", data, size);
    RecordingMarkers markers;
    markers.sampleRate = 48000.0;
    for (int i = 0; i < 3; ++i)
        markers.markers.push_back({ 0, false, 1000.0 * i });
    WriteWaveMarkers(f.getFullPathName(), markers);

    static juce::AudioFormatManager formats;
    if (formats.getNumKnownFormats() == 0)
        formats.registerFormat(new juce::WavAudioFormat(), true);
    RecordingMarkers read;
    ReadRecordingMarkers(juce::StringArray{ f.getFullPathName() }, read, formats);
    return 0;
}
