/*
 * Turns a sample stream down under a ceiling and measures what that cost. For each sample, Process
 * has DetectPeak find the peak around a slightly earlier input, NextGain turn the loudest
 * channel's need into one smoothed gain, and the delay lines supply the sample that gain was
 * worked out for. The same loop gathers energies, which EndWindow closes into records for
 * MostTurnedDown to choose from. State carries over between calls, so a stream's blocks must come
 * in order.
 */
#include "recording/TruePeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace plexo {

namespace {

constexpr int kIntervalBack = InterSamplePeaks::intervalBack;
constexpr int kAverageRefresh = 1 << 16;
/** A window's output is sound when its mean square is above this (-70 dBFS). */
constexpr double soundFloor = 1.0e-7;
constexpr double highShareFromHz = 300.0;

// Never gives less than 1, because the results serve as ring sizes and divisors; 5 ms at 44100 Hz
// is 220.5, rounded to 221.
int Samples(double ms, double rate) { return std::max(1, static_cast<int>(std::lround(ms * rate / 1000.0))); }

} // namespace

// Members initialise in the header's order, so window, minWindow and latency are ready to size the
// rings. At 48 kHz the defaults give 240 and 528 samples for the first two. The average starts
// full of ones, so the gain starts at 1.
TruePeakLimiter::TruePeakLimiter(int numChannels, double sampleRate, double ceilingDb, double lookAheadMs,
                                 double releaseMs, double holdMs, std::uint64_t expectedSamples)
    : channels(std::clamp(numChannels, 1, 2)),
      window(Samples(lookAheadMs, std::max(sampleRate, 1.0))),
      minWindow(window + (holdMs > 0.0 ? Samples(holdMs, std::max(sampleRate, 1.0)) : 0)),
      latency(kIntervalBack + window - 1),
      ceiling(static_cast<float>(std::pow(10.0, ceilingDb / 20.0))),
      release(static_cast<float>(1.0 - std::exp(-1000.0 / (std::max(releaseMs, 1.0) * std::max(sampleRate, 1.0))))),
      peaks(channels),
      lastInterval(static_cast<size_t>(channels), 0.0f),
      minValues(static_cast<size_t>(minWindow + 1), 1.0f),
      minIndices(static_cast<size_t>(minWindow + 1), 0),
      averageRing(static_cast<size_t>(window), 1.0f),
      averageSum(static_cast<double>(window)),
      delay(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(latency + 1), 0.0f)),
      measureLength(Samples(measureWindowMs, std::max(sampleRate, 1.0)))
{
    windows.reserve(static_cast<size_t>(expectedSamples / (std::uint64_t) measureLength + 2));
    const auto highPass = juce::IIRCoefficients::makeHighPass(std::max(sampleRate, 1000.0), highShareFromHz);
    highIn.resize(static_cast<size_t>(channels));
    highOut.resize(static_cast<size_t>(channels));
    for (auto* filters : { &highIn, &highOut })
        for (auto& f : *filters)
            f.setCoefficients(highPass);
}

// The new interval starts at the sample intervalBack steps back, and the previous one ends there,
// so the larger of the two is the peak around that sample.
float TruePeakLimiter::DetectPeak(int channel, float sample) noexcept
{
    const float interval = peaks.Next(channel, sample);
    const float peak = std::max(interval, lastInterval[(size_t) channel]);
    lastInterval[(size_t) channel] = interval;
    return peak;
}

// A need stays in the minimum for minWindow calls, at least window of them, so when its sample
// leaves the delay every value in the average is at or below that need. This relies on latency
// being intervalBack + window - 1; change them together.
float TruePeakLimiter::NextGain(float required) noexcept
{
    // Sliding minimum over the look-ahead and the hold.
    const int capacity = minWindow + 1;
    // Earlier values that are not lower can never be the minimum again. Dropping them keeps the
    // ring rising from its head: 0.8, 0.9, 1.0 with 0.85 coming in becomes 0.8, 0.85.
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
    while (minIndices[(size_t) minHead] <= sampleNumber - minWindow)
    {
        minHead = (minHead + 1) % capacity;
        --minCount;
    }
    ++sampleNumber;
    const float minimum = minValues[(size_t) minHead];

    // Down at once to what the look-ahead needs (the average below ramps it), up slowly.
    released = minimum < released ? minimum : released + (minimum - released) * release;

    // Moving average over the look-ahead: the ramp.
    averageSum += static_cast<double>(released) - static_cast<double>(averageRing[(size_t) averagePos]);
    averageRing[(size_t) averagePos] = released;
    averagePos = (averagePos + 1) % window;
    // Adding and subtracting gathers rounding error in the running sum, so it is rebuilt from the
    // ring every 65536 samples.
    if (++averageRefresh >= kAverageRefresh)
    {
        averageRefresh = 0;
        averageSum = 0.0;
        for (const float v : averageRing)
            averageSum += v;
    }
    return std::min(1.0f, static_cast<float>(averageSum / window));
}

