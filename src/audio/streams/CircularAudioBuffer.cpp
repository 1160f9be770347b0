#include "audio/streams/CircularAudioBuffer.h"

#include <cstdint>

#if JUCE_USE_SSE_INTRINSICS
#include <xmmintrin.h>
#endif

namespace {

/** out = out + v * gain, or out = v * gain when `replace`, where v is the source sample, or 0 + the source
    sample when `plusZero` (a sample added into a cleared block: the same, but -0 becomes +0). The operations
    are juce::FloatVectorOperations' own, in the same order, so the results are the same bits. */
template <bool replace, bool plusZero>
void AddScaled(float* __restrict out, const float* __restrict source, int count, float gain) noexcept
{
    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    const __m128 g = _mm_set1_ps(gain);
    for (; i + 4 <= count; i += 4)
    {
        __m128 v = _mm_loadu_ps(source + i);
        if (plusZero)
            v = _mm_add_ps(_mm_setzero_ps(), v);
        v = _mm_mul_ps(v, g);
        if (!replace)
            v = _mm_add_ps(_mm_loadu_ps(out + i), v);
        _mm_storeu_ps(out + i, v);
    }
#endif
    for (; i < count; ++i)
    {
        float v = source[i];
        if (plusZero)
            v = 0.0f + v;
        out[i] = replace ? v * gain : out[i] + v * gain;
    }
}

/** Clips a span to +-bound in place. */
void ClipSpan(float* samples, int count, float bound) noexcept
{
    if (count > 0)
        juce::FloatVectorOperations::clip(samples, samples, -bound, bound, count);
}

/** The role of a channel in a layout of more than two channels (WAV order). */
enum class Role
{
    left,
    right,
    centre,
    lfe,
    leftSurround,
    rightSurround
};

Role RoleOf(int numSource, int source) noexcept
{
    if (source == 0)
        return Role::left;
    if (source == 1)
        return Role::right;
    switch (numSource)
    {
    case 3: return Role::centre;                                                     // L R C
    case 4: return source == 2 ? Role::leftSurround : Role::rightSurround;           // L R Ls Rs
    case 5: return source == 2 ? Role::centre : (source == 3 ? Role::leftSurround : Role::rightSurround);
    case 7:
        if (source == 4)
            return Role::centre;                                                     // the back centre
        break;
    default: break;
    }
    if (source == 2)
        return Role::centre;
    if (source == 3)
        return Role::lfe;
    // 5.1: Ls Rs; 6.1: Cs Ls Rs; 7.1: Lb Rb Ls Rs; wider: left and right in turn.
    const int first = numSource == 7 ? 5 : 4;
    return (source - first) % 2 == 0 ? Role::leftSurround : Role::rightSurround;
}

/** Asks the cache for count samples from p on, so that the next read finds them there. */
inline void PrefetchSpan(const float* p, int count) noexcept
{
    constexpr std::uintptr_t line = 64;
    const auto last = reinterpret_cast<std::uintptr_t>(p + count - 1);
    for (auto at = reinterpret_cast<std::uintptr_t>(p) & ~(line - 1); at <= last; at += line)
    {
        __builtin_prefetch(reinterpret_cast<const void*>(at), 0, 3);
        // The compiler may drop a loop whose only work is prefetching (it assumes such loops end and do
        // nothing); the empty statement is work it must keep, and costs no instruction.
        asm volatile("");
    }
}

} // namespace

void CircularAudioBuffer::StereoDownMix(int numSource, int source, float& left, float& right) noexcept
{
    const auto share = [numSource](int s, bool toLeft) {
        constexpr float side = 0.70710678f;
        switch (RoleOf(numSource, s))
        {
        case Role::left: return toLeft ? 1.0f : 0.0f;
        case Role::right: return toLeft ? 0.0f : 1.0f;
        case Role::centre: return side;
        case Role::lfe: return 0.0f;
        case Role::leftSurround: return toLeft ? side : 0.0f;
        case Role::rightSurround: return toLeft ? 0.0f : side;
        }
        return 0.0f;
    };
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (int s = 0; s < numSource; ++s)
    {
        sumLeft += share(s, true);
        sumRight += share(s, false);
    }
    left = sumLeft > 0.0f ? share(source, true) / sumLeft : 0.0f;
    right = sumRight > 0.0f ? share(source, false) / sumRight : 0.0f;
}

