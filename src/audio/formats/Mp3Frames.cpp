#include "audio/formats/Mp3Frames.h"

#include <cereal/archives/json.hpp>
#include <cereal/types/vector.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <sstream>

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

bool ParseSeekTableJson(const char* text, size_t size, std::vector<std::uint32_t>& table)
{
    table.clear();
    rapidjson::Document doc;
    // Iterative parsing: nesting depth cannot exhaust the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text, size);
    if (doc.HasParseError() || !doc.IsObject())
        return false;
    const auto version = doc.FindMember("version");
    if (version == doc.MemberEnd() || !(version->value.IsInt64() || version->value.IsUint64()))
        return false;
    const auto entries = doc.FindMember("table");
    if (entries == doc.MemberEnd() || !entries->value.IsArray())
        return false;
    table.reserve(entries->value.Size());
    for (const auto& v : entries->value.GetArray())
    {
        if (!v.IsUint())
        {
            table.clear();
            return false;
        }
        table.push_back(v.GetUint());
    }
    return true;
}

bool SeekTableMatches(const std::vector<std::uint32_t>& table, juce::InputStream& mp3)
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

    // Every entry stands on a frame header, and no frame overlaps the next entry: a table with entries
    // between frames would make the reader report more frames (and a longer file) than there are.
    // The entries ascend, so the headers are read in file order through one buffer: a seek and a small read
    // per entry would cost as much as scanning the file without a table.
    const auto restore = mp3.getPosition();
    const std::int64_t end = static_cast<std::int64_t>(table.back()) + 4;
    std::vector<std::uint8_t> buffer(static_cast<size_t>(std::min<std::int64_t>(seekCheckBufferBytes, end - table.front())));
    std::int64_t bufferStart = 0;
    std::int64_t bufferEnd = 0; // nothing buffered yet
    auto headerAt = [&](std::int64_t pos) -> const std::uint8_t* {
        if (pos < bufferStart || pos + 4 > bufferEnd)
        {
            const auto wanted = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), end - pos));
            if (!mp3.setPosition(pos))
                return nullptr;
            const int got = mp3.read(buffer.data(), wanted);
            bufferStart = pos;
            bufferEnd = pos + std::max(0, got);
            if (got < 4)
                return nullptr;
        }
        return buffer.data() + (pos - bufferStart);
    };
    bool ok = true;
    for (size_t i = 0; i < table.size() && ok; ++i)
    {
        const std::uint8_t* b = headerAt(table[i]);
        FrameHeader h;
        ok = b != nullptr && ParseHeader(b, h, true);
        if (ok && i + 1 < table.size() && h.length > 0)
            ok = static_cast<std::int64_t>(table[i + 1]) - table[i] >= h.length;
    }
    mp3.setPosition(restore);
    return ok;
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

bool FindFirstFrame(juce::InputStream& source)
{
    const auto total = source.getTotalLength();
    // Sliding one byte at a time: read through a buffer, then put the source where the frame is.
    juce::BufferedInputStream in(&source, 8192, false);
    std::uint8_t window[4];
    auto windowPos = in.getPosition();
    if (in.read(window, 4) != 4)
        return false;

    // The scan ends with the file's bytes, whatever the stream would go on giving (a device never ends).
    for (;;)
    {
        if (total >= 0 && windowPos + 4 > total)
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

void BuildSeekTable(std::vector<std::uint32_t>& table, juce::InputStream& stream, bool dropFirst)
{
    table.clear();
    stream.setPosition(0);
    const auto total = stream.getTotalLength();
    if (!FindFirstFrame(stream))
        return;

    // Offsets are 32-bit; frames beyond 4 GiB are not indexed.
    const auto limit = juce::jmin<juce::int64>(total, 0xFFFFFFFFll);
    while (stream.getPosition() < limit)
    {
        const auto p = stream.getPosition();
        std::uint8_t b[4];
        if (stream.read(b, 4) != 4)
            break; // short read: the position no longer moves, so the scan is over
        FrameHeader h;
        if (!plexo::mp3::ParseHeader(b, h, false) || h.length <= 0)
        {
            // Files joined end to end: the next one's ID3v2 tag stands between the frames.
            std::uint8_t tag[6];
            if (b[0] != 'I' || b[1] != 'D' || b[2] != '3' || stream.read(tag, 6) != 6)
                break;
            const juce::int64 size = (juce::int64(tag[2] & 0x7F) << 21) | (juce::int64(tag[3] & 0x7F) << 14)
                                     | (juce::int64(tag[4] & 0x7F) << 7) | juce::int64(tag[5] & 0x7F);
            if (p + 10 + size >= total)
                break;
            stream.setPosition(p + 10 + size);
            continue;
        }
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

bool LoadSeekTable(std::vector<std::uint32_t>& table, juce::InputStream& mp3Stream)
{
    table.clear();
    auto* fileStream = dynamic_cast<juce::FileInputStream*>(&mp3Stream);
    if (fileStream == nullptr)
        return false;
    const auto sidecar = GetSeekTablePath(fileStream->getFile());
    if (sidecar == juce::File() || !sidecar.existsAsFile())
        return false;

    juce::FileInputStream in(sidecar);
    const auto size = in.getTotalLength();
    if (in.failedToOpen() || size <= 0 || size > plexo::mp3::maxSidecarBytes)
        return false;
    juce::MemoryBlock text;
    if (in.readIntoMemoryBlock(text, size) != static_cast<size_t>(size))
        return false;

    if (!plexo::mp3::ParseSeekTableJson(static_cast<const char*>(text.getData()), text.getSize(), table)
        || !plexo::mp3::SeekTableMatches(table, mp3Stream))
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
    juce::FileInputStream in(fileStream->getFile());
    if (in.failedToOpen())
        return;
    std::vector<std::uint32_t> table;
    BuildSeekTable(table, in, true);
    plexo::mp3::WriteSeekTableFile(sidecar, table);
}
