#pragma once
// What a normalised export did to its sound beyond a change of level, measured from the file written against
// its source: the output is decoded by ffmpeg at the source's rate and lined up with it, then
//   - per 20 ms window with sound (within 40 dB of the loudest), the least-squares gain that makes the source most like the output, and what of the
//     output that gain leaves (slow gain riding costs nothing; a limiter that shapes the wave does), taken
//     relative to the output in the tenth of the windows with sound that were turned down most;
//   - the share of the energy above 300 Hz in the output over that share in the source (a low sound ridden down
//     and a quiet bed beside it lifted, or clicks at its edges, raise it).
// Both sides are low-passed at 15 kHz first: what an MP3 encoder's own low-pass drops is not the limiter's.
// A lossy output is also measured against a plain encode at the same format (of its source, or of the sound as
// the limiter left it): in each window, the share of that encode that the codec alone leaves unscaled there is
// the codec's, not the limiter's, and is taken out of that window's figure (`unscaledDb` is then the limiter's
// part; `codecDb` is the codec's own, alone).

#include "audio/streams/StreamTestSupport.h"
#include "support/SpeechMaterial.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace plexo::test::clean {

struct Figures
{
    bool ok = false;
    double unscaledDb = 0.0;  // the part not a scaled copy of the source, in the tenth turned down most
    double highRiseDb = 0.0;  // the rise of the share above 300 Hz
    double codecDb = -std::numeric_limits<double>::infinity(); // a plain encode's own part in the same windows
    std::string problem;      // why it could not be measured, when it could not
};

/** The two channels' sum (one channel when mono), low-passed at 15 kHz. */
inline std::vector<float> Mono(const juce::AudioBuffer<float>& b, double rate, bool lowPass = true)
{
    std::vector<float> m((size_t) b.getNumSamples(), 0.0f);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            m[(size_t) i] += b.getSample(ch, i);
    if (lowPass)
        for (const double q : { 0.5412, 1.3066 })
        {
            juce::IIRFilter f;
            f.setCoefficients(juce::IIRCoefficients::makeLowPass(rate, 15000.0, q));
            f.processSamples(m.data(), (int) m.size());
        }
    return m;
}

/** The lag (output index minus source index) at which the output best matches the source, searched over
    +-`range` samples around the source's loudest half second. */
inline int Lag(const std::vector<float>& source, const std::vector<float>& output, int rate, int range)
{
    const int segment = rate / 2;
    if ((int) source.size() < segment + 2 * range)
        return 0;
    int best = 0;
    double bestEnergy = -1.0;
    for (int at = range; at + segment + range < (int) source.size(); at += rate / 10)
    {
        double e = 0.0;
        for (int i = 0; i < segment; ++i)
            e += (double) source[(size_t) (at + i)] * source[(size_t) (at + i)];
        if (e > bestEnergy)
        {
            bestEnergy = e;
            best = at;
        }
    }
    int lag = 0;
    double top = -std::numeric_limits<double>::infinity();
    for (int l = -range; l <= range; ++l)
    {
        double c = 0.0;
        for (int i = 0; i < segment; i += 2)
        {
            const int j = best + i + l;
            if (j >= 0 && j < (int) output.size())
                c += (double) source[(size_t) (best + i)] * output[(size_t) j];
        }
        if (c > top)
        {
            top = c;
            lag = l;
        }
    }
    return lag;
}

/** The output's energy above 300 Hz as a share of all of it. */
inline double HighShare(const std::vector<float>& x, double rate)
{
    juce::IIRFilter f;
    f.setCoefficients(juce::IIRCoefficients::makeHighPass(rate, 300.0));
    double all = 0.0, high = 0.0;
    for (const float v : x)
    {
        const double h = f.processSingleSampleRaw(v);
        all += (double) v * v;
        high += h * h;
    }
    return all > 0.0 ? high / all : 0.0;
}

/** `file` (any file ffmpeg reads) decoded at `rate`, through `scratch`; empty when ffmpeg cannot, and then
    `problem` says what ffmpeg said. */
inline juce::AudioBuffer<float> Decode(const juce::File& file, double rate, const juce::File& scratch, std::string& problem)
{
    scratch.deleteFile();
    const auto ffmpeg = RunTool({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.getFullPathName(), "-ar",
                                  juce::String((int) rate), "-c:a", "pcm_f32le", scratch.getFullPathName() });
    auto out = ffmpeg.succeeded ? ReadWav(scratch) : juce::AudioBuffer<float>();
    if (out.getNumSamples() == 0)
        problem = "ffmpeg decoding " + file.getFullPathName().toStdString() + " (" + ffmpeg.ending + "): " + ffmpeg.output;
    scratch.deleteFile();
    return out;
}

