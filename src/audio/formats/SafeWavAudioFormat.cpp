/*
 * Lets WAV audio reach JUCE's reader only after the chunks around it have been walked and
 * measured. CheckWaveStructure turns a stream into a WaveLayout, and OpenCheckedWaveReader wraps
 * that stream in a view that shows JUCE a rebuilt header followed by the measured audio.
 * CreateAudioReader picks this path or the manager's other formats by the first four bytes of the
 * content. A layout holds absolute positions, so it must be used with the stream it was made from.
 * CompleteFloatWaveHeader stands apart: it rewrites the header of a float file in place.
 */
#include "audio/formats/SafeWavAudioFormat.h"

#include "platform/files/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "audio/formats/CFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These are compared with identifiers read by Walker::U32, which puts the first character in the
// lowest byte.
constexpr FourCC riffForm = MakeFourCC("RIFF");
constexpr FourCC rf64Form = MakeFourCC("RF64");
constexpr FourCC bw64Form = MakeFourCC("BW64");
constexpr FourCC waveForm = MakeFourCC("WAVE");
constexpr FourCC ds64Chunk = MakeFourCC("ds64");
constexpr FourCC fmtChunk = MakeFourCC("fmt ");
constexpr FourCC dataChunk = MakeFourCC("data");
constexpr FourCC cueChunk = MakeFourCC("cue ");
constexpr FourCC listChunk = MakeFourCC("LIST");
constexpr FourCC adtlList = MakeFourCC("adtl");
constexpr FourCC lablChunk = MakeFourCC("labl");
constexpr FourCC noteChunk = MakeFourCC("note");
constexpr FourCC ltxtChunk = MakeFourCC("ltxt");
// Six 32-bit fields for each cue point.
constexpr std::uint32_t cuePointBytes = 24;

