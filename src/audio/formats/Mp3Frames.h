#pragma once
// MPEG audio Layer III frame headers, the frame scan that builds a seek table (the file offset of
// every audio frame) and the ".rsk" sidecar that caches the table beside an MP3 file.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace plexo::mp3 {

/** The longest Layer III frame: 320 kbit/s at 32 kHz, or 160 kbit/s at 8 kHz, with padding. */
constexpr int maxFrameBytes = 1441;
/** How far past its tags (skipped by their stated sizes) an MP3 stream's first frame is looked for. A file
    whose frames begin later (a pre-allocated or partly downloaded file, a tag header whose size is malformed)
    is not read as MP3: the search costs what this many bytes cost, whatever the file's size. */
constexpr std::int64_t maxFrameSearchBytes = 64 * 1024;
/** The largest sidecar read. */
constexpr std::int64_t maxSidecarBytes = 16 * 1024 * 1024;
/** The shortest frame the table check allows for (MPEG-2.5 at 8 kbit/s and 12 kHz is 48 bytes). */
constexpr std::int64_t minBytesPerEntry = 24;
/** How much of the file the seek-table check reads at once. */
constexpr std::int64_t seekCheckBufferBytes = 64 * 1024;
/** Tables whose entries span at most this many bytes are checked at every entry. */
constexpr std::int64_t fullSeekCheckBytes = 256 * 1024;
/** How many entries of a longer table are checked: the first, the last and evenly spaced ones. */
constexpr size_t seekCheckSamples = 64;

struct FrameHeader
{
    int version = 0;         // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    int layer = 0;           // 1 Layer III
    int bitrateIndex = 0;
    int sampleRateIndex = 0;
    bool padding = false;
    int emphasis = 0;
    int channelMode = 0;     // 3 mono
    int sampleRate = 0;      // Hz
    int bitrate = 0;         // kbit/s; 0 for the free format
    int length = 0;          // bytes; 0 for the free format
    int samplesPerFrame = 0; // per channel

    bool IsMpeg1() const { return version == 3; }
};

/** Decodes the fields of four header bytes; false when a field is reserved or the layer is not III.
    The sync bits are tested only when asked. Emphasis is tested only with the sync. */
bool ParseHeader(const std::uint8_t* bytes, FrameHeader& header, bool checkSync = true);

/** A header the MP3 code accepts: sync, version, Layer III, bitrate, sample rate and emphasis all valid. */
inline bool IsValidHeader(const std::uint8_t* bytes)
{
    FrameHeader h;
    return ParseHeader(bytes, h, true);
}

/** The bytes an ID3v2 tag takes (header, body and any footer) when the 10 bytes at `head` are the header of
    one: "ID3", a version that is not 0xFF and a size of four 7-bit groups; 0 when they are not. */
std::int64_t Id3v2TagBytes(const std::uint8_t* head) noexcept;

/** Where the audio of an MP3 stream may begin: past the ID3v2 tags at its start (each skipped by the size it
    states, never read) and an "AID" header after them. -1 when a tag or header claims more than the stream
    holds, or the stream is too short to tell. Every reader of MP3 data starts its frame search here. */
std::int64_t AudioSearchStart(juce::InputStream& stream);

/** Parses a sidecar's JSON text: an object with an integer "version" and a "table" of unsigned 32-bit
    numbers. False (with the table emptied) on anything else. */
bool ParseSeekTableJson(const char* text, size_t size, std::vector<std::uint32_t>& table);

/** Checks a table against the MP3 data it claims to index: not too many entries for the length,
    strictly ascending, inside the file, starting at its first frame (or the one after it, the encoder's
    Info/Xing frame left out), and chained: a valid header at each entry checked, whose frame is followed
    by the next entry exactly where the frame scan finds the next frame, and after the last entry's frame the
    scan finds none. Every entry is checked when they span at most fullSeekCheckBytes, or when no frame count
    (the Info/Xing frame's) holds the table's size; else seekCheckSamples of them, and the reader confirms the
    rest as it reads. firstFrame: where FindAudioStart found the first frame, when the caller knows (-1: it is
    searched for). The stream's position is restored. */
bool SeekTableMatches(const std::vector<std::uint32_t>& table, juce::InputStream& mp3, std::int64_t firstFrame = -1,
                      bool frameCountKnown = false);

/** The sidecar's text: "version" 0 and "table", indented by four spaces. */
std::string SeekTableJson(const std::vector<std::uint32_t>& table);

/** Writes a sidecar through a temporary file beside it. */
bool WriteSeekTableFile(const juce::File& sidecar, const std::vector<std::uint32_t>& table);

} // namespace plexo::mp3

/** Searches from the current position for the first frame that a second valid header follows at the
    computed distance, starting within searchBytes of that position; on success the stream stands at it. */
bool FindFirstFrame(juce::InputStream& stream, juce::int64 searchBytes = plexo::mp3::maxFrameSearchBytes);

/** The one rule for where an MP3 stream's audio begins: FindFirstFrame from AudioSearchStart, within
    maxFrameSearchBytes of it. On success the stream stands at the first frame. */
bool FindAudioStart(juce::InputStream& stream);

/** One step of the frame scan, from the stream's position: that position when a frame header (sync not
    required) with a length stands there, else the first after the ID3v2 tags that stand there; -1 where the
    scan ends (at `total` bytes, or 4 GiB). The stream is left 4 bytes past the frame's start. */
juce::int64 NextScannedFrame(juce::InputStream& stream, juce::int64 total, plexo::mp3::FrameHeader& header);

/** Scans the whole stream from where its audio begins (FindAudioStart) for frame offsets; with dropFirst the first (the encoder's
    Info/Xing frame) is left out. */
void BuildSeekTable(std::vector<std::uint32_t>& table, juce::InputStream& stream, bool dropFirst);

/** The same scan from a first frame already found (FindAudioStart's answer), so an open searches once. */
void BuildSeekTableFrom(std::vector<std::uint32_t>& table, juce::InputStream& stream, juce::int64 firstFrame,
                        bool dropFirst);

/** "take 1.rsk" beside "take 1.mp3"; an empty path for any other extension (compared with case). */
juce::File GetSeekTablePath(const juce::File& mp3File);

/** Loads the sidecar of the file a file stream reads, when a regular file stands there and matches the file
    (SeekTableMatches, given the first frame when the caller has found it, and whether the file's Info/Xing
    frame gives a frame count that the caller holds the table's size against). */
bool LoadSeekTable(std::vector<std::uint32_t>& table, juce::InputStream& mp3Stream, juce::int64 firstFrame = -1,
                   bool frameCountKnown = false);

/** Scans the file a FileOutputStream writes and saves its sidecar; errors are ignored. */
void SaveSeekTable(juce::OutputStream& mp3Stream);
