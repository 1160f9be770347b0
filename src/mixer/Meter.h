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

    /** Audio thread: Follow over n samples of +0, without reading them. The same steps as Follow, so the
        values come out bit for bit the same; a follower that silence no longer moves is left alone. Returns
        false when neither follower moved (both are at their floor). */
    bool FollowSilence(int n, float decaySlow, float decayFast) noexcept
    {
        const float slow = peak.load(std::memory_order_relaxed);
        const float fast = level.load(std::memory_order_relaxed);
        const float s = Fall(slow, n, decaySlow);
        const float f = Fall(fast, n, decayFast);
        if (s != slow || std::signbit(slow))
            peak.exchange(s, std::memory_order_acq_rel);
        if (f != fast || std::signbit(fast))
            level.exchange(f, std::memory_order_acq_rel);
        return s != slow || f != fast || std::signbit(slow) || std::signbit(fast);
    }

private:
    /** n steps of a follower over +0: it decays while above 0, anything else becomes +0. */
    static float Fall(float v, int n, float decay) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float d = v * decay;
            const float next = (0.0f < d) ? d : 0.0f;
            if (next == v && !std::signbit(v))
                break; // a fixed point: the remaining steps change nothing
            v = next;
        }
        return v;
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
