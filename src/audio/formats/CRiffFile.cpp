/*
 * Walks and writes the nested chunks of a RIFF-style file. chunks is a stack of the chunks now
 * open, innermost last: ReadChunk and CreateChunk push, Ascend pops. In append mode sizes are
 * known only afterwards, so Ascend fills in each chunk's size and Close the size of the whole
 * form. Close does this only after ReadFormHeader has accepted the existing header.
 */
#include "audio/formats/CRiffFile.h"

namespace {
bool IsIdByte(std::uint8_t c) { return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Bodies of odd length are followed by a pad byte that the size leaves out: start 12 and size 5
// end at 12 + 8 + 5 + 1 = 26.
std::int64_t PaddedEnd(const CRiffFile::ChunkEntry& c) { return c.start + 8 + c.size + (c.size & 1); }
} // namespace

int CRiffFile::ReadFormHeader(FourCC& formType, std::uint32_t& formSize)
{
    riffOpen = false;
    ds64AtTwelve = false;
    if (!IsWriteMode())
        return resultNotWritable;

    if (!IsOpen())
        return resultNoFile;

    // From the start of the file this object opened, without moving the write position.
    int result = resultOk;
    std::uint8_t header[12];
    if (ReadAt(0, header, 8) != 8)
    {
        result = resultOpenFailed;
    }
    else
    {
        formTag = juce::ByteOrder::littleEndianInt(header);
        formSize = juce::ByteOrder::littleEndianInt(header + 4);
        if (!IsFormTag(formTag))
            result = resultNotRiff;
        else if (ReadAt(8, header + 8, 4) != 4)
            result = resultOpenFailed;
        else
            formType = juce::ByteOrder::littleEndianInt(header + 8);
    }

    if (result == resultOk && IsSixtyFourBitForm())
    {
        // The sizes live in "ds64". Take the current data size from it so that closing after appending
        // other chunks rewrites the body with the real size instead of zero.
        std::uint8_t ds64[24];
        // The 24 bytes start at offset 12, so ds64 + 16 is file offset 28, the data size. A body
        // of at least 28 bytes is required because Close overwrites that many from offset 20.
        if (ReadAt(12, ds64, 24) == 24 && juce::ByteOrder::littleEndianInt(ds64) == ds64Id
            && juce::ByteOrder::littleEndianInt(ds64 + 4) >= 28)
        {
            ds64AtTwelve = true;
            if (dataSize == 0)
                dataSize = static_cast<std::int64_t>(juce::ByteOrder::littleEndianInt64(ds64 + 16));
        }
    }

    riffOpen = result == resultOk;
    return result;
}

bool CRiffFile::ReadChunk()
{
    const auto p = GetPosition();
    if (p < 0)
        return false;

    std::uint8_t header[8];
    if (Read(header, 8) != 8)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!IsIdByte(header[i]))
            return false;

    const ChunkEntry entry{ p, juce::ByteOrder::littleEndianInt(header), juce::ByteOrder::littleEndianInt(header + 4) };
    // Once the position reaches the end of the innermost open chunk this fails, which stops
    // FindChunk from walking out of its parent. The position has then already moved past the eight
    // bytes read.
    if (!chunks.empty() && !(p + entry.size < PaddedEnd(chunks.back())))
        return false;

    chunks.push_back(entry);
    return true;
}

bool CRiffFile::FindChunk(FourCC id)
{
    // The first pass searches from the current position, the second from the first child of the
    // open chunk, so order in the file does not matter. A match stays open with the position at
    // its body, and the caller leaves it with Ascend.
    for (int pass = 0; pass < 2; ++pass)
    {
        while (ReadChunk())
        {
            if (chunks.back().id == id)
                return true;
            Ascend();
        }
        if (pass == 0)
        {
            std::int64_t firstChild = 12;
            // A list's children follow its four-byte type: for a list at 36 they begin at 36 + 8 +
            // 4 = 48.
            if (!chunks.empty())
                firstChild = chunks.back().start + 8 + (chunks.back().id == listId ? 4 : 0);
            if (!Seek(firstChild))
                return false;
        }
    }
    return false;
}

void CRiffFile::Ascend()
{
    if (chunks.empty())
        return;
    auto& c = chunks.back();

    if (IsWriteMode())
    {
        // The size is whatever was written since the header: start 100 and position 113 give 5,
        // then a pad byte goes in at 113.
        c.size = juce::jmax<std::int64_t>(0, GetPosition() - c.start - 8);
        if ((c.size & 1) != 0)
        {
            const std::uint8_t pad = 0;
            Write(&pad, 1);
        }
        Seek(c.start + 4);
        if (c.id == dataId)
            dataSize = c.size;
        // In the 64-bit form the data chunk's own field holds only this marker; the real size
        // waits in dataSize until Close writes it to ds64.
        const bool unsized = c.id == dataId && IsSixtyFourBitForm();
        WriteUInt32(unsized ? 0xFFFFFFFFu : static_cast<std::uint32_t>(c.size));
    }

    // Needed in both modes: it skips an unread body, or returns from the size field to the end. It
    // must precede pop_back, which ends the life of c.
    Seek(PaddedEnd(c));
    chunks.pop_back();
}

int CRiffFile::CreateChunk(FourCC id)
{
    if (!IsOpen() || !IsWriteMode())
        return resultNoFile;
    const auto start = GetPosition();
    const std::uint8_t header[8] = { static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                                     static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24), 0, 0, 0, 0 };
    if (!Write(header, sizeof(header)))
        return resultWriteFailed;
    // Pushed only once the header is written, so Ascend never patches a chunk that failed to
    // start. Size 0 holds the place until then.
    chunks.push_back({ start, id, 0 });
    return resultOk;
}

int CRiffFile::CreateList(FourCC listType)
{
    const int r = CreateChunk(listId);
    if (r != resultOk)
        return r;
    // The type belongs to the body, so an empty list ends up with size 4.
    return WriteUInt32(listType) ? resultOk : resultWriteFailed;
}

int CRiffFile::Close()
{
    if (riffOpen && IsWriteMode())
    {
        // Innermost first: each Ascend leaves the position at that chunk's end, from which the
        // enclosing chunk is measured.
        while (!chunks.empty())
            Ascend();

        const auto p = GetPosition();
        if (p > 8)
        {
            if (formTag == riffTag)
            {
                Seek(4);
                // The form size leaves out the tag and the size field itself: 1000 bytes give 992.
                WriteUInt32(static_cast<std::uint32_t>(p - 8));
            }
            else if (IsSixtyFourBitForm() && ds64AtTwelve)
            {
                Seek(20);
                WriteUInt64(static_cast<std::uint64_t>(p - 8));
                WriteUInt64(static_cast<std::uint64_t>(dataSize));
                // The last 12 of the 28 bytes are zeroed.
                WriteUInt64(0);
                WriteUInt32(0);
            }
        }
    }
    chunks.clear();
    riffOpen = false;
    ds64AtTwelve = false;
    return CFile::Close();
}
