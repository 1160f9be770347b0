#pragma once
// A RIFF file that understands the WAVE header: the form size, the "data" size and the "fmt " body.

#include "audio/formats/CRiffFile.h"

#include <vector>

class CWaveFile : public CRiffFile
{
public:
    /** The largest "fmt " body accepted; real ones are 16 to 40 bytes. */
    static constexpr std::int64_t maxFormatSize = 1024;

    CWaveFile() = default;
    ~CWaveFile() override;

    /** For a file opened for reading: reads the form, the sizes and the "fmt " body, then stands at 12. */
    void ReadWaveHeader();

    bool IsWaveValid() const { return waveValid; }
    std::uint64_t GetRiffSize() const { return riffSize; }
    std::uint16_t GetFormatTag() const { return formatTag; }
    const std::vector<std::uint8_t>& GetFormat() const { return format; }

protected:
    bool waveValid = false;
    std::uint64_t riffSize = 0;
    std::uint16_t formatTag = 0;
    std::vector<std::uint8_t> format;
};
