#pragma once
// One meter cell: two peak followers written by the audio thread and read by the views, each by atomic
// exchange. The first falls at 20 dB per second (the views' peak), the second at 30 dB per second (their
// level).

#include <atomic>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    /** Audio thread: Follow for each of count meters over its own samples, n of each, several meters side by
        side. Each follower's steps depend on the one before, so a meter alone waits on them; side by side
        they overlap. Every value comes out bit for bit as Follow gives it. */
    static void FollowAll(Meter* const* meters, const float* const* samples, int count, int n, float decaySlow,
                          float decayFast) noexcept
    {
        int m = 0;
#if defined(__SSE2__)
        for (; m + 8 <= count; m += 8)
            FollowLanes<2>(meters + m, samples + m, n, decaySlow, decayFast);
        for (; m + 4 <= count; m += 4)
            FollowLanes<1>(meters + m, samples + m, n, decaySlow, decayFast);
#endif
        for (; m < count; ++m)
            meters[m]->Follow(samples[m], n, decaySlow, decayFast);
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
#if defined(__SSE2__)
    /** Follow for 4 x V meters, one per lane. A lane's step is Follow's: the product, then the larger of it
        and |x|, where maxps(s, x) is (s > x) ? s : x, which is Follow's (x < s) ? s : x to the bit (a NaN on
        either side gives x, equal values give x). */
    template <int V>
    static void FollowLanes(Meter* const* meters, const float* const* samples, int n, float decaySlow,
                            float decayFast) noexcept
    {
        const __m128 dSlow = _mm_set1_ps(decaySlow), dFast = _mm_set1_ps(decayFast);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        __m128 slow[V], fast[V];
        for (int v = 0; v < V; ++v)
        {
            Meter* const* four = meters + 4 * v;
            slow[v] = _mm_setr_ps(four[0]->peak.load(std::memory_order_relaxed), four[1]->peak.load(std::memory_order_relaxed),
                                  four[2]->peak.load(std::memory_order_relaxed), four[3]->peak.load(std::memory_order_relaxed));
            fast[v] = _mm_setr_ps(four[0]->level.load(std::memory_order_relaxed), four[1]->level.load(std::memory_order_relaxed),
                                  four[2]->level.load(std::memory_order_relaxed), four[3]->level.load(std::memory_order_relaxed));
        }
        const auto step = [&](int v, __m128 x) noexcept {
            slow[v] = _mm_max_ps(_mm_mul_ps(slow[v], dSlow), x);
            fast[v] = _mm_max_ps(_mm_mul_ps(fast[v], dFast), x);
        };
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            __m128 rows[V][4];
            for (int v = 0; v < V; ++v)
            {
                const float* const* four = samples + 4 * v;
                __m128 r0 = _mm_loadu_ps(four[0] + i), r1 = _mm_loadu_ps(four[1] + i);
                __m128 r2 = _mm_loadu_ps(four[2] + i), r3 = _mm_loadu_ps(four[3] + i);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3); // now r0 holds sample i of each meter, r1 sample i + 1, ...
                rows[v][0] = _mm_and_ps(r0, magnitude);
                rows[v][1] = _mm_and_ps(r1, magnitude);
                rows[v][2] = _mm_and_ps(r2, magnitude);
                rows[v][3] = _mm_and_ps(r3, magnitude);
            }
            for (int k = 0; k < 4; ++k)
                for (int v = 0; v < V; ++v)
                    step(v, rows[v][k]);
        }
        for (; i < n; ++i)
            for (int v = 0; v < V; ++v)
            {
                const float* const* four = samples + 4 * v;
                step(v, _mm_and_ps(_mm_setr_ps(four[0][i], four[1][i], four[2][i], four[3][i]), magnitude));
            }
        for (int v = 0; v < V; ++v)
        {
            alignas(16) float peaks[4], levels[4];
            _mm_store_ps(peaks, slow[v]);
            _mm_store_ps(levels, fast[v]);
            for (int k = 0; k < 4; ++k)
            {
                meters[4 * v + k]->peak.exchange(peaks[k], std::memory_order_acq_rel);
                meters[4 * v + k]->level.exchange(levels[k], std::memory_order_acq_rel);
            }
        }
    }
#endif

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
