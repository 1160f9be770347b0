/*
 * Reads the header of a WAVE file opened for reading: form tag and type, then the sizes, then the
 * format body. Each chunk found is closed again before the next search, so searches stay at the
 * form's top level. 32-bit forms take their sizes from the headers, 64-bit ones from "ds64".
 */
#include "audio/formats/CWaveFile.h"

#include <limits>

namespace {
constexpr FourCC waveType = MakeFourCC("WAVE");
constexpr FourCC fmtId = MakeFourCC("fmt ");
} // namespace

CWaveFile::~CWaveFile() { CRiffFile::Close(); }

void CWaveFile::ReadWaveHeader()
{
    if (IsWriteMode() || !IsOpen())
    {
        riffOpen = false;
        return;
    }

    std::uint32_t size32 = 0;
    if (!Seek(0) || !ReadUInt32(formTag) || !ReadUInt32(size32) || !IsFormTag(formTag))
    {
        riffOpen = false;
        return;
    }
    FourCC formType = 0;
    riffOpen = ReadUInt32(formType);
    if (!riffOpen || formType != waveType)
        return;

    if (formTag == riffTag)
    {
        riffSize = size32;
        if (FindChunk(dataId))
        {
            dataSize = chunks.back().size;
            Ascend();
        }
    }
    else if (FindChunk(ds64Id))
    {
        // Sizes are kept only when the body holds both of them.
        std::uint64_t riff64 = 0;
        std::uint64_t data64 = 0;
        if (chunks.back().size >= 16 && ReadUInt64(riff64) && ReadUInt64(data64))
        {
            riffSize = riff64;
            // The stored size is unsigned; without the clamp, a value above the signed maximum
            // would turn negative in the cast.
            dataSize = static_cast<std::int64_t>(juce::jmin<std::uint64_t>(data64, (std::uint64_t) std::numeric_limits<std::int64_t>::max()));
        }
        Ascend();
    }

    bool formatOk = true;
    // The search wraps around, so a format chunk standing before "data" is still found.
    if (FindChunk(fmtId))
    {
        const auto& c = chunks.back();
        const auto fileLength = GetFileLength();
        // The body must be a plausible size and lie within the file before anything is allocated.
        formatOk = c.size <= maxFormatSize && c.start + 8 + c.size <= fileLength;
        if (formatOk)
        {
            format.assign(static_cast<size_t>(c.size), 0);
            formatOk = Read(format.data(), static_cast<int>(format.size())) == static_cast<int>(format.size());
        }
        if (formatOk && format.size() >= 2)
        {
            // Little-endian: bytes 01 00 give 1. In a 40-byte extensible body (0xFFFE), the
            // subformat's first two bytes, at 24, hold the actual tag.
            formatTag = static_cast<std::uint16_t>(format[0] | (format[1] << 8));
            if (format.size() == 40 && formatTag == 0xFFFE)
                formatTag = static_cast<std::uint16_t>(format[24] | (format[25] << 8));
        }
        if (!formatOk)
            format.clear();
        Ascend();
    }

    waveValid = riffSize != 0 && formatOk;
    Seek(12);
}
