#include "audio/formats/Mp3Frames.h"

#include "platform/files/RegularFile.h"

#include <cereal/archives/json.hpp>
#include <cereal/types/vector.hpp>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>
#include <utility>

namespace plexo::mp3 {

namespace {

constexpr int sampleRates[4][3] = {
    { 11025, 12000, 8000 },  // MPEG-2.5
    { 0, 0, 0 },             // reserved
    { 22050, 24000, 16000 }, // MPEG-2
    { 44100, 48000, 32000 }, // MPEG-1
};

constexpr int bitratesMpeg1[15] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
constexpr int bitratesMpeg2[15] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };

} // namespace

bool ParseHeader(const std::uint8_t* b, FrameHeader& h, bool checkSync)
{
    if (checkSync && !(b[0] == 0xFF && b[1] >= 0xE0))
        return false;
    h.version = (b[1] >> 3) & 3;
    h.layer = (b[1] >> 1) & 3;
    h.bitrateIndex = (b[2] >> 4) & 15;
    h.sampleRateIndex = (b[2] >> 2) & 3;
    h.padding = ((b[2] >> 1) & 1) != 0;
    h.channelMode = (b[3] >> 6) & 3;
    h.emphasis = b[3] & 3;
    if (h.version == 1 || h.layer != 1 || h.bitrateIndex == 15 || h.sampleRateIndex == 3)
        return false;
    if (checkSync && h.emphasis == 2)
        return false;

    h.sampleRate = sampleRates[h.version][h.sampleRateIndex];
    h.bitrate = h.IsMpeg1() ? bitratesMpeg1[h.bitrateIndex] : bitratesMpeg2[h.bitrateIndex];
    h.length = (h.IsMpeg1() ? 144000 : 72000) * h.bitrate / h.sampleRate;
    if (h.length > 0 && h.padding)
        ++h.length;
    h.samplesPerFrame = h.IsMpeg1() ? 1152 : 576;
    return true;
}

std::int64_t Id3v2TagBytes(const std::uint8_t* h) noexcept
{
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF
        || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
        return 0;
    const std::int64_t body = (std::int64_t(h[6]) << 21) | (std::int64_t(h[7]) << 14) | (std::int64_t(h[8]) << 7) | h[9];
    const bool footer = (h[5] & 0x10) != 0;
    return 10 + body + (footer ? 10 : 0);
}

std::int64_t AudioSearchStart(juce::InputStream& source)
{
    const auto total = source.getTotalLength();
    const auto start = source.getPosition();
    // Tag headers only: a run of small tags is read in blocks, a large tag costs one seek.
    juce::BufferedInputStream in(&source, 4096, false);
    std::int64_t at = start;
    std::uint8_t head[10];
    for (;;)
    {
        if (!in.setPosition(at))
            return -1;
        const int got = in.read(head, 10);
        if (got < 4)
            return -1;
        if (head[0] == 'I' && head[1] == 'D' && head[2] == '3')
        {
            const auto bytes = got == 10 ? Id3v2TagBytes(head) : 0;
            if (got < 10 || (bytes > 0 && total >= 0 && at + bytes > total))
                return -1; // a tag that claims more than the stream holds
            if (bytes == 0)
                break; // not a tag header: the frame search starts here
            at += bytes;
            continue;
        }
        if (head[0] == 'A' && head[1] == 'I' && head[2] == 'D' && head[3] == 1)
        {
            if (got < 6)
                return -1;
            const int length = head[4] | (head[5] << 8);
            if (length < 6 || (total >= 0 && at + length > total))
                return -1;
            at += length;
        }
        break;
    }
    return at;
}

namespace {

/** Reads a sidecar's JSON as it is parsed, straight into the table: no document is built. It takes what a
    document would: the first "version" member (any integer) and the first "table" member (an array of
    unsigned 32-bit integers) of a top-level object; other members are only checked for syntax. A handler
    that returns false ends the parse with an error. */
class SeekTableReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SeekTableReader>
{
public:
    explicit SeekTableReader(std::vector<std::uint32_t>& t) : table(t) {}

    bool Complete() const noexcept { return haveVersion && haveTable; }

    bool Null() { return Scalar(false); }
    bool Bool(bool) { return Scalar(false); }
    bool Int(int i) { return inTable ? Entry(i >= 0, static_cast<std::uint64_t>(i)) : Scalar(true); }
    bool Uint(unsigned u) { return inTable ? Entry(true, u) : Scalar(true); }
    bool Int64(std::int64_t i) { return inTable ? Entry(i >= 0, static_cast<std::uint64_t>(i)) : Scalar(true); }
    bool Uint64(std::uint64_t u) { return inTable ? Entry(true, u) : Scalar(true); }
    bool Double(double) { return Scalar(false); }
    bool String(const char*, rapidjson::SizeType, bool) { return Scalar(false); }

