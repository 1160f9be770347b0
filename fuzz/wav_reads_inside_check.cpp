// JUCE's WAV reader reads nothing the check did not approve. The check walks the input first; then JUCE's
// reader opens over the checked view and reads every frame (and across and past the end) while the stream
// below logs every byte range fetched from it. A range outside what the check approved, or a length other
// than the frames the check found, aborts.

#include "RecordingInputStream.h"
#include "audio/formats/SafeWavAudioFormat.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::vector<plexo::test::BytesRead> reads;
    auto* stream = new plexo::test::RecordingInputStream(data, size, reads);
    const auto layout = plexo::CheckWaveStructure(*stream);
    stream->recording = true;
    std::unique_ptr<juce::AudioFormatReader> reader(plexo::OpenCheckedWaveReader(stream, layout, true));
    if ((reader != nullptr) != layout.sound)
        std::abort();
    if (reader != nullptr)
    {
        if (reader->lengthInSamples != layout.Frames())
            std::abort();
        plexo::test::ReadEveryFrame(*reader, 1 << 16);
    }

    const auto approved = layout.Approved();
    for (const auto& r : reads)
        if (r.at < approved.start || r.at + r.count > approved.end)
        {
            std::fprintf(stderr, "JUCE's reader read bytes %lld-%lld; the check approved %lld-%lld\n",
                         static_cast<long long>(r.at), static_cast<long long>(r.at + r.count),
                         static_cast<long long>(approved.start), static_cast<long long>(approved.end));
            std::abort();
        }
    return 0;
}