CircularAudioBuffer::CircularAudioBuffer(int capacity, int channels, float sampleBound)
    : juce::AbstractFifo(juce::jmax(1, capacity)),
      numChannels(juce::jmax(0, channels)),
      bound(sampleBound > 0.0f ? sampleBound : 0.0f),
      ringSize(juce::jmax(1, capacity)),
      memory(static_cast<size_t>(numChannels) * StrideFor(ringSize) + lineFloats, true),
      channelStarts(static_cast<size_t>(numChannels), nullptr)
{
    // Each channel begins on a cache line: a block then spans as few lines as it can, and no vector load of
    // a line's worth of samples straddles two.
    auto* base = memory.get();
    const auto misalignment = reinterpret_cast<std::uintptr_t>(base) % (lineFloats * sizeof(float));
    if (misalignment != 0)
        base += (lineFloats * sizeof(float) - misalignment) / sizeof(float);
    for (int ch = 0; ch < numChannels; ++ch)
        channelStarts[static_cast<size_t>(ch)] = base + static_cast<size_t>(ch) * StrideFor(ringSize);
}

size_t CircularAudioBuffer::StrideFor(int samples) noexcept
{
    return (static_cast<size_t>(samples) + lineFloats - 1) / lineFloats * lineFloats;
}

int64_t CircularAudioBuffer::GetFreeSpace()
{
    return getFreeSpace();
}

int64_t CircularAudioBuffer::GetNumReady()
{
    return getNumReady();
}

float CircularAudioBuffer::WriteGain(int blockChannels, int ringChannels) noexcept
{
    const int lo = juce::jmin(blockChannels, ringChannels), hi = juce::jmax(blockChannels, ringChannels);
    return hi > 0 ? static_cast<float>(lo) / static_cast<float>(hi) : 0.0f;
}

float CircularAudioBuffer::ReadGain(int outputChannels, int ringChannels) noexcept
{
    return outputChannels < ringChannels ? static_cast<float>(outputChannels) / static_cast<float>(ringChannels)
                                         : 1.0f;
}

void CircularAudioBuffer::Write(const juce::AudioBuffer<float>& block)
{
    WriteFrom(block.getArrayOfReadPointers(), block.getNumChannels(), block.getNumSamples());
}

int CircularAudioBuffer::WriteFrom(const float* const* source, int numSourceChannels, int numSamples) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    prepareToWrite(juce::jmax(0, numSamples), start1, size1, start2, size2);
    const int stored = size1 + size2;
    if (stored <= 0)
        return 0;

    if (DownMixes(numChannels, numSourceChannels))
    {
        float* const* ring = channelStarts.data();
        for (int d = 0; d < 2; ++d)
        {
            bool first = true;
            for (int s = 0; s < numSourceChannels; ++s)
            {
                float shares[2];
                StereoDownMix(numSourceChannels, s, shares[0], shares[1]);
                if (shares[d] == 0.0f)
                    continue;
                const auto put = [&](float* dst, const float* from, int n) {
                    if (n <= 0)
                        return;
                    if (first)
                        juce::FloatVectorOperations::copyWithMultiply(dst, from, shares[d], n);
                    else
                        juce::FloatVectorOperations::addWithMultiply(dst, from, shares[d], n);
                };
                put(ring[d] + start1, source[s], size1);
                put(ring[d] + start2, source[s] + size1, size2);
                first = false;
            }
            if (bound > 0.0f)
            {
                ClipSpan(ring[d] + start1, size1, bound);
                ClipSpan(ring[d] + start2, size2, bound);
            }
        }
    }
    else if (numSourceChannels > 0 && numChannels > 0)
    {
        const float gain = WriteGain(numSourceChannels, numChannels);
        float* const* ring = channelStarts.data();
        int lastDest = -1;
        // The first source paired with a ring channel replaces the span; later ones add to it. That is
        // the same as clearing the spans and adding every pair, without touching the samples twice.
        ChannelGain(numChannels, numSourceChannels, [&](int d, int s) {
            const bool first = d != lastDest;
            lastDest = d;
            const float* src = source[s];
            auto put = [&](float* dst, const float* from, int n) {
                if (n <= 0)
                    return;
                if (first)
                {
                    if (gain == 1.0f)
                        juce::FloatVectorOperations::copy(dst, from, n);
                    else
                        juce::FloatVectorOperations::copyWithMultiply(dst, from, gain, n);
                }
                else if (gain == 1.0f)
                    juce::FloatVectorOperations::add(dst, from, n);
                else
                    juce::FloatVectorOperations::addWithMultiply(dst, from, gain, n);
            };
            put(ring[d] + start1, src, size1);
            put(ring[d] + start2, src + size1, size2);
        });
        if (bound > 0.0f && Folds(numChannels, numSourceChannels))
        {
            ClipSpan(ring[numChannels - 1] + start1, size1, bound);
            ClipSpan(ring[numChannels - 1] + start2, size2, bound);
        }
    }
    else
    {
        for (int d = 0; d < numChannels; ++d)
        {
            juce::FloatVectorOperations::clear(channelStarts[static_cast<size_t>(d)] + start1, size1);
            if (size2 > 0)
                juce::FloatVectorOperations::clear(channelStarts[static_cast<size_t>(d)] + start2, size2);
        }
    }
    finishedWrite(stored);
    return stored;
}