constexpr std::uint16_t pcmTag = 1, floatTag = 3, extensibleTag = 0xFFFE;
// The sub-formats of WAVE_FORMAT_EXTENSIBLE that JUCE's reader decodes, as their bytes in the file.
constexpr std::array<std::uint8_t, 16> pcmSubFormat { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
constexpr std::array<std::uint8_t, 16> floatSubFormat { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
constexpr std::array<std::uint8_t, 16> ambisonicSubFormat { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                                                            0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00 };

// Shared by all readers and not owned: an observer has to stay alive while a read may still be
// using it. Atomic, so it can be exchanged while other threads load it.
std::atomic<plexo::CheckedReadObserver*> readObserver { nullptr };

// Reads little-endian fields in file order, each read moving the stream on. When a U16, U32 or U64
// comes up short it returns false and leaves its output as it was.
class Walker
{
public:
    explicit Walker(juce::InputStream& s) : in(s), length(s.getTotalLength()) {}

    // The end of the file itself is an accepted position; it is the read after it that fails.
    bool At(std::int64_t pos) { return pos >= 0 && pos <= length && in.setPosition(pos); }

    bool Bytes(void* dest, int n) { return in.read(dest, n) == n; }

    bool U16(std::uint16_t& v)
    {
        std::uint8_t b[2];
        if (!Bytes(b, 2))
            return false;
        v = juce::ByteOrder::littleEndianShort(b);
        return true;
    }

    bool U32(std::uint32_t& v)
    {
        std::uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        v = juce::ByteOrder::littleEndianInt(b);
        return true;
    }

    bool U64(std::uint64_t& v)
    {
        std::uint8_t b[8];
        if (!Bytes(b, 8))
            return false;
        v = juce::ByteOrder::littleEndianInt64(b);
        return true;
    }

    /** The sub-chunks of a list lie inside it, each big enough for the fields its kind has; labels (when
        given) counts the "labl" chunks. */
    bool ListFits(std::int64_t bodyStart, std::int64_t end, std::uint32_t* labels)
    {
        std::int64_t p = bodyStart;
        while (p < end)
        {
            std::uint32_t id = 0, size = 0;
            // A tail of 1 to 7 bytes cannot hold a sub-chunk header, so it makes the whole list
            // fail.
            if (p + 8 > end || !At(p) || !U32(id) || !U32(size))
                return false;
            if (p + 8 + static_cast<std::int64_t>(size) > end)
                return false;
            if ((id == lablChunk || id == noteChunk) && size < 4)
                return false;
            if (id == ltxtChunk && size < 20)
                return false;
            if (id == lablChunk && labels != nullptr)
                ++*labels;
            // Chunks start at even distances: a size of 11 advances by 8 + 11 + 1 = 20. The sum is
            // 64-bit, so a size near 2^32 cannot wrap and send the walk backwards.
            p += 8 + static_cast<std::int64_t>(size) + (size & 1);
        }
        return true;
    }

    /** Reads a "fmt " body into the layout; true when JUCE's reader decodes that format. */
    bool Format(std::int64_t size, plexo::WaveLayout& layout)
    {
        std::uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
        std::uint32_t rate = 0, bytesPerSecond = 0;
        // The stream has to stand at the start of the body, and the fields are taken in the order
        // they have in the file.
        if (size < 16 || !U16(tag) || !U16(channels) || !U32(rate) || !U32(bytesPerSecond) || !U16(blockAlign)
            || !U16(bits))
            return false;
        bool floating = tag == floatTag;
        if (tag == extensibleTag)
        {
            std::uint16_t extraBytes = 0, validBits = 0;
            // 40 is the 16 bytes already read plus 2 + 2 + 4 + 16 for the fields read here.
            if (size < 40 || !U16(extraBytes) || !U16(validBits) || !U32(layout.channelMask)
                || !Bytes(layout.subFormat.data(), 16))
                return false;
            layout.extensible = true;
            floating = layout.subFormat == floatSubFormat;
            if (!floating && layout.subFormat != pcmSubFormat && layout.subFormat != ambisonicSubFormat)
                return false;
        }
        else if (tag != pcmTag && tag != floatTag)
        {
            return false;
        }
        // Stored before the verdict because BytesPerFrame() below works on the layout. A refused
        // format therefore leaves these fields filled, and they say nothing about whether the file
        // can be read.
        layout.sampleRate = rate;
        layout.numChannels = channels;
        layout.bitsPerSample = bits;
        layout.floatingPoint = floating;
        // JUCE decodes floats only as 32-bit words and integers only as 8, 16, 24 or 32 bits, and reads the
        // rate as a signed number.
        const bool decodable = floating ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        return decodable && channels > 0 && rate > 0 && rate <= 0x7FFFFFFFu
               && layout.BytesPerFrame() <= plexo::WaveLayout::maxBytesPerFrame;
    }

    juce::InputStream& in;
    const std::int64_t length;
};

// `sound` is assigned only at the last step. A return before it gives up on the file, while a
// break goes on to that step and keeps what was found so far.
plexo::WaveLayout Walk(Walker& w)
{
    plexo::WaveLayout layout;
    std::uint32_t form = 0, formSize = 0, type = 0;
    if (!w.At(0) || !w.U32(form) || !w.U32(formSize) || !w.U32(type) || type != waveForm)
        return layout;
    if (form != riffForm && form != rf64Form && form != bw64Form)
        return layout;
    const bool sixtyFour = form != riffForm;

    // Chunks are walked as far as the form reaches, and never past the file.
    std::int64_t end = w.length;
    // The form size leaves out the 8 bytes in front of it, so a value of 36 means the form ends at
    // byte 44. The 64-bit forms get their end from "ds64" instead.
    if (!sixtyFour)
        end = juce::jmin<std::int64_t>(end, 8 + static_cast<std::int64_t>(formSize));

    std::uint64_t ds64Data = 0;
    bool formatSeen = false, formatOk = false;
    std::uint32_t labels = 0;
    std::int64_t pos = 12;
    // A chunk that fails the check ends the walk there. After the audio (the markers Stop appends, cut
    // short) it costs the markers from there on, not the audio; before the audio the file has none.
    while (pos < end)
    {
        std::uint32_t id = 0, size32 = 0;
        if (pos + 8 > end || !w.At(pos) || !w.U32(id) || !w.U32(size32))
            break;
        const std::int64_t body = pos + 8;
        std::int64_t size = size32;

        // An RF64 or BW64 form starts with the chunk of 64-bit sizes.
        if (sixtyFour && pos == 12 && id != ds64Chunk)
            return layout;

        if (id == dataChunk)
        {
            // The 64-bit size replaces the chunk's own 32-bit field; when it is 0 that field
            // stands. Capping it at half the signed range keeps `body + size` below from
            // overflowing.
            if (sixtyFour && ds64Data > 0)
                size = static_cast<std::int64_t>(juce::jmin<std::uint64_t>(ds64Data, std::numeric_limits<std::int64_t>::max() / 2));
            // Only the first data chunk is the audio. Its size is cut to what the file holds: 1000
            // declared bytes with 600 left give 600. The result cannot be negative, as the chunk
            // header was found to lie inside the file.
            if (layout.dataStart < 0)
            {
                layout.dataStart = body;
                layout.dataBytes = juce::jmin<std::int64_t>(size, w.length - body);
            }
        }
        else
        {
            // Unlike the audio, which may be cut short, every other chunk has to be there in full.
            if (body + size > w.length)
                break;
            if (pos == 12 && sixtyFour)
            {
                std::uint64_t riff64 = 0;
                // A data size past 2^63 is negative to readers that take it as signed: no one agrees on
                // what such a file holds, so it is refused (as ffprobe refuses it).
                if (size < 28 || !w.U64(riff64) || !w.U64(ds64Data) || ds64Data > std::numeric_limits<std::int64_t>::max())
                    return layout;
                // Limited to the file's length before the 8 is added, so a huge declared size
                // cannot overflow; the second limit brings the sum back inside the file.
                end = static_cast<std::int64_t>(juce::jmin<std::uint64_t>(riff64, static_cast<std::uint64_t>(w.length)));
                end = juce::jmin<std::int64_t>(end + 8, w.length);
            }
            else if (id == fmtChunk)
            {
                // The first format chunk is the file's format; a file whose first one JUCE cannot decode
                // is unreadable, whatever follows.
                if (!formatSeen)
                {
                    formatSeen = true;
                    // The stream already stands at the body here, since the chunk header has just
                    // been read.
                    formatOk = w.Format(size, layout);
                    if (!formatOk)
                        return layout;
                }
            }
            else if (id == cueChunk)
            {
                // A later cue chunk replaces an earlier one. hasCue is set even when no point can
                // be read, which keeps "no cue chunk" distinct from "a cue chunk with nothing in
                // it".
                std::uint32_t count = 0;
                layout.hasCue = true;
                layout.cuePoints = 0;
                layout.cuePointsStart = body + 4;
                // The declared count is limited to the points that fit: a chunk of 100 bytes holds
                // (100 - 4) / 24 = 4, whatever it claims.
                if (size >= 4 && w.U32(count))
                    layout.cuePoints = juce::jmin<std::uint32_t>(count, static_cast<std::uint32_t>((size - 4) / cuePointBytes));
            }
            else if (id == listChunk && size >= 4)
            {
                std::uint32_t listType = 0;
                // Comparing with the count before the list shows whether this list added any
                // labels; one without labels is not recorded. A list that begins below maxLabels
                // is recorded whole, even when it passes that number.
                const auto before = labels;
                if (!w.U32(listType) || !w.ListFits(body + 4, body + size, listType == adtlList ? &labels : nullptr))
                    break;
                if (listType == adtlList && labels > before && before < plexo::WaveLayout::maxLabels)
                    layout.labelLists.push_back({ body + 4, body + size });
            }
        }
        // For audio cut short by the end of the file this lands beyond `end`, which finishes the
        // walk.
        pos = body + size + (size & 1);
    }

    // The format chunk may come before or after the audio, so the two are only brought together
    // once the walk is over.
    layout.sound = layout.dataStart >= 0 && formatOk;
    return layout;
}

/** The file as JUCE's WAV reader is shown it: a canonical header made from the layout (form, "ds64" when the
    audio needs 64-bit sizes, "fmt ", "data"), the file's checked audio bytes, and a pad byte when their count
    is odd. Nothing else of the file is ever read. Owns the source once `TakeSource` is called. */
class CheckedWaveView final : public juce::InputStream
{
public:
    CheckedWaveView(juce::InputStream& s, const plexo::WaveLayout& layout)
        : source(s), checked(layout), dataStart(layout.dataStart), dataBytes(layout.dataStart >= 0 ? layout.dataBytes : 0)
    {
        const auto fmtBytes = layout.extensible ? 40u : 16u;
        const auto pad = dataBytes & 1;
        // For 1000 bytes of plain PCM this is 4 + 8 + 16 + 8 + 1000 = 1036: everything after the
        // form's first 8 bytes. The header is then 44 bytes long and the whole view 1044.
        const std::uint64_t riff = 4 + 8 + fmtBytes + 8 + static_cast<std::uint64_t>(dataBytes + pad);
        const bool sixtyFour = riff > 0xFFFFFFFFu;
        const auto blockAlign = static_cast<std::uint16_t>(layout.BytesPerFrame());

        Id(sixtyFour ? "RF64" : "RIFF");
        // In an RF64 form a 32-bit size of all ones sends the reader to "ds64" for the real one.
        U32(sixtyFour ? 0xFFFFFFFFu : static_cast<std::uint32_t>(riff));
        Id("WAVE");
        if (sixtyFour)
        {
            Id("ds64");
            // Three 64-bit sizes and a 32-bit table count: 24 + 4 = 28.
            U32(28);
            // `riff` was summed without this chunk, which adds its 8-byte header and 28-byte body.
            U64(riff + 36);
            U64(static_cast<std::uint64_t>(dataBytes));
            U64(0);
            U32(0);
        }
        Id("fmt ");
        U32(fmtBytes);
        U16(layout.extensible ? extensibleTag : layout.floatingPoint ? floatTag : pcmTag);
        U16(layout.numChannels);
        U32(layout.sampleRate);
        U32(layout.sampleRate * blockAlign);
        U16(blockAlign);
        U16(layout.bitsPerSample);
        if (layout.extensible)
        {
            // The bytes that follow this field in the chunk: 2 + 4 + 16.
            U16(22);
            U16(layout.bitsPerSample);
            U32(layout.channelMask);
            header.insert(header.end(), layout.subFormat.begin(), layout.subFormat.end());
        }
        Id("data");
        U32(sixtyFour ? 0xFFFFFFFFu : static_cast<std::uint32_t>(dataBytes));
        total = static_cast<std::int64_t>(header.size()) + dataBytes + pad;
    }

    ~CheckedWaveView() override
    {
        if (owning)
            delete &source;
    }

    void TakeSource() { owning = true; }
    juce::InputStream& Source() const { return source; }
    const plexo::WaveLayout& Layout() const { return checked; }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 pos) override
    {
        // Positions out of range are moved to the nearest end rather than refused. The source is
        // not touched here; the next read seeks it if needed.
        position = juce::jlimit<juce::int64>(0, total, pos);
        return true;
    }

    int read(void* dest, int bytes) override
    {
        auto* out = static_cast<std::uint8_t*>(dest);
        const auto headerBytes = static_cast<std::int64_t>(header.size());
        int done = 0;
        // One call can cross from the header into the audio and on to the pad byte. With a 44-byte
        // header, 20 bytes asked for at position 40 are 4 from the header and 16 from the source
        // at dataStart.
        while (done < bytes && position < total)
        {
            const int wanted = bytes - done;
            if (position < headerBytes)
            {
                const auto n = static_cast<int>(juce::jmin<std::int64_t>(wanted, headerBytes - position));
                std::memcpy(out + done, header.data() + position, static_cast<std::size_t>(n));
                done += n;
                position += n;
            }
            else if (position < headerBytes + dataBytes)
            {
                const auto offset = position - headerBytes;
                const auto n = static_cast<int>(juce::jmin<std::int64_t>(wanted, dataBytes - offset));
                const auto at = dataStart + offset;
                // The source can be moved by others between reads, as when cue points are read
                // through Source(), so its position is compared each time. Reads in sequence need
                // no seek.
                if (source.getPosition() != at && !source.setPosition(at))
                    break;
                // Told before the read, with the count asked for rather than the count received.
                if (auto* observer = readObserver.load())
                    observer->SourceRead(source, at, n);
                const int got = source.read(out + done, n);
                if (got <= 0)
                    break;
                done += got;
                position += got;
                // A short read ends the call. `position` has moved only by what arrived, so the
                // next call goes on from the first missing byte.
                if (got < n)
                    break;
            }
            else
            {
                out[done++] = 0; // the pad byte after an odd count of audio bytes
                ++position;
            }
        }
        return done;
    }

private:
    void Id(const char* id) { header.insert(header.end(), id, id + 4); }
    void U16(std::uint16_t v)
    {
        for (int i = 0; i < 2; ++i)
            header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U64(std::uint64_t v)
    {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }

    juce::InputStream& source;
    plexo::WaveLayout checked; // what the check found when the file was opened
    const std::int64_t dataStart;
    const std::int64_t dataBytes;
    std::vector<std::uint8_t> header;
    std::int64_t total = 0;
    // Counted in the view, not in the source: the end of the header here corresponds to dataStart
    // there.
    std::int64_t position = 0;
    bool owning = false;
};

// Puts the position back, so the caller can go on from where it was. A stream with fewer than four
// bytes left counts as not RIFF.
bool StartsLikeRiff(juce::InputStream& in)
{
    const auto start = in.getPosition();
    std::uint8_t b[4];
    const bool riff = in.read(b, 4) == 4
                      && (juce::ByteOrder::littleEndianInt(b) == riffForm || juce::ByteOrder::littleEndianInt(b) == rf64Form
                          || juce::ByteOrder::littleEndianInt(b) == bw64Form);
    in.setPosition(start);
    return riff;
}

} // namespace

namespace plexo {

std::int64_t WaveLayout::Frames() const
{
    const int frame = BytesPerFrame();
    // A last frame that is incomplete is dropped: 10 bytes at 4 per frame are 2 frames.
    return dataStart < 0 || frame <= 0 ? 0 : dataBytes / frame;
}

WaveByteRange WaveLayout::Approved() const
{
    if (dataStart < 0)
        return {};
    // The end is exclusive and leaves out the pad byte, which the view makes up itself.
    return { dataStart, dataStart + dataBytes };
}

WaveLayout CheckWaveStructure(juce::InputStream& in)
{
    // The walk seeks from the start of the stream whatever the position is now; the caller gets
    // its position back afterwards.
    const auto start = in.getPosition();
    plexo::WaveLayout layout;
    {
        // Chunk headers sit close together (a list of labels is hundreds of them): read them in blocks
        // rather than one seek and read per header.
        juce::BufferedInputStream buffered(&in, 16384, false);
        Walker w(buffered);
        layout = Walk(w);
    }
    in.setPosition(start);
    return layout;
}

WaveLayout CheckWaveStructure(const juce::File& file)
{
    const auto in = files::RegularFileStream::Open(file);
    return in != nullptr ? CheckWaveStructure(*in) : WaveLayout();
}

bool LooksLikeRiff(const juce::File& file)
{
    const auto in = files::RegularFileStream::Open(file);
    return in != nullptr && StartsLikeRiff(*in);
}

bool CompleteFloatWaveHeader(const juce::File& file)
{
    // Opened once: the header is read from, and rewritten in, what was opened and checked.
    const auto opened = files::OpenRegularFile(file, {}, true);
    return opened.IsOpen() && CompleteFloatWaveHeader(opened.Get());
}

// Trades part of the reserve chunk for a longer format chunk and a "fact" chunk, so the audio does
// not move: 8 + 52 + 8 + 16 and 8 + 38 + 8 + 18 + 8 + 4 are both 84. Nothing is written unless
// every test passes. A file already completed fails the reserve size test and returns false.
bool CompleteFloatWaveHeader(int fd)
{
    // RIFF header (12), "JUNK" reserve of 52, "fmt " of 16 with format 3: what JUCE writes for float.
    constexpr int headerBytes = 12 + 8 + 52 + 8 + 16;
    const auto readAt = [fd](juce::int64 at, void* dest, int n) {
        return files::ReadAt(fd, dest, static_cast<std::size_t>(n), at) == static_cast<std::size_t>(n);
    };
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const juce::int64 total = static_cast<juce::int64>(info.st_size);
    // Beyond the fixed header there must be room for at least one more chunk header.
    if (total < headerBytes + 8)
        return false;
    std::uint8_t head[headerBytes];
    if (!readAt(0, head, headerBytes))
        return false;
    const auto u32 = [](const std::uint8_t* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    };
    const auto u16 = [](const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); };
    const auto is = [&](int at, const char* id) { return std::memcmp(head + at, id, 4) == 0; };
    // 12 + 8 + 52 puts "fmt " at 72 and its body at 80; within the body the block align is at 12
    // (byte 92) and the bits per sample at 14 (byte 94).
    if (!is(0, "RIFF") || !is(8, "WAVE") || !is(12, "JUNK") || u32(head + 16) != 52 || !is(72, "fmt ")
        || u32(head + 76) != 16 || u16(head + 80) != 3 || u16(head + 94) != 32)
        return false;
    const std::uint16_t blockAlign = u16(head + 92);
    // The block align divides the data size below.
    if (blockAlign == 0)
        return false;

    // The data chunk's size gives the frame count; other chunks may stand between.
    juce::int64 at = headerBytes;
    std::uint32_t frames = 0;
    for (;;)
    {
        std::uint8_t chunk[8];
        // `at` grows by at least 8 each round, so a file without a data chunk ends the loop here.
        if (at + 8 > total || !readAt(at, chunk, 8))
            return false;
        const std::uint32_t size = u32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0)
        {
            // Limited to the bytes really present after the chunk header. 4000 bytes with a block
            // align of 8 are 500 frames.
            frames = std::uint32_t(std::min<juce::int64>(size, total - at - 8) / blockAlign);
            break;
        }
        at += 8 + juce::int64(size) + (size & 1);
    }

    // "JUNK" of 38, "fmt " of 18 ending in cbSize 0, "fact" of 4: the same 84 bytes.
    std::uint8_t fresh[headerBytes - 12] = {};
    std::uint8_t* p = fresh;
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            *p++ = std::uint8_t(v >> (8 * i));
    };
    const auto putId = [&](const char* id) {
        std::memcpy(p, id, 4);
        p += 4;
    };
    putId("JUNK");
    put32(38);
    // Skipping is enough: the array starts zeroed, so the reserve's body is already written as
    // zeros.
    p += 38;
    putId("fmt ");
    put32(18);
    std::memcpy(p, head + 80, 16);
    p += 16;
    *p++ = 0; // cbSize
    *p++ = 0;
    putId("fact");
    put32(4);
    put32(frames);
    jassert(p == fresh + sizeof(fresh));

    // Starts after the 12 bytes of the RIFF header, whose size field stays right because the
    // length has not changed.
    return files::WriteAt(fd, fresh, sizeof(fresh), 12);
}