    bool Key(const char* name, rapidjson::SizeType length, bool)
    {
        if (depth == 1)
        {
            const std::string_view key(name, length);
            member = key == "version" && !haveVersion ? Member::version
                     : key == "table" && !haveTable   ? Member::table
                                                      : Member::other;
        }
        return true;
    }

    bool StartObject()
    {
        if (!Container())
            return false;
        ++depth;
        return true;
    }

    bool EndObject(rapidjson::SizeType)
    {
        --depth;
        return true;
    }

    bool StartArray()
    {
        if (depth == 0 || inTable)
            return false;
        if (depth == 1 && member == Member::table)
        {
            haveTable = true;
            inTable = true;
            member = Member::other;
        }
        else if (!Container())
            return false;
        ++depth;
        return true;
    }

    bool EndArray(rapidjson::SizeType)
    {
        inTable = false;
        --depth;
        return true;
    }

private:
    enum class Member
    {
        other,
        version,
        table
    };

    /** A value that is not a container: the top level must be an object, "version" must be an integer and
        "table" an array. */
    bool Scalar(bool integer)
    {
        if (depth == 0 || inTable)
            return false;
        if (depth > 1)
            return true;
        const Member m = std::exchange(member, Member::other);
        if (m == Member::version)
            haveVersion = true;
        return m == Member::other || (m == Member::version && integer);
    }

    /** An object, or an array that is not the table. */
    bool Container()
    {
        if (depth == 0)
            return true; // the top-level object; StartArray refuses a top-level array before this
        if (inTable)
            return false;
        if (depth == 1 && std::exchange(member, Member::other) != Member::other)
            return false;
        return true;
    }

    bool Entry(bool nonNegative, std::uint64_t value)
    {
        if (!nonNegative || value > 0xFFFFFFFFu)
            return false;
        table.push_back(static_cast<std::uint32_t>(value));
        return true;
    }

    std::vector<std::uint32_t>& table;
    int depth = 0;
    Member member = Member::other;
    bool inTable = false;
    bool haveVersion = false;
    bool haveTable = false;
};

} // namespace

bool ParseSeekTableJson(const char* text, size_t size, std::vector<std::uint32_t>& table)
{
    table.clear();
    SeekTableReader handler(table);
    rapidjson::Reader reader;
    rapidjson::MemoryStream memory(text, size);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(memory);
    // Iterative parsing: nesting depth cannot exhaust the stack.
    const bool parsed = !reader.Parse<rapidjson::kParseIterativeFlag>(in, handler).IsError();
    if (!parsed || !handler.Complete())
    {
        table.clear();
        return false;
    }
    return true;
}

namespace {

/** Whether table entry i chains: a valid header stands there, and the frame scan, going on after that
    frame, finds the next entry (or, after the last entry, no frame at all). With `nextChecked` the next
    entry's header is checked in its turn, so a frame that ends exactly there needs no further reading. */
bool EntryChains(const std::vector<std::uint32_t>& table, size_t i, juce::InputStream& mp3, juce::int64 total,
                 bool nextChecked = false)
{
    std::uint8_t bytes[4];
    FrameHeader h;
    if (!mp3.setPosition(table[i]) || mp3.read(bytes, 4) != 4 || !ParseHeader(bytes, h, true) || h.length <= 0)
        return false;
    const auto end = static_cast<juce::int64>(table[i]) + h.length;
    const juce::int64 next = i + 1 < table.size() ? static_cast<juce::int64>(table[i + 1]) : -1;
    if (nextChecked && end == next)
        return true;
    mp3.setPosition(juce::jmin(total, end));
    FrameHeader following;
    return NextScannedFrame(mp3, total, following) == next;
}

/** Whether every entry chains, reading the 4 header bytes at each (and more only where a frame does not end
    at the next entry: an ID3v2 tag between files joined end to end). */
bool EveryEntryChains(const std::vector<std::uint32_t>& table, juce::InputStream& mp3, juce::int64 total)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (!EntryChains(table, i, mp3, total, true))
            return false;
    return true;
}

/** Where the frame scan starts (FindAudioStart) and the frame it finds after that one: a table starts at
    one of them, as the encoder's Info/Xing frame is left out or not. False when no frame is found. */