void TruePeakLimiter::EndWindow()
{
    if (inEnergy > 0.0)
    {
        // Two samples of energy 1 with gains 1 and 0.5 sum to 2, 1.5 and 1.25: the fitted gain is
        // 0.75 and 0.125 is left unscaled. The clamp catches a remainder that rounding takes below
        // zero.
        const double gain = inGain / inEnergy;
        const double unscaled = std::max(0.0, inGain2 - inGain * gain);
        windows.push_back({ static_cast<float>(gain), static_cast<float>(unscaled), static_cast<float>(inGain2) });
    }
    measured = 0;
    inEnergy = inGain = inGain2 = 0.0;
}

void TruePeakLimiter::Process(juce::AudioBuffer<float>& block)
{
    const int c = std::min(channels, block.getNumChannels());
    const int n = block.getNumSamples();
    const int lineLength = latency + 1;
    for (int s = 0; s < n; ++s)
    {
        // The channels share one gain, set by the loudest, so limiting does not shift the stereo
        // balance.
        float peak = 0.0f;
        for (int ch = 0; ch < c; ++ch)
            peak = std::max(peak, DetectPeak(ch, block.getSample(ch, s)));
        peaks.Step();

        const float required = peak > ceiling ? ceiling / peak : 1.0f;
        const float gain = NextGain(required);

        double energy = 0.0;
        for (int ch = 0; ch < c; ++ch)
        {
            auto& line = delay[(size_t) ch];
            const float in = block.getSample(ch, s);
            const int readPos = (delayPos + 1) % lineLength; // the sample `latency` steps back
            line[(size_t) delayPos] = in;
            const float delayed = line[(size_t) readPos];
            const float out = delayed * gain;
            energy += static_cast<double>(delayed) * delayed;
            block.setSample(ch, s, out);
            const double hin = highIn[(size_t) ch].processSingleSampleRaw(delayed);
            const double hout = highOut[(size_t) ch].processSingleSampleRaw(out);
            highInEnergy += hin * hin;
            highOutEnergy += hout * hout;
            allOut += static_cast<double>(out) * out;
        }
        delayPos = (delayPos + 1) % lineLength;

        allIn += energy;
        inEnergy += energy;
        inGain += energy * gain;
        inGain2 += energy * gain * gain;
        if (++measured >= measureLength)
            EndWindow();
    }
}

std::vector<size_t> TruePeakLimiter::MostTurnedDown() const
{
    std::vector<size_t> sound;
    const double floor = soundFloor * measureLength * channels;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].output > floor)
            sound.push_back(i);
    // 25 windows give ceil(2.5) = 3, one gives 1 and none gives 0, so the partial sort stays
    // within the list.
    const size_t count = std::max<size_t>(sound.empty() ? 0 : 1, static_cast<size_t>(std::ceil(measureShare * sound.size())));
    std::partial_sort(sound.begin(), sound.begin() + (std::ptrdiff_t) count, sound.end(),
                      [this](size_t a, size_t b) { return windows[a].gain < windows[b].gain; });
    sound.resize(count);
    return sound;
}

double TruePeakLimiter::UnscaledDb() const
{
    // Energies are summed before the ratio, so louder windows weigh more: 0.125 unscaled in 1.25
    // of output is -10 dB.
    double unscaled = 0.0, output = 0.0;
    for (const auto i : MostTurnedDown())
    {
        unscaled += windows[i].unscaled;
        output += windows[i].output;
    }
    return unscaled > 0.0 && output > 0.0 ? 10.0 * std::log10(unscaled / output)
                                          : -std::numeric_limits<double>::infinity();
}

double TruePeakLimiter::TurnedDownDb() const
{
    const auto most = MostTurnedDown();
    if (most.empty())
        return 0.0;
    double sum = 0.0;
    for (const auto i : most)
        sum += 20.0 * std::log10(std::max(1.0e-6, (double) windows[i].gain));
    return std::min(0.0, sum / (double) most.size());
}

} // namespace plexo

namespace plexo {

// Covers everything processed, not just the chosen windows. A share going from 0.1 to 0.2 gives
// about 3 dB; without energy in one of the sums there is no ratio to take, hence 0.
double TruePeakLimiter::HighShareRiseDb() const
{
    if (allIn <= 0.0 || allOut <= 0.0 || highInEnergy <= 0.0 || highOutEnergy <= 0.0)
        return 0.0;
    return 10.0 * std::log10((highOutEnergy / allOut) / (highInEnergy / allIn));
}

} // namespace plexo
