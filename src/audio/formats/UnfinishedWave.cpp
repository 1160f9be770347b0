#include "audio/formats/UnfinishedWave.h"

#include "audio/formats/SafeWavAudioFormat.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t maxHeaderBytes = 4096; // JUCE's writer puts the audio within the first hundred bytes

std::uint32_t U32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint64_t U64(const std::uint8_t* p) { return U32(p) | std::uint64_t(U32(p + 4)) << 32; }

void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

void Put64(std::uint8_t* p, std::uint64_t v)
{
    Put32(p, std::uint32_t(v));
    Put32(p + 4, std::uint32_t(v >> 32));
}

bool Is(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

bool ReadAt(int fd, void* dest, std::size_t n, off_t at)
{
    return plexo::files::ReadAt(fd, dest, n, at) == n;
}

using plexo::files::WriteAt;

/** A whole chunk after the audio: where it starts, where it ends (with its pad byte), and whether it is one
    of the marker chunks the program appends ("cue ", or "LIST" of type "adtl"). */
struct TailChunk
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool markers = false;
};

bool IsChunkId(const std::uint8_t* id)
{
    for (int i = 0; i < 4; ++i)
        if (!(id[i] == ' ' || (id[i] >= '0' && id[i] <= '9') || (id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= 'a' && id[i] <= 'z')))
            return false;
    return true;
}

/** Walks the chunks from `from` to the end of the file, collecting the whole ones in order and stopping at
    the first that is torn (runs past the end) or is no chunk at all. True when what follows the audio
    reads as chunks: at least one whole chunk, or a torn marker chunk (a markers write cut short). */
bool ReadTail(int fd, std::int64_t from, std::int64_t length, std::vector<TailChunk>& chunks)
{
    constexpr std::size_t maxChunks = 4096; // a tail of more than this is not what anybody appends
    bool tornMarkers = false;
    for (std::int64_t pos = from; pos + 8 <= length && chunks.size() < maxChunks;)
    {
        std::uint8_t header[12] = {};
        if (!ReadAt(fd, header, 8, pos) || !IsChunkId(header))
            break;
        const std::uint32_t size = U32(header + 4);
        const bool list = Is(header, "LIST");
        const bool markers = Is(header, "cue ")
                             || (list && size >= 4 && pos + 12 <= length && ReadAt(fd, header + 8, 4, pos + 8)
                                 && Is(header + 8, "adtl"));
        const std::int64_t end = pos + 8 + static_cast<std::int64_t>(size);
        if (end > length)
        {
            tornMarkers = chunks.empty() && (markers || list);
            break;
        }
        // A pad byte missing at the very end is no tear.
        const std::int64_t next = std::min<std::int64_t>(end + (size & 1), length);
        chunks.push_back({ pos, next, markers });
        pos = next;
    }
    return !chunks.empty() || tornMarkers;
}

} // namespace

