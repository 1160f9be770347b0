/*
 * Moves audio between two clocks through a ring with one writer and one reader. Write advances
 * writePos and Read advances readPos; both count upward without wrapping to the ring size, and the
 * mask turns them into slots. Read smooths the fill level, derives a resampling ratio from its
 * distance to the target, and interpolates linearly between neighbouring frames.
 */
#include "platform/audio/DriftLink.h"

#include <algorithm>
#include <cmath>

namespace plexo {
namespace {

constexpr double kFillSmoothing = 0.01; // per read
constexpr double kGainPerFrame = 2.0e-6; // ratio change per frame of fill error
// Reached at a smoothed fill error of 1000 frames; an error of 500 gives a ratio of 1.001.
constexpr double kMaxCorrection = 0.002; // 2000 ppm

int NextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

// The mask works only because capacity is a power of two. Asking for 1000 frames with a target of
// 600 gives 1024 and 512.
DriftLink::DriftLink(int numChannels, int capacityFrames, int target)
    : channels(std::max(1, numChannels)), capacity(NextPowerOfTwo(std::max(16, capacityFrames))), mask(capacity - 1),
      targetFill(std::clamp(target, 2, capacity / 2)), storage((size_t) channels * (size_t) capacity, 0.0f),
      filteredFill(targetFill)
{
}

void DriftLink::Write(const float* const* source, int n) noexcept
{
    const auto w = writePos.load(std::memory_order_relaxed);
    const auto r = readPos.load(std::memory_order_acquire);
    const int space = capacity - (int) (w - r);
    const int frames = std::min(n, space);
    if (frames < n)
        overruns.fetch_add(1, std::memory_order_relaxed);
    for (int c = 0; c < channels; ++c)
    {
        float* ring = storage.data() + (size_t) c * (size_t) capacity;
        for (int i = 0; i < frames; ++i)
            ring[(w + (std::uint64_t) i) & (std::uint64_t) mask] = source != nullptr && source[c] != nullptr ? source[c][i] : 0.0f;
    }
    // Release publishes the samples written above; the reader's acquire load of writePos pairs
    // with it.
    writePos.store(w + (std::uint64_t) frames, std::memory_order_release);
}

void DriftLink::Read(float* const* destination, int n) noexcept
{
    const auto r = readPos.load(std::memory_order_relaxed);
    const int available = (int) (writePos.load(std::memory_order_acquire) - r);

    auto silence = [&] {
        for (int c = 0; c < channels; ++c)
            if (destination[c] != nullptr)
                std::fill(destination[c], destination[c] + n, 0.0f);
    };

    if (!started)
    {
        if (available < targetFill)
        {
            silence();
            return;
        }
        started = true;
        filteredFill = available;
    }

    filteredFill += kFillSmoothing * (available - filteredFill);
    ratio = 1.0 + std::clamp(kGainPerFrame * (filteredFill - targetFill), -kMaxCorrection, kMaxCorrection);

    // Interpolation also reads the frame after the last position. With frac 0.5, n 64 and ratio
    // 1.001 the last position is 63.563, so frames 0 to 64 are needed, 65 in all.
    const int needed = (int) std::floor(frac + (n - 1) * ratio) + 2;
    if (available < needed)
    {
        underruns.fetch_add(1, std::memory_order_relaxed);
        silence();
        started = false; // refill to the target before reading again
        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        if (destination[c] == nullptr)
            continue;
        const float* ring = storage.data() + (size_t) c * (size_t) capacity;
        double pos = frac;
        for (int k = 0; k < n; ++k, pos += ratio)
        {
            const auto i = (std::uint64_t) pos;
            const float t = (float) (pos - (double) i);
            const float a = ring[(r + i) & (std::uint64_t) mask];
            const float b = ring[(r + i + 1) & (std::uint64_t) mask];
            destination[c][k] = a + t * (b - a);
        }
    }
    const double end = frac + n * ratio;
    const auto consumed = (std::uint64_t) end;
    // The fractional part carries into the next call, keeping the read position continuous across
    // blocks.
    frac = end - (double) consumed;
    readPos.store(r + consumed, std::memory_order_release);
}

} // namespace plexo
