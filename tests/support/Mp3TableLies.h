#pragma once
// MP3 files and seek tables that tell lies only a full check finds: a file without the encoder's header frame
// (so nothing but its table says how many frames it has), and a table whose entries chain from frame to frame
// wherever a sampling check looks, and are made up everywhere else.

#include "audio/formats/Mp3Frames.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plexo::test {

/** The bytes of an MP3 file with its first frame (the encoder's Info/Xing frame) taken out. */
inline juce::MemoryBlock WithoutHeaderFrame(const juce::MemoryBlock& mp3)
{
    juce::MemoryInputStream in(mp3, false);
    std::vector<std::uint32_t> frames;
    BuildSeekTable(frames, in, false);
    if (frames.size() < 2)
        return mp3;
    juce::MemoryBlock out(mp3.getData(), frames[0]);
    out.append(static_cast<const char*>(mp3.getData()) + frames[1], mp3.getSize() - frames[1]);
    return out;
}

/** Sets the frame count that the encoder's Info/Xing frame (in bytes [from, to)) gives, so that a file made
    of repeated frames says how many it has; false when no such frame with a count stands there. */
inline bool SetHeaderFrameCount(std::uint8_t* bytes, size_t from, size_t to, std::uint32_t frames)
{
    for (const char* id : { "Info", "Xing" })
    {
        auto* tag = std::search(bytes + from, bytes + to, id, id + 4);
        if (tag + 12 > bytes + to || (tag[7] & 1) == 0)
            continue;
        for (int k = 0; k < 4; ++k)
            tag[8 + k] = static_cast<std::uint8_t>(frames >> (24 - 8 * k));
        return true;
    }
    return false;
}

/** A table of `entries` entries (more than the file's `frames`) that a check of seekCheckSamples evenly spaced
    entries passes: each of those, and the entry after it, is a real frame followed by the next, the last is
    the file's last frame, and the entries between are made up (ascending, between real frames). */
inline std::vector<std::uint32_t> SampledEntriesChain(const std::vector<std::uint32_t>& frames, size_t entries)
{
    const size_t last = entries - 1, samples = plexo::mp3::seekCheckSamples;
    std::vector<std::uint32_t> table(entries, 0);
    std::vector<bool> real(entries, false);
    for (size_t k = 0; k < samples; ++k)
    {
        const size_t at = last * k / (samples - 1);
        const size_t frame = (frames.size() - 1) * k / (samples - 1);
        table[at] = frames[frame];
        real[at] = true;
        if (at < last)
        {
            table[at + 1] = frames[frame + 1];
            real[at + 1] = true;
        }
    }
    // The made-up entries share the room between the real ones around them evenly.
    for (size_t i = 0; i < entries;)
    {
        size_t j = i + 1;
        while (j < entries && !real[j])
            ++j;
        for (size_t m = i + 1; m < j; ++m)
            table[m] = table[i] + static_cast<std::uint32_t>((std::uint64_t(table[j] - table[i]) * (m - i)) / (j - i));
        i = j;
    }
    return table;
}

} // namespace plexo::test
