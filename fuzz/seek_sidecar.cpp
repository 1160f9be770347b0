// The ".rsk" sidecar parser and its fit check against a small MP3 stream, and the frame scan (with its
// bounded first-frame search) and the chain check over the same bytes.

#include "audio/formats/Mp3Frames.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::vector<std::uint32_t> table;
    if (plexo::mp3::ParseSeekTableJson(reinterpret_cast<const char*>(data), size, table))
    {
        // Six 417-byte MPEG-1 Layer III frames.
        std::vector<std::uint8_t> mp3;
        for (int i = 0; i < 6; ++i)
        {
            const std::uint8_t header[4] = { 0xFF, 0xFB, 0x90, 0x00 };
            mp3.insert(mp3.end(), header, header + 4);
            mp3.resize(mp3.size() + 413, 0);
        }
        juce::MemoryInputStream in(mp3.data(), mp3.size(), false);
        plexo::mp3::SeekTableMatches(table, in);
    }
    juce::MemoryInputStream raw(data, size, false);
    BuildSeekTable(table, raw, true);
    // The chain check over the same bytes: the table the scan built, and one entry short of it.
    plexo::mp3::SeekTableMatches(table, raw);
    if (table.size() > 1)
    {
        table.pop_back();
        plexo::mp3::SeekTableMatches(table, raw);
    }
    return 0;
}
