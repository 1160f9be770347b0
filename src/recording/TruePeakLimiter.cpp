#include "recording/TruePeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace plexo {

namespace {

constexpr int kIntervalBack = InterSamplePeaks::intervalBack;
constexpr int kAverageRefresh = 1 << 16;

} // namespace

TruePeakLimiter::TruePeakLimiter(int numChannels, double sampleRate, double ceilingDb, double lookAheadMs,
                                 double releaseMs)
    : channels(std::clamp(numChannels, 1, 2)),
      window(std::max(1, static_cast<int>(std::lround(lookAheadMs * sampleRate / 1000.0)))),
      latency(kIntervalBack + window - 1),
      ceiling(static_cast<float>(std::pow(10.0, ceilingDb / 20.0))),
      release(static_cast<float>(1.0 - std::exp(-1000.0 / (std::max(releaseMs, 1.0) * std::max(sampleRate, 1.0))))),
      peaks(channels),
      lastInterval(static_cast<size_t>(channels), 0.0f),
      minValues(static_cast<size_t>(window + 1), 1.0f),
      minIndices(static_cast<size_t>(window + 1), 0),
      averageRing(static_cast<size_t>(window), 1.0f),
      averageSum(static_cast<double>(window)),
      delay(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(latency + 1), 0.0f))
{
}

float TruePeakLimiter::DetectPeak(int channel, float sample) noexcept
{
    const float interval = peaks.Next(channel, sample);
    const float peak = std::max(interval, lastInterval[(size_t) channel]);
    lastInterval[(size_t) channel] = interval;
    return peak;
}

float TruePeakLimiter::NextGain(float required) noexcept
{
    // Sliding minimum over the look-ahead.
    const int capacity = window + 1;
    while (minCount > 0)
    {
        const int back = (minHead + minCount - 1) % capacity;
        if (minValues[(size_t) back] < required)
            break;
        --minCount;
    }
    const int slot = (minHead + minCount) % capacity;
    minValues[(size_t) slot] = required;
    minIndices[(size_t) slot] = sampleNumber;
    ++minCount;
    while (minIndices[(size_t) minHead] <= sampleNumber - window)
    {
        minHead = (minHead + 1) % capacity;
        --minCount;
    }
    ++sampleNumber;
    const float minimum = minValues[(size_t) minHead];

    // Instant attack, exponential release, never above the minimum.
    released = minimum < released ? minimum : released + (minimum - released) * release;

    // Moving average of the same length.
    averageSum += static_cast<double>(released) - static_cast<double>(averageRing[(size_t) averagePos]);
    averageRing[(size_t) averagePos] = released;
    averagePos = (averagePos + 1) % window;
    if (++averageRefresh >= kAverageRefresh)
    {
        averageRefresh = 0;
        averageSum = 0.0;
        for (const float v : averageRing)
            averageSum += v;
    }
    return std::min(1.0f, static_cast<float>(averageSum / window));
}

void TruePeakLimiter::Process(juce::AudioBuffer<float>& block)
{
    const int c = std::min(channels, block.getNumChannels());
    const int n = block.getNumSamples();
    const int lineLength = latency + 1;
    for (int s = 0; s < n; ++s)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < c; ++ch)
            peak = std::max(peak, DetectPeak(ch, block.getSample(ch, s)));
        peaks.Step();

        const float required = peak > ceiling ? ceiling / peak : 1.0f;
        const float gain = NextGain(required);

        for (int ch = 0; ch < c; ++ch)
        {
            auto& line = delay[(size_t) ch];
            const float in = block.getSample(ch, s);
            const int readPos = (delayPos + 1) % lineLength; // the sample `latency` steps back
            line[(size_t) delayPos] = in;
            block.setSample(ch, s, line[(size_t) readPos] * gain);
        }
        delayPos = (delayPos + 1) % lineLength;
    }
}

} // namespace plexo