/** `y` lined up with `x`: element i of the result is y's sample matching x's sample i (0 outside y). */
inline std::vector<float> LinedUp(const std::vector<float>& x, const std::vector<float>& y, double rate)
{
    const int lag = Lag(x, y, (int) rate, 3000);
    std::vector<float> ys(x.size(), 0.0f);
    for (int i = 0; i < (int) x.size(); ++i)
        if (i + lag >= 0 && i + lag < (int) y.size())
            ys[(size_t) i] = y[(size_t) (i + lag)];
    return ys;
}

/** Per 20 ms window: the least-squares gain of x onto y, what of y it leaves, and y's energy. */
struct Window
{
    double gain, residual, output;
};

inline Window Fit(const std::vector<float>& x, const std::vector<float>& y, size_t at, size_t length)
{
    double xx = 0.0, xy = 0.0, yy = 0.0;
    for (size_t i = at; i < at + length; ++i)
    {
        xx += (double) x[i] * x[i];
        xy += (double) x[i] * y[i];
        yy += (double) y[i] * y[i];
    }
    const double g = xx > 0.0 ? xy / xx : 0.0;
    return { g, std::max(0.0, yy - g * xy), yy };
}

/** Measures `output` (any file ffmpeg reads) against its `source` WAV; `scratch` is a file it may write.
    `plainEncode`, when given, is a plain encode at the output's format of the source, or of the sound as the
    limiter left it (the same export to WAV, lined up with the source): `encodedFrom` names which. */
inline Figures Measure(const juce::File& source, const juce::File& output, const juce::File& scratch,
                       const juce::File& plainEncode = {}, const juce::File& encodedFrom = {})
{
    Figures f;
    double rate = 0.0;
    const auto src = ReadWav(source, &rate);
    if (src.getNumSamples() == 0 || rate <= 0.0)
    {
        f.problem = "the source does not read: " + source.getFullPathName().toStdString();
        return f;
    }
    const auto out = Decode(output, rate, scratch, f.problem);
    if (out.getNumSamples() == 0)
        return f;
    const auto x = Mono(src, rate), ys = LinedUp(x, Mono(out, rate), rate);
    // The plain encode, and what it was encoded from, lined up with the source.
    std::vector<float> cs, cx;
    if (plainEncode != juce::File())
    {
        const auto plain = Decode(plainEncode, rate, scratch, f.problem);
        if (plain.getNumSamples() == 0)
            return f;
        if (encodedFrom != juce::File() && encodedFrom != source)
        {
            const auto from = ReadWav(encodedFrom);
            if (from.getNumSamples() == 0)
            {
                f.problem = "what the plain encode came from does not read: " + encodedFrom.getFullPathName().toStdString();
                return f;
            }
            cx = LinedUp(x, Mono(from, rate), rate);
        }
        else
        {
            cx = x;
        }
        cs = LinedUp(cx, Mono(plain, rate), rate);
    }

    struct Measured
    {
        Window w;
        double codecShare; // the share of the plain encode's energy left unscaled in this window
    };
    std::vector<Measured> windows;
    const size_t length = (size_t) std::lround(0.02 * rate);
    for (size_t at = 0; at + length <= x.size(); at += length)
    {
        const auto w = Fit(x, ys, at, length);
        if (w.output / (double) length < 1.0e-7 || w.gain == 0.0)
            continue; // no sound
        double share = 0.0;
        if (!cs.empty())
        {
            const auto c = Fit(cx, cs, at, length);
            share = c.output > 0.0 ? c.residual / c.output : 0.0;
        }
        windows.push_back({ w, share });
    }
    // Windows with sound are those within 40 dB of the loudest: a bed far under the programme is where a codec
    // drops most, and those windows show the codec, not the limiter.
    double loudest = 0.0;
    for (const auto& m : windows)
        loudest = std::max(loudest, m.w.output);
    windows.erase(std::remove_if(windows.begin(), windows.end(), [&](const Measured& m) { return m.w.output < loudest * 1.0e-4; }),
                  windows.end());
    if (windows.empty())
        return f;
    std::sort(windows.begin(), windows.end(), [](const Measured& a, const Measured& b) { return a.w.gain < b.w.gain; });
    const size_t count = std::max<size_t>(1, (size_t) std::ceil(0.1 * windows.size()));
    double residual = 0.0, codec = 0.0, energy = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        residual += windows[i].w.residual;
        codec += windows[i].codecShare * windows[i].w.output;
        energy += windows[i].w.output;
    }
    const auto db = [&](double part) { return part > 0.0 ? 10.0 * std::log10(part / energy) : -std::numeric_limits<double>::infinity(); };
    f.unscaledDb = db(std::max(0.0, residual - codec));
    f.codecDb = db(codec);
    const double before = HighShare(Mono(src, rate, false), rate), after = HighShare(Mono(out, rate, false), rate);
    f.highRiseDb = before > 0.0 && after > 0.0 ? 10.0 * std::log10(after / before) : 0.0;
    f.ok = true;
    return f;
}

} // namespace plexo::test::clean