void CircularAudioBuffer::PrefetchAfter(int start1, int size1, int start2, int size2) const noexcept
{
    // A deep ring is written long before it is read, so what a block takes is seldom still in the cache; the
    // few samples a block takes from each of many rings are too short a run for the hardware to foresee. The
    // next block most likely takes as many again from where this one ended.
    const int n = size1 + size2;
    if (n <= 0)
        return;
    int next = size2 > 0 ? start2 + size2 : start1 + size1;
    if (next >= ringSize)
        next -= ringSize;
    const int first = juce::jmin(n, ringSize - next);
    const float* const* ring = channelStarts.data();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        PrefetchSpan(ring[ch] + next, first);
        if (first < n)
            PrefetchSpan(ring[ch], n - first);
    }
}

void CircularAudioBuffer::Read(juce::AudioBuffer<float>& block)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    prepareToRead(juce::jmax(0, block.getNumSamples()), start1, size1, start2, size2);

    block.clear();
    if (size1 + size2 <= 0)
        return;

    const float* const* ring = channelStarts.data();
    if (DownMixes(block.getNumChannels(), numChannels))
    {
        for (int s = 0; s < numChannels; ++s)
        {
            float shares[2];
            StereoDownMix(numChannels, s, shares[0], shares[1]);
            for (int d = 0; d < 2; ++d)
            {
                if (shares[d] == 0.0f)
                    continue;
                block.addFrom(d, 0, ring[s] + start1, size1, shares[d]);
                if (size2 > 0)
                    block.addFrom(d, size1, ring[s] + start2, size2, shares[d]);
            }
        }
        if (bound > 0.0f)
            for (int d = 0; d < 2; ++d)
                ClipSpan(block.getWritePointer(d), size1 + size2, bound);
        finishedRead(size1 + size2);
        PrefetchAfter(start1, size1, start2, size2);
        return;
    }
    const float gain = ReadGain(block.getNumChannels(), numChannels);
    ChannelGain(block.getNumChannels(), numChannels, [&](int d, int s) {
        block.addFrom(d, 0, ring[s] + start1, size1, gain);
        if (size2 > 0)
            block.addFrom(d, size1, ring[s] + start2, size2, gain);
    });
    if (bound > 0.0f && Folds(block.getNumChannels(), numChannels))
        ClipSpan(block.getWritePointer(block.getNumChannels() - 1), size1 + size2, bound);
    finishedRead(size1 + size2);
    PrefetchAfter(start1, size1, start2, size2);
}

bool CircularAudioBuffer::ReadAdding(juce::AudioBuffer<float>& output, float gain) noexcept
{
    const int channels = output.getNumChannels();
    const int n = output.getNumSamples();
    if (numChannels <= 0 || numChannels > channels || n <= 0)
        return false;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    prepareToRead(n, start1, size1, start2, size2);
    if (size1 + size2 < n)
        return false; // nothing is taken before finishedRead

    // What Read and addFrom would do: Read clears the block, then its first span into block channel 0 is a
    // copy and every other span adds into the cleared samples; each output channel takes its ring channel
    // (ChannelGain at a gain of 1, as the ring has no more channels), and the first addFrom into a cleared
    // output copies, scaled. A gain of 0 adds nothing.
    if (gain != 0.0f)
    {
        const bool outputCleared = output.hasBeenCleared();
        const float* const* ring = channelStarts.data();
        for (int d = 0; d < channels; ++d)
        {
            const float* source = ring[juce::jmin(d, numChannels - 1)];
            float* out = output.getWritePointer(d);
            const bool replace = outputCleared && d == 0;
            if (replace)
                AddScaled<true, false>(out, source + start1, size1, gain);
            else if (d == 0)
                AddScaled<false, false>(out, source + start1, size1, gain);
            else
                AddScaled<false, true>(out, source + start1, size1, gain);
            if (replace)
                AddScaled<true, true>(out + size1, source + start2, size2, gain);
            else
                AddScaled<false, true>(out + size1, source + start2, size2, gain);
        }
    }
    finishedRead(size1 + size2);
    PrefetchAfter(start1, size1, start2, size2);
    return true;
}

void CircularAudioBuffer::Reset()
{
    reset();
}
