#pragma once
// WAV reading in which JUCE's reader never sees the file itself. The check below walks the chunk headers
// (its cost does not grow with the audio or the markers), reads the format, and finds the audio and the
// marker chunks. JUCE's reader is then shown a canonical WAV made from what the check found: a header
// written here, followed by the checked audio bytes of the file and nothing else. Whatever the file's other
// chunks claim (sizes past the end, 64-bit sizes with the top bit set, XML, millions of cue points), JUCE
// never reads them; markers are read by the program's own bounded parser (RecordingMarkers).

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstdint>
#include <vector>

namespace plexo {

/** Bytes [start, end) of a file. */
struct WaveByteRange
{
    std::int64_t start = 0;
    std::int64_t end = 0;
};

/** What the walk over a RIFF/RF64/BW64 WAVE file's chunks found. */
struct WaveLayout
{
    // A WAVE form whose chunks lie inside the file (or end in a broken chunk after the audio), with a format
    // JUCE's reader decodes; only such a file is readable.
    bool sound = false;
    std::int64_t dataStart = -1;       // file position of the first sample byte, -1 without a data chunk
    std::int64_t dataBytes = 0;        // the data chunk's size, bounded by the bytes the file holds

    // The first "fmt " chunk.
    std::uint32_t sampleRate = 0;
    std::uint16_t numChannels = 0;
    std::uint16_t bitsPerSample = 0;
    bool floatingPoint = false;
    bool extensible = false;           // WAVE_FORMAT_EXTENSIBLE: the mask and sub-format below apply
    std::uint32_t channelMask = 0;
    std::array<std::uint8_t, 16> subFormat {};

    // The markers: the last "cue " chunk (as a later set of markers replaces an earlier one) and the
    // "LIST"/"adtl" chunks holding the first maxLabels labels, all inside the chunks the walk approved.
    bool hasCue = false;
    std::uint32_t cuePoints = 0;       // the cue count, bounded by the points the chunk has room for
    std::int64_t cuePointsStart = -1;  // file position of the first cue point
    std::vector<WaveByteRange> labelLists; // each list's sub-chunks, after its "adtl" type
    static constexpr std::uint32_t maxLabels = 65536;

    /** Largest frame JUCE's WAV reader can read: it reads whole frames through a 5760-byte block, and a
        larger frame would never advance. */
    static constexpr int maxBytesPerFrame = 5760;

    int BytesPerFrame() const { return numChannels * bitsPerSample / 8; }
    /** Whole frames of audio the file holds. */
    std::int64_t Frames() const;
    /** The only bytes of the file JUCE's reader is shown: the audio (empty without a data chunk). */
    WaveByteRange Approved() const;
};

/** Walks the chunks of a WAVE file from the stream's start; the stream's position is restored. */
WaveLayout CheckWaveStructure(juce::InputStream& in);
WaveLayout CheckWaveStructure(const juce::File& file);

/** True when the file starts like a RIFF, RF64 or BW64 form. */
bool LooksLikeRiff(const juce::File& file);

/** Gives a finished 32-bit float WAV the fmt chunk that non-PCM formats call for (with its cbSize) and a fact
    chunk with the frame count, taking the room from the reserve chunk JUCE's writer leaves before "fmt ",
    so no audio moves. Only a file laid out exactly as that writer lays it out is touched; true when the
    file was completed. Must not run while a writer still has the file open. */
bool CompleteFloatWaveHeader(const juce::File& file);
/** The same on a file already opened for reading and writing; the descriptor stays the caller's. */
bool CompleteFloatWaveHeader(int openedForWriting);

/** JUCE's WAV reader over the canonical form of a checked file (see the top of this file): it reads only
    the bytes layout.Approved() names. Takes the source on success; on failure deletes it when asked to.
    Null unless layout.sound. SafeWavAudioFormat::createReaderFor is CheckWaveStructure, then this. */
juce::AudioFormatReader* OpenCheckedWaveReader(juce::InputStream* source, const WaveLayout& layout,
                                               bool deleteSourceIfOpeningFails);

/** Opens a reader for an audio file: a RIFF-formed file always through the check, whatever the manager
    holds; any other file through the manager's formats other than WAV ones. The file is opened once
    (files::RegularFileStream) and every format is given that stream. Null when nothing can read it, or when
    it is not a regular file. */
std::unique_ptr<juce::AudioFormatReader> CreateAudioReader(juce::AudioFormatManager& formats, const juce::File& file);
/** The same for a file that will be known by another name: the manager's formats are chosen by extension
    (with its dot, as a file of that name would give it) instead of the file's own. */
std::unique_ptr<juce::AudioFormatReader> CreateAudioReader(juce::AudioFormatManager& formats, const juce::File& file,
                                                           const juce::String& extension);

/** The same for a stream already opened (and checked) by the caller; the reader takes it on success, and it is
    deleted otherwise. Formats are chosen by extension, with its dot. */
std::unique_ptr<juce::AudioFormatReader> CreateAudioReader(juce::AudioFormatManager& formats,
                                                           std::unique_ptr<juce::InputStream> stream,
                                                           const juce::String& extension);

/** True when the file a reader reads from has reported a read error. */
bool ReaderSourceFailed(const juce::AudioFormatReader& reader);

/** What a reader of a checked WAV file (a RIFF form) was opened on: the file stream beneath it and the
    layout the check found then, for reading its other chunks from the same open file as it was checked
    (its length, too, comes from that descriptor, never from the path). Both null for any
    other reader. The stream's position is the caller's: the reader positions it before each read. */
struct CheckedWave
{
    juce::InputStream* source = nullptr;
    const WaveLayout* layout = nullptr;
};
CheckedWave CheckedWaveOf(juce::AudioFormatReader& reader);

/** For tests: told of every checked view a reader opens over a stream, and of every range of that stream
    the view reads for JUCE's reader. Calls come from any thread; set it while no reader is open. */
class CheckedReadObserver
{
public:
    virtual ~CheckedReadObserver() = default;
    virtual void ViewOpened(const juce::InputStream& source) = 0;
    virtual void SourceRead(const juce::InputStream& source, std::int64_t at, int bytes) = 0;
};
void SetCheckedReadObserver(CheckedReadObserver* observer);

} // namespace plexo

/** JUCE's WAV format behind the structure check: files that fail it are unreadable; JUCE's reader sees only
    a header made from the check's findings and the file's checked audio. A cue chunk's bounded count is
    reported as "NumCuePoints"; no other metadata is read. */
class SafeWavAudioFormat : public juce::WavAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor(juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    /** Memory-mapped reading takes the data size on trust; it is not offered. */
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader(juce::FileInputStream* stream) override;
    using juce::WavAudioFormat::createMemoryMappedReader;
};