juce::AudioFormatReader* OpenCheckedWaveReader(juce::InputStream* source, const WaveLayout& layout,
                                               bool deleteSourceIfOpeningFails)
{
    if (source == nullptr)
        return nullptr;
    juce::AudioFormatReader* reader = nullptr;
    // A layout without sound goes straight to the failure branch below, so the source is handled
    // in one place for both kinds of failure.
    if (layout.sound)
    {
        auto* view = new CheckedWaveView(*source, layout);
        if (auto* observer = readObserver.load())
            observer->ViewOpened(*source);
        reader = juce::WavAudioFormat().createReaderFor(view, true); // a failure deletes only the view
        // Ownership moves only now that opening cannot fail: the reader deletes the view, and the
        // view deletes the source. Taken earlier, a failed opening would delete a source the
        // caller may still hold.
        if (reader != nullptr)
            view->TakeSource();
    }
    if (reader == nullptr)
    {
        if (deleteSourceIfOpeningFails)
            delete source;
        return nullptr;
    }
    jassert(reader->lengthInSamples == layout.Frames());
    // The rebuilt header carries no cue chunk, so JUCE reports no cue points and the count is
    // added here. A count of 0 is set too and shows that the file had the chunk.
    if (layout.hasCue)
        reader->metadataValues.set("NumCuePoints", juce::String(layout.cuePoints));
    return reader;
}

