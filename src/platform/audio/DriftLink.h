#pragma once
// Carries audio from one device clock to another: a single-producer single-consumer ring whose reader
// resamples by a ratio steered from the ring's fill, so a sub-device running a little fast or slow neither
// overflows nor runs dry. Neither side locks or allocates.

#include <atomic>
#include <cstdint>
#include <vector>

namespace plexo {

class DriftLink
{
public:
    /** capacityFrames is rounded up to a power of two; the reader starts once targetFill frames are queued. */
    DriftLink(int numChannels, int capacityFrames, int targetFill);

    /** Producer: queues n frames; frames that do not fit are dropped and counted. */
    void Write(const float* const* source, int n) noexcept;
    /** Consumer: produces n frames; zeros while starting or when starved (counted once started). */
    void Read(float* const* destination, int n) noexcept;

    std::uint64_t Overruns() const noexcept { return overruns.load(std::memory_order_relaxed); }
    std::uint64_t Underruns() const noexcept { return underruns.load(std::memory_order_relaxed); }
    double Ratio() const noexcept { return ratio; }

private:
    const int channels;
    const int capacity;
    const int mask;
    const int targetFill;
    std::vector<float> storage; // planar: channel c at c * capacity
    std::atomic<std::uint64_t> writePos { 0 };
    std::atomic<std::uint64_t> readPos { 0 };
    std::atomic<std::uint64_t> overruns { 0 };
    std::atomic<std::uint64_t> underruns { 0 };
    // consumer state
    bool started = false;
    double frac = 0.0;
    double ratio = 1.0;
    double filteredFill = 0.0;
};

} // namespace plexo
