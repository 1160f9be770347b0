#pragma once
// WAV reading that never hands JUCE's reader a file whose chunk structure lies. JUCE 7's WAV reader trusts
// declared sizes: a list that runs past the end of the file keeps it reading for ever, a label sized
// 0xFFFFFFFF (or under 4 bytes) makes it copy the rest of the file once per label, and a cue chunk's size
// goes straight to calloc. The walk here reads only chunk headers, so its cost does not grow with the audio.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <vector>

namespace plexo {

/** What the walk over a RIFF/RF64/BW64 WAVE file's chunks found. */
struct WaveLayout
{
    bool sound = false;                // a WAVE form whose chunks all lie inside the file
    std::int64_t dataStart = -1;       // file position of the first sample byte, -1 without a data chunk
    std::int64_t dataBytes = 0;        // the data chunk's size, bounded by the bytes the file holds
    bool hasCue = false;
    std::uint32_t cuePoints = 0;       // the cue count, bounded by the points the chunk has room for
    // Where the "iXML" and "axml" chunks' ids stand. JUCE's reader would parse their text with its XML
    // parser, which reads past its buffer on some malformed text; the safe format hides them from it.
    std::vector<std::int64_t> xmlChunks;
    static constexpr std::size_t maxXmlChunks = 64; // a file with more fails the check
    // Where the walk stopped at a chunk after the audio that it could not check (cut short, or with a
    // header reaching past the form): JUCE's reader must see the file end there. -1: the whole file.
    std::int64_t visibleEnd = -1;
};

/** Walks the chunks of a WAVE file from the stream's start; the stream's position is restored. */
WaveLayout CheckWaveStructure(juce::InputStream& in);
WaveLayout CheckWaveStructure(const juce::File& file);

/** True when the path names a regular file, links followed. Opening or reading a FIFO or a device can wait
    for ever (or never end), so every reading path asks this first. */
bool IsRegularFile(const juce::File& file);

/** True when the file starts like a RIFF, RF64 or BW64 form. */
bool LooksLikeRiff(const juce::File& file);

/** Gives a finished 32-bit float WAV the fmt chunk that non-PCM formats call for (with its cbSize) and a fact
    chunk with the frame count, taking the room from the reserve chunk JUCE's writer leaves before "fmt ",
    so no audio moves. Only a file laid out exactly as that writer lays it out is touched; true when the
    file was completed. Must not run while a writer still has the file open. */
bool CompleteFloatWaveHeader(const juce::File& file);

/** Opens a reader for an audio file: a RIFF-formed file always through SafeWavAudioFormat, whatever the
    manager holds; any other file through the manager. Null when nothing can read it, or when it is not a
    regular file. */
std::unique_ptr<juce::AudioFormatReader> CreateAudioReader(juce::AudioFormatManager& formats, const juce::File& file);
/** The same for a file that will be known by another name: the manager's formats are chosen by extension
    (with its dot, as a file of that name would give it) instead of the file's own. */
std::unique_ptr<juce::AudioFormatReader> CreateAudioReader(juce::AudioFormatManager& formats, const juce::File& file,
                                                           const juce::String& extension);

} // namespace plexo

/** JUCE's WAV format behind the structure check: files that fail it are unreadable, the length is bounded
    by the samples present and the cue count by the cue points present. */
class SafeWavAudioFormat : public juce::WavAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor(juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    /** Memory-mapped reading takes the data size on trust; it is not offered. */
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader(juce::FileInputStream* stream) override;
    using juce::WavAudioFormat::createMemoryMappedReader;
};