std::unique_ptr<juce::AudioFormatReader> CreateAudioReader(juce::AudioFormatManager& formats, const juce::File& file)
{
    return CreateAudioReader(formats, file, file.getFileExtension());
}

std::unique_ptr<juce::AudioFormatReader> CreateAudioReader(juce::AudioFormatManager& formats, const juce::File& file,
                                                           const juce::String& extension)
{
    auto stream = files::RegularFileStream::Open(file);
    if (stream == nullptr)
        return nullptr;
    return CreateAudioReader(formats, std::move(stream), extension);
}

std::unique_ptr<juce::AudioFormatReader> CreateAudioReader(juce::AudioFormatManager& formats,
                                                           std::unique_ptr<juce::InputStream> stream,
                                                           const juce::String& extension)
{
    if (stream == nullptr)
        return nullptr;
    stream->setPosition(0);
    // Content decides before the name does: a RIFF form takes the checked path under any
    // extension, which only serves to choose among the other formats.
    if (StartsLikeRiff(*stream))
    {
        const auto layout = CheckWaveStructure(*stream);
        // A RIFF form that fails the check gives null here and is not offered to any other format.
        // With `true`, the released stream is deleted on that failure.
        return std::unique_ptr<juce::AudioFormatReader>(OpenCheckedWaveReader(stream.release(), layout, true));
    }
    // Not a RIFF form: no WAV format gets the stream. Otherwise as the manager opens a file: each format that
    // claims the extension, in order, each given the same opened stream from its start.
    const juce::File named("/x" + extension);
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat(i);
        if (dynamic_cast<juce::WavAudioFormat*>(format) != nullptr || !format->canHandleFile(named))
            continue;
        if (!stream->setPosition(0))
            return nullptr;
        // With `false`, a format that declines leaves the stream alive for the next one.
        if (auto* reader = format->createReaderFor(stream.get(), false))
        {
            stream.release(); // the reader owns it now
            return std::unique_ptr<juce::AudioFormatReader>(reader);
        }
    }
    return nullptr;
}

