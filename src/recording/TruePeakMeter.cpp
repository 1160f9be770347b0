/*
 * Estimates how high a signal rises between its samples by interpolating with a windowed sinc.
 * InterSamplePeaks builds the filter once and returns the peak of one interval per Next call;
 * TruePeakMeter keeps the highest of them. Next does not move historyPos, so callers pass each
 * channel's sample first and then call Step once.
 */
#include "recording/TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plexo {

namespace {

/** The zeroth-order modified Bessel function of the first kind, for the Kaiser window. */
double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        const double f = x / (2.0 * k);
        term *= f * f;
        sum += term;
    }
    return sum;
}

constexpr double kaiserBeta = 8.0;

} // namespace

InterSamplePeaks::InterSamplePeaks(int channels)
    : history(static_cast<size_t>(std::clamp(channels, 1, 2)), std::vector<float>(2 * tapsPerPhase, 0.0f))
{
    // A sinc cut off at the input's Nyquist frequency under a Kaiser window; each phase passes DC at unity.
    constexpr int length = oversampling * tapsPerPhase;
    const double pi = juce::MathConstants<double>::pi;
    for (int phase = 0; phase < oversampling; ++phase)
    {
        double sum = 0.0;
        std::array<double, tapsPerPhase> h {};
        for (int j = 0; j < tapsPerPhase; ++j)
        {
            const int k = phase + oversampling * j;
            // Time in input samples from the filter's centre. The filter length is even, so with
            // eight phases the points fall on odd sixteenths of an interval and never on an input
            // sample.
            const double t = (k - (length - 1) / 2.0) / oversampling;
            const double sinc = t == 0.0 ? 1.0 : std::sin(pi * t) / (pi * t);
            const double r = 2.0 * k / (length - 1) - 1.0;
            const double window = BesselI0(kaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(kaiserBeta);
            h[(size_t) j] = sinc * window;
            sum += h[(size_t) j];
        }
        // Each phase is divided by its own sum, so a constant input of 0.5 reads 0.5 in every
        // phase.
        for (int j = 0; j < tapsPerPhase; ++j)
            taps[(size_t) j][(size_t) phase] = static_cast<float>(h[(size_t) j] / sum);
    }
}

float InterSamplePeaks::Next(int channel, float sample) noexcept
{
    auto& h = history[(size_t) channel];
    // Writing each sample twice, tapsPerPhase apart, lets the filter read its whole history
    // backwards from newest without wrapping.
    h[(size_t) historyPos] = sample;
    h[(size_t) (historyPos + tapsPerPhase)] = sample;
    const float* newest = h.data() + historyPos + tapsPerPhase; // newest[-j] is the input j steps back
    std::array<float, oversampling> y {};
    for (int j = 0; j < tapsPerPhase; ++j)
    {
        const float x = newest[-j];
        const auto& t = taps[(size_t) j];
        for (int p = 0; p < oversampling; ++p)
            y[(size_t) p] += t[(size_t) p] * x;
    }
    // The interpolated points miss the samples at both ends of the interval, so those are compared
    // directly.
    float interval = std::max(std::abs(newest[-intervalBack]), std::abs(newest[-(intervalBack - 1)]));
    for (const float v : y)
        interval = std::max(interval, std::abs(v));
    return interval;
}

void InterSamplePeaks::Reset() noexcept
{
    for (auto& h : history)
        std::fill(h.begin(), h.end(), 0.0f);
    historyPos = 0;
}

TruePeakMeter::TruePeakMeter(int numChannels) : peaks(numChannels), channels(std::clamp(numChannels, 1, 2)), tail(numChannels) {}

void TruePeakMeter::Add(const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    const int c = std::min(channels, block.getNumChannels());
    for (int s = 0; s < numSamples; ++s)
    {
        for (int ch = 0; ch < c; ++ch)
            peak = std::max(peak, peaks.Next(ch, block.getSample(ch, s)));
        peaks.Step();
    }
}

// Works on a copy of the filter state, so a reading can be taken midway and Add can carry on
// undisturbed. Though const, it overwrites tail, so calls on one meter must not overlap. A peak of
// 0.5 reads about -6 dB, and silence reads minus infinity.
double TruePeakMeter::PeakDb() const noexcept
{
    // The last inputs' intervals come out only as later inputs go in: silence stands in for those.
    tail = peaks;
    float last = peak;
    for (int s = 0; s < InterSamplePeaks::tapsPerPhase; ++s)
    {
        for (int ch = 0; ch < channels; ++ch)
            last = std::max(last, tail.Next(ch, 0.0f));
        tail.Step();
    }
    return last > 0.0f ? 20.0 * std::log10(static_cast<double>(last)) : -std::numeric_limits<double>::infinity();
}

// tail needs no clearing, as PeakDb overwrites it before use.
void TruePeakMeter::Reset() noexcept
{
    peaks.Reset();
    peak = 0.0f;
}

} // namespace plexo
