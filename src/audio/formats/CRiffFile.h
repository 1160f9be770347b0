#pragma once
// A RIFF file (RIFF, RF64 or BW64) as a stack of open chunks over a CFile: reads chunks in place and
// appends new ones, rewriting the form size (or the "ds64" sizes) on close.

#include "audio/formats/CFile.h"

#include <vector>

class CRiffFile : public CFile
{
public:
    struct ChunkEntry
    {
        std::int64_t start = 0; // file position of the chunk's identifier
        FourCC id = 0;
        std::int64_t size = 0; // data size, without the pad byte
    };

    static constexpr FourCC riffTag = MakeFourCC("RIFF");
    static constexpr FourCC rf64Tag = MakeFourCC("RF64");
    static constexpr FourCC bw64Tag = MakeFourCC("BW64");
    static constexpr FourCC listId = MakeFourCC("LIST");
    static constexpr FourCC dataId = MakeFourCC("data");
    static constexpr FourCC ds64Id = MakeFourCC("ds64");

    CRiffFile() = default;
    int Close() override;

    /** For a file opened for appending: reads the form tag, size and type from the file's start.
        The write position (the end of the file) is not touched. */
    int ReadFormHeader(FourCC& formType, std::uint32_t& formSize);

    /** Reads the chunk header at the current position and opens it; false at the end, on a malformed
        identifier, or when the chunk would reach past the open chunk. */
    bool ReadChunk();

    /** Finds the next chunk with this identifier inside the open chunk (or at top level), wrapping
        around to the first child once; the chunk found is left open. */
    bool FindChunk(FourCC id);

    /** Closes the innermost chunk, in write mode writing its size and pad byte first. */
    void Ascend();

    int CreateChunk(FourCC id);
    int CreateList(FourCC listType);

    const std::vector<ChunkEntry>& GetChunks() const { return chunks; }
    std::int64_t GetDataSize() const { return dataSize; }
    bool IsRiffOpen() const { return riffOpen; }

    static bool IsFormTag(FourCC tag) { return tag == riffTag || tag == rf64Tag || tag == bw64Tag; }
    bool IsSixtyFourBitForm() const { return formTag == rf64Tag || formTag == bw64Tag; }

protected:
    std::int64_t dataSize = 0;
    FourCC formTag = 0;
    std::vector<ChunkEntry> chunks;
    bool riffOpen = false;
    /** A "ds64" chunk stands at offset 12 of a 64-bit form opened for appending, so its body may be rewritten. */
    bool ds64AtTwelve = false;
};
