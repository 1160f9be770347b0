#pragma once
// One meter cell: two peak followers written by the audio thread and read by the views, each by atomic
// exchange. The first falls at 20 dB per second (the views' peak), the second at 30 dB per second (their
// level).

#include <atomic>
#include <cmath>

struct Meter
{
    std::atomic<float> peak { 0.0f };
    std::atomic<float> level { 0.0f };

    float GetPeak() const noexcept { return peak.load(std::memory_order_acquire); }
    float GetLevel() const noexcept { return level.load(std::memory_order_acquire); }

    /** Audio thread: runs both followers over n samples and stores them. */
    void Follow(const float* samples, int n, float decaySlow, float decayFast) noexcept
    {
        float slow = peak.load(std::memory_order_relaxed);
        float fast = level.load(std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
        {
            const float x = std::abs(samples[i]);
            // A decayed value that is not a number gives way to |x|.
            const float s = slow * decaySlow;
            const float f = fast * decayFast;
            slow = (x < s) ? s : x;
            fast = (x < f) ? f : x;
        }
        peak.exchange(slow, std::memory_order_acq_rel);
        level.exchange(fast, std::memory_order_acq_rel);
    }
};

namespace plexo {

/** Per-sample decay of the slow follower (20 dB per second) at a sample rate; 1 without a rate. */
inline float MeterDecaySlow(double sampleRate) noexcept
{
    return sampleRate > 0.0 ? static_cast<float>(std::pow(10.0, -3.0 / (3.0 * sampleRate))) : 1.0f;
}

/** Per-sample decay of the fast follower (30 dB per second). */
inline float MeterDecayFast(double sampleRate) noexcept
{
    return sampleRate > 0.0 ? static_cast<float>(std::pow(10.0, -3.0 / (2.0 * sampleRate))) : 1.0f;
}

} // namespace plexo