// Both pointers are null for a reader that was not opened through the view. Otherwise they point
// into the reader's own stream and last only as long as the reader does.
CheckedWave CheckedWaveOf(juce::AudioFormatReader& reader)
{
    auto* view = dynamic_cast<CheckedWaveView*>(reader.input);
    return view != nullptr ? CheckedWave { &view->Source(), &view->Layout() } : CheckedWave {};
}

bool ReaderSourceFailed(const juce::AudioFormatReader& reader)
{
    const juce::InputStream* in = reader.input;
    // The view keeps no error state of its own, so the question goes to the stream beneath it.
    if (const auto* view = dynamic_cast<const CheckedWaveView*>(in))
        in = &view->Source();
    if (const auto* own = dynamic_cast<const files::RegularFileStream*>(in))
        return own->Failed();
    if (const auto* file = dynamic_cast<const juce::FileInputStream*>(in))
        return file->getStatus().failed();
    // For other kinds of stream the answer is not known, and false stands for that as well.
    return false;
}

void SetCheckedReadObserver(CheckedReadObserver* observer) { readObserver.store(observer); }

} // namespace plexo

juce::AudioFormatReader* SafeWavAudioFormat::createReaderFor(juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    // The check restores the stream's position, and the view seeks for itself, so the stream may
    // be handed over at any position.
    const auto layout = plexo::CheckWaveStructure(*sourceStream);
    return plexo::OpenCheckedWaveReader(sourceStream, layout, deleteStreamIfOpeningFails);
}

juce::MemoryMappedAudioFormatReader* SafeWavAudioFormat::createMemoryMappedReader(juce::FileInputStream* stream)
{
    delete stream; // as JUCE's formats without a memory-mapped reader do
    return nullptr;
}
