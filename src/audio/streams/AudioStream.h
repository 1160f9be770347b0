#pragma once
// The sample pipe between sources, players and files. Every count is in samples per channel (frames).

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/**
    Five operations shared by every stream, so a player does not care where its samples come from.

    Caller protocol: a reader calls GetNumReady first and Reads a block of n samples only when the count,
    compared as an unsigned 64-bit number, is at least n (so -1, "without limit", is always enough).
    A writer that must not lose samples checks GetFreeSpace before it Writes.
*/
namespace plexo {

/** True when a stream's ready count covers a block of n samples (-1 covers any block). */
inline bool HasReady(int64_t ready, int n) noexcept
{
    return static_cast<uint64_t>(ready) >= static_cast<uint64_t>(n);
}

} // namespace plexo

class AudioStream
{
public:
    virtual ~AudioStream() = default;

    /** Samples that Write can take now. */
    virtual int64_t GetFreeSpace() = 0;

    /** Writes the block. */
    virtual void Write(const juce::AudioBuffer<float>& block) = 0;

    /** Samples that Read can deliver now; -1 means without limit. */
    virtual int64_t GetNumReady() = 0;

    /** Fills the block. */
    virtual void Read(juce::AudioBuffer<float>& block) = 0;

    /** Adds the next output.getNumSamples() samples at `gain` into `output` in one pass: bit for bit what Read
        into a block of output's shape followed by output.addFrom(channel, 0, block, channel, 0, n, gain) for
        every channel gives. False, with nothing read, where the stream cannot (then Read is the way). */
    virtual bool ReadAdding(juce::AudioBuffer<float>& output, float gain) noexcept
    {
        juce::ignoreUnused(output, gain);
        return false;
    }

    /** Empties, rewinds or closes the stream, depending on the kind of stream. */
    virtual void Reset() = 0;

    /** Controlling thread: whether a consumer is taking samples now (a player asked to play). A stream that
        reads ahead keeps its reader's pace only while one is. */
    virtual void SetConsumerActive(bool active) noexcept { juce::ignoreUnused(active); }

    /** Consumer's thread: a source that starts from silence may take its first block of n samples: the stream
        holds enough to ride out what the consumer may take at once before the read-ahead runs again. */
    virtual bool ReadyToStart(int n) noexcept { return plexo::HasReady(GetNumReady(), n); }

    /** Consumer's thread: everything up to the stream's end is in what GetNumReady counts. */
    virtual bool AtEnd() const noexcept { return false; }
};
