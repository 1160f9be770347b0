#pragma once
// The stereo buffer operations of the gain controls, honouring the buffer's cleared flag (the JUCE buffer's
// record that it holds only zeros), on channels 0 and 1.
//
//   Copy          a cleared source zeroes the destination unless it is already cleared (flag untouched);
//                 otherwise the samples are copied and the destination is no longer cleared.
//   CopyWithGain  gain 1 copies, gain 0 zeroes the destination unless it is cleared (flag untouched),
//                 any other gain writes source x gain; the flag is reset except in the zero case.
//   Add           nothing for a cleared source; a cleared destination receives a copy and loses the flag;
//                 otherwise destination += source.
//   ApplyGain     nothing for gain 1 or a cleared buffer; gain 0 zeroes (flag untouched); otherwise multiplies.
//   Silence       zeroes both channels and sets the flag, unless already cleared.
//
// Gains compare as JUCE's approximate float comparison does: IsUnityGain / IsZeroGain below.
// Every operation works on at most the first two channels and on the samples both buffers have.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace plexo::buffer_ops {

using Buffer = juce::AudioBuffer<float>;

inline bool IsUnityGain(float g) noexcept
{
    const float d = std::abs(g - 1.0f);
    return d <= std::numeric_limits<float>::min() || d <= std::numeric_limits<float>::epsilon() * std::max(1.0f, std::abs(g));
}

inline bool IsZeroGain(float g) noexcept { return std::abs(g) <= std::numeric_limits<float>::min(); }

/** The stereo channels an operation touches on this buffer (0, 1 or 2). */
inline int StereoChannels(const Buffer& b) noexcept { return std::min(2, b.getNumChannels()); }

/** Samples an operation from source into destination covers: the destination's, bounded by the source's. */
inline int CommonSamples(const Buffer& src, const Buffer& dst) noexcept
{
    return std::min(src.getNumSamples(), dst.getNumSamples());
}

inline void Copy(const Buffer& src, Buffer& dst) noexcept
{
    if (&src == &dst)
        return;
    const int n = CommonSamples(src, dst);
    const int channels = std::min(StereoChannels(src), StereoChannels(dst));
    if (n <= 0 || channels == 0)
        return;
    if (src.hasBeenCleared())
    {
        if (!dst.hasBeenCleared())
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::clear(dst.getWritePointer(c), n);
        return;
    }
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::copy(dst.getWritePointer(c), src.getReadPointer(c), n);
}

inline void CopyWithGain(const Buffer& src, Buffer& dst, float gain) noexcept
{
    const int n = CommonSamples(src, dst);
    const int channels = std::min(StereoChannels(src), StereoChannels(dst));
    if (n <= 0 || channels == 0)
        return;
    if (IsZeroGain(gain))
    {
        if (!dst.hasBeenCleared())
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::clear(dst.getWritePointer(c), n);
        return;
    }
    if (IsUnityGain(gain))
    {
        if (&src != &dst)
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::copy(dst.getWritePointer(c), src.getReadPointer(c), n);
        dst.setNotClear();
        return;
    }
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::copyWithMultiply(dst.getWritePointer(c), src.getReadPointer(c), gain, n);
}

inline void Add(const Buffer& src, Buffer& dst) noexcept
{
    const int n = CommonSamples(src, dst);
    const int channels = std::min(StereoChannels(src), StereoChannels(dst));
    if (n <= 0 || channels == 0 || src.hasBeenCleared())
        return;
    if (dst.hasBeenCleared())
    {
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::copy(dst.getWritePointer(c), src.getReadPointer(c), n);
        return;
    }
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::add(dst.getWritePointer(c), src.getReadPointer(c), n);
}

inline void ApplyGain(Buffer& b, float gain) noexcept
{
    const int n = b.getNumSamples();
    if (n <= 0 || IsUnityGain(gain) || b.hasBeenCleared())
        return;
    // Writing through the raw pointers keeps the cleared flag as it is (it is already false here).
    float* const* channels = b.getArrayOfWritePointers();
    for (int c = 0; c < StereoChannels(b); ++c)
    {
        if (IsZeroGain(gain))
            juce::FloatVectorOperations::clear(channels[c], n);
        else
            juce::FloatVectorOperations::multiply(channels[c], gain, n);
    }
}

inline void Silence(Buffer& b) noexcept
{
    if (b.hasBeenCleared())
        return;
    if (b.getNumChannels() <= 2)
    {
        b.clear(); // zeroes and sets the flag
        return;
    }
    for (int c = 0; c < 2; ++c)
        b.clear(c, 0, b.getNumSamples());
}

} // namespace plexo::buffer_ops
