#include "audio/formats/SafeWavAudioFormat.h"

#include <algorithm>
#include <cstring>

#include "audio/formats/CFile.h"

#include <limits>

#include <sys/stat.h>

namespace {

constexpr FourCC riffForm = MakeFourCC("RIFF");
constexpr FourCC rf64Form = MakeFourCC("RF64");
constexpr FourCC bw64Form = MakeFourCC("BW64");
constexpr FourCC waveForm = MakeFourCC("WAVE");
constexpr FourCC ds64Chunk = MakeFourCC("ds64");
constexpr FourCC dataChunk = MakeFourCC("data");
constexpr FourCC cueChunk = MakeFourCC("cue ");
constexpr FourCC listChunk = MakeFourCC("LIST");
constexpr FourCC lablChunk = MakeFourCC("labl");
constexpr FourCC noteChunk = MakeFourCC("note");
constexpr FourCC ltxtChunk = MakeFourCC("ltxt");
constexpr FourCC ixmlChunk = MakeFourCC("iXML");
constexpr FourCC axmlChunk = MakeFourCC("axml");
constexpr std::uint32_t cuePointBytes = 24;

/** The file as JUCE's WAV reader should see it: the same bytes up to where the check stopped walking, with
    the ids of the chunks it must not parse turned into "JUNK", which it skips. Past `end` the stream is
    exhausted, so JUCE's walk ends where the check's did. Owns the source once `owning` is set. */
class CheckedWaveStream final : public juce::InputStream
{
public:
    CheckedWaveStream(juce::InputStream& s, std::vector<std::int64_t> idPositions, std::int64_t visibleEnd)
        : source(s), masked(std::move(idPositions)), end(visibleEnd)
    {
    }
    ~CheckedWaveStream() override
    {
        if (owning)
            delete &source;
    }

    juce::int64 getTotalLength() override
    {
        const auto total = source.getTotalLength();
        return total < 0 ? end : juce::jmin<juce::int64>(total, end);
    }
    bool isExhausted() override { return source.getPosition() >= end || source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition(juce::int64 pos) override { return source.setPosition(pos); }

    int read(void* dest, int bytes) override
    {
        const auto start = source.getPosition();
        if (bytes <= 0 || start >= end)
            return 0;
        const int got = source.read(dest, static_cast<int>(juce::jmin<juce::int64>(bytes, end - start)));
        auto* out = static_cast<char*>(dest);
        for (const auto id : masked)
            for (int k = 0; k < 4; ++k)
                if (id + k >= start && id + k < start + got)
                    out[id + k - start] = "JUNK"[k];
        return got;
    }

    bool owning = false;

private:
    juce::InputStream& source;
    const std::vector<std::int64_t> masked;
    const std::int64_t end;
};

class Walker
{
public:
    explicit Walker(juce::InputStream& s) : in(s), length(s.getTotalLength()) {}

    bool At(std::int64_t pos) { return pos >= 0 && pos <= length && in.setPosition(pos); }

    bool U32(std::uint32_t& v)
    {
        std::uint8_t b[4];
        if (in.read(b, 4) != 4)
            return false;
        v = juce::ByteOrder::littleEndianInt(b);
        return true;
    }

    bool U64(std::uint64_t& v)
    {
        std::uint8_t b[8];
        if (in.read(b, 8) != 8)
            return false;
        v = juce::ByteOrder::littleEndianInt64(b);
        return true;
    }

    /** The sub-chunks of a list lie inside it, each big enough for what JUCE reads from its fields. */
    bool ListFits(std::int64_t bodyStart, std::int64_t end)
    {
        std::int64_t p = bodyStart;
        while (p < end)
        {
            std::uint32_t id = 0, size = 0;
            if (p + 8 > end || !At(p) || !U32(id) || !U32(size))
                return false;
            if (p + 8 + static_cast<std::int64_t>(size) > end)
                return false;
            if ((id == lablChunk || id == noteChunk) && size < 4)
                return false;
            if (id == ltxtChunk && size < 20)
                return false;
            p += 8 + static_cast<std::int64_t>(size) + (size & 1);
        }
        return true;
    }