bool FirstEntries(juce::InputStream& mp3, juce::int64 total, juce::int64& first, juce::int64& second)
{
    if (first < 0)
    {
        if (!mp3.setPosition(0) || !FindAudioStart(mp3))
            return false;
        first = mp3.getPosition();
    }
    if (!mp3.setPosition(first))
        return false;
    FrameHeader h;
    if (NextScannedFrame(mp3, total, h) != first)
        return false;
    mp3.setPosition(juce::jmin(total, first + h.length));
    second = NextScannedFrame(mp3, total, h);
    return true;
}

} // namespace

bool SeekTableMatches(const std::vector<std::uint32_t>& table, juce::InputStream& mp3, std::int64_t firstFrame,
                      bool frameCountKnown)
{
    const auto length = mp3.getTotalLength();
    if (table.empty() || length <= 0)
        return false;
    if (static_cast<std::int64_t>(table.size()) > length / minBytesPerEntry + 1)
        return false;
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i] <= table[i - 1])
            return false;
    if (static_cast<std::int64_t>(table.back()) >= length)
        return false;

    // The table indexes the frames the scan would find, all of them: it starts where the scan starts, and
    // each entry's frame leads to the next entry. An entry that skips a frame, or stands inside one, would
    // make the reader report fewer or more frames (and a shorter or longer file) than there are.
    const auto restore = mp3.getPosition();
    juce::int64 first = firstFrame, second = -1;
    bool fits = FirstEntries(mp3, length, first, second)
                && (static_cast<juce::int64>(table.front()) == first || static_cast<juce::int64>(table.front()) == second);
    if (fits)
    {
        if (static_cast<std::int64_t>(table.back()) - table.front() <= fullSeekCheckBytes)
        {
            // The frames span a few read buffers: read them through one.
            juce::BufferedInputStream buffered(&mp3, static_cast<int>(seekCheckBufferBytes), false);
            fits = EveryEntryChains(table, buffered, length);
        }
        else if (!frameCountKnown)
        {
            // Nothing else says how many frames there are: the table's size would become the file's length,
            // so every entry is held against the frame it names.
            fits = EveryEntryChains(table, mp3, length);
        }
        else
        {
            // The header frame's count holds the table's size (the reader compares them), so a long table
            // is checked at a fixed number of entries and the file opens without reading it. The reader
            // checks every frame it reads against the table and scans when one differs.
            const size_t last = table.size() - 1;
            for (size_t k = 0; fits && k < seekCheckSamples; ++k)
                fits = EntryChains(table, last * k / (seekCheckSamples - 1), mp3, length);
        }
    }
    mp3.setPosition(restore);
    return fits;
}

std::string SeekTableJson(const std::vector<std::uint32_t>& table)
{
    std::ostringstream os;
    {
        cereal::JSONOutputArchive archive(os, cereal::JSONOutputArchive::Options(
                                                  324, cereal::JSONOutputArchive::Options::IndentChar::space, 4));
        archive(cereal::make_nvp("version", 0), cereal::make_nvp("table", table));
    }
    return os.str();
}