namespace plexo {

bool RepairUnfinishedWave(const juce::File& file, bool dropMarkerChunks)
{
    // Opened once, a link at the name never followed: the repair reads and writes what was opened.
    files::OpenRules rules;
    rules.followLinks = false;
    const auto opened = files::OpenRegularFile(file, rules, true);
    return opened.IsOpen() && RepairUnfinishedWave(opened.Get(), dropMarkerChunks);
}

bool RepairUnfinishedWave(int fd, bool dropMarkerChunks)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const std::int64_t length = info.st_size;

    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::int64_t>(length, maxHeaderBytes)));
    if (head.size() < 12 || !ReadAt(fd, head.data(), head.size(), 0))
        return false;
    bool sixtyFour = Is(head.data(), "RF64");
    if (!(sixtyFour || Is(head.data(), "RIFF")) || !Is(head.data() + 8, "WAVE"))
        return false;

    // The chunks before the audio, as the writer laid them out.
    std::int64_t pos = 12, dataStart = -1, ds64At = -1;
    std::uint32_t reserve = 0; // the size of the writer's "JUNK" reserve at 12, 0 without one
    int blockAlign = 0;
    const auto headBytes = static_cast<std::int64_t>(head.size());
    while (pos + 8 <= headBytes)
    {
        const auto* chunk = head.data() + pos;
        const std::uint32_t size = U32(chunk + 4);
        if (Is(chunk, "data"))
        {
            dataStart = pos + 8;
            break;
        }
        if (pos + 8 + static_cast<std::int64_t>(size) > headBytes)
            return false;
        if (pos == 12 && Is(chunk, "ds64") && size >= 28)
            ds64At = pos;
        else if (pos == 12 && Is(chunk, "JUNK"))
            reserve = size;
        else if (Is(chunk, "fmt ") && size >= 16)
            blockAlign = chunk[8 + 12] | chunk[8 + 13] << 8;
        pos += 8 + size + (size & 1);
    }
    if (dataStart < 0 || blockAlign <= 0 || (sixtyFour && ds64At < 0))
        return false;
    const std::int64_t dataSizeAt = dataStart - 4;

    // What follows the audio the header declares: whole chunks that another tool (or a finished writer)
    // put there stay, and that audio is all there is. Bytes that do not read as chunks are audio that
    // reached the disk after the last header flush: every whole frame of it counts.
    std::int64_t audio = length - dataStart;
    const auto declared = sixtyFour ? U64(head.data() + ds64At + 16) : std::uint64_t(U32(head.data() + dataSizeAt));
    std::vector<TailChunk> tail;
    bool chunksFollow = false;
    if (declared <= static_cast<std::uint64_t>(audio))
    {
        const auto end = dataStart + static_cast<std::int64_t>(declared + (declared & 1));
        chunksFollow = end >= length || ReadTail(fd, end, length, tail);
        if (chunksFollow)
            audio = static_cast<std::int64_t>(declared);
    }
    std::int64_t newLength = 0;
    std::vector<std::int64_t> retired; // marker chunks that other chunks follow: they become "JUNK" in place
    if (chunksFollow)
    {
        // The markers the program appends go, to be written again from the markers file; a chunk that
        // follows them keeps its place.
        while (dropMarkerChunks && !tail.empty() && tail.back().markers)
            tail.pop_back();
        for (const auto& chunk : tail)
            if (dropMarkerChunks && chunk.markers)
                retired.push_back(chunk.start);
        if (!tail.empty())
            newLength = tail.back().end; // the audio stays as declared: the chunks after it keep their places
    }
    if (newLength == 0)
    {
        audio -= audio % blockAlign;
        newLength = dataStart + audio + (audio & 1);
    }
    const auto formSize = static_cast<std::uint64_t>(newLength - 8);

    std::vector<std::uint8_t> header(head.begin(), head.begin() + dataStart);
    if (!sixtyFour && formSize > 0xFFFFFFFFu)
    {
        // Past 4 GB: the writer's reserve becomes the chunk of 64-bit sizes, the rest of it stays padding.
        const std::int64_t rest = std::int64_t(reserve) - 28;
        if (reserve < 28 || (rest != 0 && rest < 8))
            return false;
        std::memcpy(header.data(), "RF64", 4);
        std::memcpy(header.data() + 12, "ds64", 4);
        Put32(header.data() + 16, 28);
        std::memset(header.data() + 20, 0, 28);
        if (rest > 0)
        {
            std::memcpy(header.data() + 48, "JUNK", 4);
            Put32(header.data() + 52, static_cast<std::uint32_t>(rest - 8));
        }
        sixtyFour = true;
        ds64At = 12;
    }
    if (sixtyFour)
    {
        Put32(header.data() + 4, 0xFFFFFFFFu);
        Put64(header.data() + ds64At + 8, formSize);
        Put64(header.data() + ds64At + 16, static_cast<std::uint64_t>(audio));
        Put32(header.data() + dataSizeAt, 0xFFFFFFFFu);
    }
    else
    {
        Put32(header.data() + 4, static_cast<std::uint32_t>(formSize));
        Put32(header.data() + dataSizeAt, static_cast<std::uint32_t>(audio));
    }

    // The cut first (a pad byte appears as a zero), then the header in one write: between the two, the
    // file still reads as it did before.
    if (newLength != length && ::ftruncate(fd, newLength) != 0)
        return false;
    if (::fsync(fd) != 0 || !WriteAt(fd, header.data(), header.size(), 0))
        return false;
    for (const auto at : retired)
        if (!WriteAt(fd, "JUNK", 4, static_cast<off_t>(at)))
            return false;
    return ::fsync(fd) == 0;
}

} // namespace plexo