    juce::InputStream& in;
    const std::int64_t length;
};

plexo::WaveLayout Walk(Walker& w)
{
    plexo::WaveLayout layout;
    std::uint32_t form = 0, formSize = 0, type = 0;
    if (!w.At(0) || !w.U32(form) || !w.U32(formSize) || !w.U32(type) || type != waveForm)
        return layout;
    if (form != riffForm && form != rf64Form && form != bw64Form)
        return layout;
    const bool sixtyFour = form != riffForm;

    // Chunks are walked as far as the form reaches (as JUCE's reader does), and never past the file.
    std::int64_t end = w.length;
    if (!sixtyFour)
        end = juce::jmin<std::int64_t>(end, 8 + static_cast<std::int64_t>(formSize));

    std::uint64_t ds64Data = 0;
    bool first = true;
    std::int64_t pos = 12;
    // JUCE's reader goes on while its position is inside the form, so every chunk that starts there is
    // checked, even one whose header reaches past the form's end. A chunk that fails the check after the
    // audio (the markers Stop appends, cut short) ends what JUCE sees there: it costs the markers, not the
    // audio. Before the audio it makes the file unreadable.
    const auto stopHere = [&](std::int64_t at) {
        if (layout.dataStart >= 0)
        {
            layout.visibleEnd = at;
            layout.sound = true;
        }
    };
    while (pos < end)
    {
        std::uint32_t id = 0, size32 = 0;
        if (pos + 8 > end || !w.At(pos) || !w.U32(id) || !w.U32(size32))
        {
            stopHere(pos);
            return layout;
        }
        const std::int64_t body = pos + 8;
        std::int64_t size = size32;

        if (id == dataChunk)
        {
            if (sixtyFour && ds64Data > 0)
                size = static_cast<std::int64_t>(juce::jmin<std::uint64_t>(ds64Data, std::numeric_limits<std::int64_t>::max() / 2));
            if (layout.dataStart < 0)
            {
                layout.dataStart = body;
                layout.dataBytes = juce::jmin<std::int64_t>(size, w.length - body);
            }
        }
        else
        {
            if (body + size > w.length)
            {
                stopHere(pos);
                return layout;
            }
            if (first && sixtyFour && id == ds64Chunk)
            {
                std::uint64_t riff64 = 0;
                if (size < 28 || !w.U64(riff64) || !w.U64(ds64Data))
                    return layout;
                end = static_cast<std::int64_t>(juce::jmin<std::uint64_t>(riff64 + 8, static_cast<std::uint64_t>(w.length)));
            }
            else if (id == cueChunk)
            {
                std::uint32_t count = 0;
                if (size >= 4 && w.U32(count))
                {
                    layout.hasCue = true;
                    layout.cuePoints = juce::jmin<std::uint32_t>(count, static_cast<std::uint32_t>((size - 4) / cuePointBytes));
                }
            }
            else if (id == listChunk && size >= 4)
            {
                if (!w.ListFits(body + 4, body + size))
                {
                    stopHere(pos);
                    return layout;
                }
            }
            else if (id == ixmlChunk || id == axmlChunk)
            {
                if (layout.xmlChunks.size() >= plexo::WaveLayout::maxXmlChunks)
                {
                    stopHere(pos);
                    return layout;
                }
                layout.xmlChunks.push_back(pos);
            }
        }
        first = false;
        pos = body + size + (size & 1);
    }

    layout.sound = true;
    return layout;
}

} // namespace

namespace plexo {

WaveLayout CheckWaveStructure(juce::InputStream& in)
{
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
    if (!IsRegularFile(file))
        return {};
    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return {};
    return CheckWaveStructure(in);
}

bool IsRegularFile(const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    return path.isNotEmpty() && ::stat(path.toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

bool LooksLikeRiff(const juce::File& file)
{
    if (!IsRegularFile(file))
        return false;
    juce::FileInputStream in(file);
    std::uint8_t b[4];
    if (in.failedToOpen() || in.read(b, 4) != 4)
        return false;
    const auto tag = juce::ByteOrder::littleEndianInt(b);
    return tag == riffForm || tag == rf64Form || tag == bw64Form;
}

bool CompleteFloatWaveHeader(const juce::File& file)
{
    // RIFF header (12), "JUNK" reserve of 52, "fmt " of 16 with format 3: what JUCE writes for float.
    constexpr int headerBytes = 12 + 8 + 52 + 8 + 16;
    juce::FileInputStream in(file);
    if (!in.openedOk() || in.getTotalLength() < headerBytes + 8)
        return false;
    std::uint8_t head[headerBytes];
    if (in.read(head, headerBytes) != headerBytes)
        return false;
    const auto u32 = [](const std::uint8_t* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    };
    const auto u16 = [](const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); };
    const auto is = [&](int at, const char* id) { return std::memcmp(head + at, id, 4) == 0; };
    if (!is(0, "RIFF") || !is(8, "WAVE") || !is(12, "JUNK") || u32(head + 16) != 52 || !is(72, "fmt ")
        || u32(head + 76) != 16 || u16(head + 80) != 3 || u16(head + 94) != 32)
        return false;
    const std::uint16_t blockAlign = u16(head + 92);
    if (blockAlign == 0)
        return false;

    // The data chunk's size gives the frame count; other chunks may stand between.
    const juce::int64 total = in.getTotalLength();
    juce::int64 at = headerBytes;
    std::uint32_t frames = 0;
    for (;;)
    {
        std::uint8_t chunk[8];
        if (at + 8 > total || !in.setPosition(at) || in.read(chunk, 8) != 8)
            return false;
        const std::uint32_t size = u32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0)
        {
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

    juce::FileOutputStream out(file);
    if (!out.openedOk() || !out.setPosition(12))
        return false;
    return out.write(fresh, sizeof(fresh)) && (out.flush(), out.getStatus().wasOk());
}

std::unique_ptr<juce::AudioFormatReader> CreateAudioReader(juce::AudioFormatManager& formats, const juce::File& file)
{
    return CreateAudioReader(formats, file, file.getFileExtension());
}

std::unique_ptr<juce::AudioFormatReader> CreateAudioReader(juce::AudioFormatManager& formats, const juce::File& file,
                                                           const juce::String& extension)
{
    if (!IsRegularFile(file))
        return nullptr;
    if (LooksLikeRiff(file))
    {
        auto stream = file.createInputStream();
        if (stream == nullptr)
            return nullptr;
        SafeWavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader>(wav.createReaderFor(stream.release(), true));
    }
    // As the manager opens a file: each format that claims the extension, in order.
    const juce::File named("/x" + extension);
    for (auto* format : formats)
        if (format->canHandleFile(named))
            if (auto stream = file.createInputStream())
                if (auto* reader = format->createReaderFor(stream.release(), true))
                    return std::unique_ptr<juce::AudioFormatReader>(reader);
    return nullptr;
}

} // namespace plexo

juce::AudioFormatReader* SafeWavAudioFormat::createReaderFor(juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    const auto layout = plexo::CheckWaveStructure(*sourceStream);
    if (!layout.sound)
    {
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    }

    juce::AudioFormatReader* reader = nullptr;
    const auto total = sourceStream->getTotalLength();
    const bool cut = layout.visibleEnd >= 0 && (total < 0 || layout.visibleEnd < total);
    if (layout.xmlChunks.empty() && !cut)
    {
        reader = juce::WavAudioFormat::createReaderFor(sourceStream, deleteStreamIfOpeningFails);
    }
    else
    {
        auto* checked = new CheckedWaveStream(*sourceStream, layout.xmlChunks,
                                              cut ? layout.visibleEnd : std::numeric_limits<std::int64_t>::max());
        reader = juce::WavAudioFormat::createReaderFor(checked, true); // a failure deletes only the wrapper
        if (reader == nullptr)
        {
            if (deleteStreamIfOpeningFails)
                delete sourceStream;
            return nullptr;
        }
        checked->owning = true;
    }
    if (reader == nullptr)
        return nullptr;

    // JUCE decodes floats only as 32-bit words and integers only as 8, 16, 24 or 32 bits; anything else
    // would hand back other samples' bits as floats (infinities, NaN) or nothing at all.
    const bool decodable = reader->usesFloatingPointData ? reader->bitsPerSample == 32
                                                         : (reader->bitsPerSample == 8 || reader->bitsPerSample == 16
                                                            || reader->bitsPerSample == 24 || reader->bitsPerSample == 32);
    if (!decodable)
    {
        if (!deleteStreamIfOpeningFails)
        {
            sourceStream->setPosition(0);
            if (auto* checked = dynamic_cast<CheckedWaveStream*>(reader->input))
                checked->owning = false;
            else
                reader->input = nullptr;
        }
        delete reader;
        return nullptr;
    }

    const auto bytesPerFrame = static_cast<std::int64_t>(reader->numChannels) * reader->bitsPerSample / 8;
    if (layout.dataStart < 0 || bytesPerFrame <= 0)
        reader->lengthInSamples = 0;
    else
        reader->lengthInSamples = juce::jlimit<juce::int64>(0, layout.dataBytes / bytesPerFrame, reader->lengthInSamples);

    if (layout.hasCue)
    {
        reader->metadataValues.set("NumCuePoints", juce::String(layout.cuePoints));
        // JUCE stops copying points at the chunk's end, so no point beyond the bounded count is listed.
    }
    return reader;
}

juce::MemoryMappedAudioFormatReader* SafeWavAudioFormat::createMemoryMappedReader(juce::FileInputStream* stream)
{
    delete stream; // as JUCE's formats without a memory-mapped reader do
    return nullptr;
}
