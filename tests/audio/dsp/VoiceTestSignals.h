/*
 * Makes sine waves and measures pitch, peak, level and finiteness, so that tests can judge a
 * processor's output by numbers instead of stored audio.
 */
#pragma once
// Signals and measurements shared by the voice-effect tests.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace plexo::test {

// phaseStart counts samples, so a call with phaseStart 64 carries on where a 64-sample piece
// starting at 0 ended.
inline std::vector<float> Sine(double hz, double rate, int n, float amp = 0.5f, int phaseStart = 0)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = amp * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz
                                                                     * (i + phaseStart) / rate));
    return v;
}

/** The fundamental of a periodic signal by normalised autocorrelation, refined by parabolic interpolation. */
inline double PitchByAutocorrelation(const float* x, int n, double rate, double minHz = 60.0, double maxHz = 1000.0)
{
    const int minLag = static_cast<int>(rate / maxHz);
    const int maxLag = static_cast<int>(rate / minHz);
    // Two places more than maxLag, because the peak test reads one neighbour beyond each end of
    // the range.
    std::vector<double> r(static_cast<size_t>(maxLag + 2), 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double s = 0, e0 = 0, e1 = 0;
        for (int i = 0; i + lag < n; ++i)
        {
            // Each lag is divided by the energy of the two stretches it really overlaps, so long
            // lags with fewer products are not marked down.
            s += x[i] * x[i + lag];
            e0 += x[i] * x[i];
            e1 += x[i + lag] * x[i + lag];
        }
        r[static_cast<size_t>(lag)] = (e0 > 0 && e1 > 0) ? s / std::sqrt(e0 * e1) : 0.0;
    }
    // The first lag whose correlation is a clear local maximum near the global one.
    double best = -1;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max(best, r[static_cast<size_t>(lag)]);
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const double c = r[static_cast<size_t>(lag)];
        // Multiples of the period correlate about as well as the period itself: 220 Hz at 48 kHz
        // peaks near lags 218, 436 and 655. Taking the first good peak avoids reporting an octave
        // too low.
        if (c >= 0.9 * best && c >= r[static_cast<size_t>(lag - 1)] && c >= r[static_cast<size_t>(lag + 1)])
        {
            const double a = r[static_cast<size_t>(lag - 1)], b = c, d = r[static_cast<size_t>(lag + 1)];
            // With neighbours 0.96 and 0.98 around a peak of 1, denom is -0.06 and the shift is
            // +0.17, towards the higher neighbour.
            const double denom = a - 2 * b + d;
            const double shift = denom != 0 ? 0.5 * (a - d) / denom : 0.0;
            return rate / (lag + shift);
        }
    }
    return 0.0;
}

inline float Peak(const float* x, int n)
{
    float p = 0;
    // A NaN sample compares false and leaves the peak as it was, so AllFinite is the check for
    // those.
    for (int i = 0; i < n; ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}

inline double Rms(const float* x, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += static_cast<double>(x[i]) * x[i];
    return n > 0 ? std::sqrt(s / n) : 0.0;
}

inline bool AllFinite(const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite(b.getSample(ch, i)))
                return false;
    return true;
}

} // namespace plexo::test