bool WriteSeekTableFile(const juce::File& sidecar, const std::vector<std::uint32_t>& table)
{
    try
    {
        const auto text = SeekTableJson(table);
        juce::TemporaryFile temp(sidecar);
        if (!temp.getFile().replaceWithData(text.data(), text.size()))
            return false;
        return temp.overwriteTargetFileWithTemporary();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace plexo::mp3

using plexo::mp3::FrameHeader;

bool FindFirstFrame(juce::InputStream& source, juce::int64 searchBytes)
{
    const auto total = source.getTotalLength();
    // Never unbounded: a file of zeros (or anything without frames) would be read byte by byte to its end.
    const auto searchEnd = source.getPosition() + (searchBytes >= 0 ? searchBytes : plexo::mp3::maxFrameSearchBytes);
    // Sliding one byte at a time: read through a buffer, then put the source where the frame is.
    juce::BufferedInputStream in(&source, 8192, false);
    std::uint8_t window[4];
    auto windowPos = in.getPosition();
    if (in.read(window, 4) != 4)
        return false;

    // The scan ends with the file's bytes, whatever the stream would go on giving (a device never ends).
    for (;;)
    {
        if ((total >= 0 && windowPos + 4 > total) || windowPos > searchEnd)
            return false;
        FrameHeader h;
        if (plexo::mp3::ParseHeader(window, h, true) && h.length > 0)
        {
            const auto next = total >= 0 ? juce::jmin(total, windowPos + h.length) : windowPos + h.length;
            std::uint8_t second[4];
            if (!in.setPosition(next) || in.read(second, 4) != 4)
                return false;
            if (plexo::mp3::IsValidHeader(second))
                return source.setPosition(windowPos);
            ++windowPos;
            if (!in.setPosition(windowPos) || in.read(window, 4) != 4)
                return false;
            continue;
        }
        std::memmove(window, window + 1, 3);
        if (in.read(window + 3, 1) != 1)
            return false;
        ++windowPos;
    }
}

bool FindAudioStart(juce::InputStream& stream)
{
    const auto start = plexo::mp3::AudioSearchStart(stream);
    return start >= 0 && stream.setPosition(start) && FindFirstFrame(stream, plexo::mp3::maxFrameSearchBytes);
}

juce::int64 NextScannedFrame(juce::InputStream& stream, juce::int64 total, FrameHeader& header)
{
    // Offsets are 32-bit; frames beyond 4 GiB are not indexed.
    const auto limit = juce::jmin<juce::int64>(total, 0xFFFFFFFFll);
    while (stream.getPosition() < limit)
    {
        const auto p = stream.getPosition();
        std::uint8_t b[4];
        if (stream.read(b, 4) != 4)
            return -1; // short read: the position no longer moves, so the scan is over
        if (plexo::mp3::ParseHeader(b, header, false) && header.length > 0)
            return p;
        // Files joined end to end: the next one's ID3v2 tag stands between the frames.
        std::uint8_t tag[10];
        std::memcpy(tag, b, 4);
        if (b[0] != 'I' || b[1] != 'D' || b[2] != '3' || stream.read(tag + 4, 6) != 6)
            return -1;
        const auto size = plexo::mp3::Id3v2TagBytes(tag);
        if (size == 0 || p + size >= total)
            return -1;
        stream.setPosition(p + size);
    }
    return -1;
}

void BuildSeekTable(std::vector<std::uint32_t>& table, juce::InputStream& stream, bool dropFirst)
{
    table.clear();
    stream.setPosition(0);
    if (FindAudioStart(stream))
        BuildSeekTableFrom(table, stream, stream.getPosition(), dropFirst);
}

void BuildSeekTableFrom(std::vector<std::uint32_t>& table, juce::InputStream& stream, juce::int64 firstFrame,
                        bool dropFirst)
{
    table.clear();
    const auto total = stream.getTotalLength();
    if (firstFrame < 0 || !stream.setPosition(firstFrame))
        return;

    FrameHeader h;
    for (juce::int64 p; (p = NextScannedFrame(stream, total, h)) >= 0;)
    {
        table.push_back(static_cast<std::uint32_t>(p));
        stream.setPosition(juce::jmin(total, p + h.length));
    }
    if (dropFirst && !table.empty())
        table.erase(table.begin());
}

juce::File GetSeekTablePath(const juce::File& mp3File)
{
    if (mp3File.getFileExtension() != ".mp3")
        return {};
    return mp3File.withFileExtension(".rsk");
}

bool LoadSeekTable(std::vector<std::uint32_t>& table, juce::InputStream& mp3Stream, juce::int64 firstFrame,
                   bool frameCountKnown)
{
    table.clear();
    const auto mp3File = plexo::files::FileBehind(mp3Stream);
    if (mp3File == juce::File())
        return false;
    const auto sidecar = GetSeekTablePath(mp3File);
    if (sidecar == juce::File())
        return false;

    // Opened once, without waiting: a FIFO or anything but a regular file under the sidecar's name is no table.
    std::string text;
    if (plexo::files::ReadRegularFile(sidecar, static_cast<size_t>(plexo::mp3::maxSidecarBytes), text)
            != plexo::files::WholeReadResult::ok
        || text.empty())
        return false;

    if (!plexo::mp3::ParseSeekTableJson(text.data(), text.size(), table)
        || !plexo::mp3::SeekTableMatches(table, mp3Stream, firstFrame, frameCountKnown))
    {
        table.clear();
        return false;
    }
    return true;
}

void SaveSeekTable(juce::OutputStream& mp3Stream)
{
    auto* fileStream = dynamic_cast<juce::FileOutputStream*>(&mp3Stream);
    if (fileStream == nullptr)
        return;
    const auto sidecar = GetSeekTablePath(fileStream->getFile());
    if (sidecar == juce::File())
        return;
    fileStream->flush();
    const auto in = plexo::files::RegularFileStream::Open(fileStream->getFile());
    if (in == nullptr)
        return;
    std::vector<std::uint32_t> table;
    BuildSeekTable(table, *in, true);
    plexo::mp3::WriteSeekTableFile(sidecar, table);
}
