/*
 * Draws filter responses as curves over a logarithmic axis from 20 Hz to 22 kHz. Settings become
 * biquad coefficients, Magnitude evaluates these at a column's frequency, and MagnitudeToY turns
 * the result into a height through the graph's decibel curve. The EQ and high-pass graphs work out
 * their curve at each paint, so a changed setting ends in a repaint; the de-esser graph builds
 * curve and dot in UpdateCurve, and its paint only draws what is stored. Nothing here filters
 * sound: the coefficients serve the picture.
 */
#include "ui/toolkit/FilterGraphs.h"

#include "ui/toolkit/DisplayDecibels.h"

#include <cmath>
#include <complex>

namespace plexo::graphs {

namespace {

// Design and evaluation must use the same rate, or a filter's peak would appear at another
// frequency than the one set.
constexpr double responseSampleRate = 48000.0;
constexpr double twoPi = 6.283185307179586;

BiquadCoefficients FromDoubles(double b0, double b1, double b2, double a1, double a2)
{
    // Checked after narrowing, so a value too large for a float counts as well. One bad value,
    // such as those from a q of 0, replaces the whole set with the default one.
    const BiquadCoefficients c { float(b0), float(b1), float(b2), float(a1), float(a2) };
    const bool finite = std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1)
        && std::isfinite(c.a2);
    return finite ? c : BiquadCoefficients {};
}

} // namespace

const juce::Colour zeroLineColour(0x805f5f5f);

float MagnitudeToY(const DBCurve& curve, double magnitude, float h)
{
    const float p = curve.GetPosition(float(LinearToDisplayDB(magnitude)));
    return h - p * h;
}

BiquadCoefficients BiquadCoefficients::Peaking(float f, float q, float a)
{
    const double w0 = twoPi * double(f) / responseSampleRate;
    const double alpha = std::sin(w0) / (2.0 * double(q));
    // Dividing by a0 makes the leading denominator coefficient 1, which Magnitude takes for
    // granted. With a equal to 1, numerator and denominator match and the response is flat.
    const double a0 = 1.0 + alpha / double(a);
    const double c = -2.0 * std::cos(w0) / a0;
    return FromDoubles((1.0 + alpha * double(a)) / a0, c, (1.0 - alpha * double(a)) / a0, c,
                       (1.0 - alpha / double(a)) / a0);
}

BiquadCoefficients BiquadCoefficients::HighPass(float f)
{
    const double w0 = twoPi * double(f) / responseSampleRate;
    // 1.4142 stands for 2q with q about 0.707, which puts the response at about -3 dB at f.
    const double alpha = std::sin(w0) / 1.4142;
    const double a0 = 1.0 + alpha;
    const double cosW0 = std::cos(w0);
    const double b0 = (1.0 + cosW0) / 2.0 / a0;
    return FromDoubles(b0, -(1.0 + cosW0) / a0, b0, -2.0 * cosW0 / a0, (1.0 - alpha) / a0);
}

double BiquadCoefficients::Magnitude(double f) const
{
    const std::complex<double> z = std::polar(1.0, twoPi * f / responseSampleRate);
    const std::complex<double> h =
        (double(b0) * z * z + double(b1) * z + double(b2)) / (z * z + double(a1) * z + double(a2));
    return std::hypot(h.real(), h.imag());
}

double ColumnFrequency(double x, double w)
{
    // Equal steps in x multiply the frequency equally: 20 Hz at 0, about 663 Hz halfway, 22000 Hz
    // at w.
    return 20.0 * std::pow(1100.0, x / w);
}

float FrequencyColumn(float f, float w)
{
    // The inverse of ColumnFrequency; 7.0030656 is the natural logarithm of 1100. A frequency of 0
    // gives minus infinity and a negative one no number, which both callers test for.
    return std::log(f / 20.0f) * w / 7.0030656f;
}

} // namespace plexo::graphs


// ---------------------------------------------------------------------------------------------------------------

EqGraph::EqGraph(juce::Colour colour_)
    : colour(colour_), dbCurve(std::make_unique<DBCurve>(std::vector<DBCurve::Point> { { -12.0f, 0.0f }, { 12.0f, 1.0f } }))
{
    for (auto* p : { &band1Frequency, &band1Q, &band1Gain, &band2Frequency, &band2Q, &band2Gain, &band3Frequency,
                     &band3Q, &band3Gain })
        connections.push_back(p->Changed.connect([this] { UpdateCoefficients(); }));
    // Enabling a band changes no coefficients, since Magnitude reads the switches while drawing.
    for (auto* p : { &band1Enabled, &band2Enabled, &band3Enabled })
        connections.push_back(p->Changed.connect([this] { repaint(); }));
}

EqGraph::~EqGraph() = default;

void EqGraph::UpdateCoefficients()
{
    const Property<float>* bands[3][3] = { { &band1Frequency, &band1Q, &band1Gain },
                                           { &band2Frequency, &band2Q, &band2Gain },
                                           { &band3Frequency, &band3Q, &band3Gain } };
    // The peaking filter reaches a squared at its centre, hence 40 and not 20: 12 dB gives a of
    // about 1.995 and a peak of about 3.98, which is 12 dB.
    for (size_t b = 0; b < 3; ++b)
        bandCoefficients[b] = plexo::graphs::BiquadCoefficients::Peaking(bands[b][0]->Get(), bands[b][1]->Get(),
                                                          std::pow(10.0f, bands[b][2]->Get() / 40.0f));
    repaint();
}

double EqGraph::Magnitude(double f) const
{
    // Gains in series multiply, so their decibels add; with no band enabled the line lies at 0 dB.
    double m = 1.0;
    if (band3Enabled.Get())
        m = bandCoefficients[2].Magnitude(f);
    if (band2Enabled.Get())
        m *= bandCoefficients[1].Magnitude(f);
    if (band1Enabled.Get())
        m *= bandCoefficients[0].Magnitude(f);
    return m;
}

float EqGraph::ToY(double magnitude) const
{
    return plexo::graphs::MagnitudeToY(*dbCurve, magnitude, float(getHeight()));
}

juce::Path EqGraph::BuildCurve() const
{
    juce::Path path;
    const int w = getWidth();
    path.preallocateSpace(3 * (w + 1));
    for (int x = 0; x <= w; ++x)
    {
        const juce::Point<float> p(float(x), ToY(Magnitude(plexo::graphs::ColumnFrequency(x, w))));
        if (x == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    return path;
}

std::vector<juce::Point<float>> EqGraph::BuildDots() const
{
    std::vector<juce::Point<float>> dots;
    const std::pair<const Property<bool>*, const Property<float>*> bands[] = {
        { &band3Enabled, &band3Frequency }, { &band2Enabled, &band2Frequency }, { &band1Enabled, &band1Frequency }
    };
    for (const auto& [enabled, frequency] : bands)
    {
        if (!enabled->Get())
            continue;
        const float fb = frequency->Get();
        // The dot sits on the combined curve, so overlapping bands move it too.
        const juce::Point<float> dot(plexo::graphs::FrequencyColumn(fb, float(getWidth())), ToY(Magnitude(fb)));
        // A band with no frequency on the axis (0 Hz or less) has nowhere to show its dot.
        if (std::isfinite(dot.x) && std::isfinite(dot.y))
            dots.push_back(dot);
    }
    return dots;
}

void EqGraph::paint(juce::Graphics& g)
{
    const float w = float(getWidth());
    const float h = float(getHeight());
    const float dashes[] = { 8.0f, 8.0f };
    g.setColour(plexo::graphs::zeroLineColour);
    g.drawDashedLine({ 0.0f, h / 2.0f, w, h / 2.0f }, dashes, 2, 4.0f);

    g.setColour(colour);
    g.strokePath(BuildCurve(), juce::PathStrokeType(4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    for (const auto& dot : BuildDots())
        g.fillEllipse(dot.x - 7.5f, dot.y - 7.5f, 15.0f, 15.0f);
}

// ---------------------------------------------------------------------------------------------------------------

DeesserGraph::DeesserGraph(juce::Colour colour_)
    : colour(colour_), dbCurve(std::make_unique<DBCurve>(std::vector<DBCurve::Point> { { -12.0f, 0.0f }, { 12.0f, 1.0f } }))
{
    for (auto* p : { &threshold, &depth, &frequency })
        connections.push_back(p->Changed.connect([this] { UpdateCurve(); }));
    connections.push_back(active.Changed.connect([this] { UpdateCurve(); }));
}

DeesserGraph::~DeesserGraph() = default;

void DeesserGraph::UpdateCurve()
{
    const int w = getWidth();
    // While inactive or without a width, the stored curve and dot stay as they were.
    if (!active.Get() || w == 0)
        return;

    const int h = getHeight();
    // Shifts the curve up, less so as the threshold rises. For a height of 120, a threshold of -60
    // gives 60 - 30 = 30 pixels and 0 gives 60 - 50 = 10.
    const float o = float(h / 2)
        - ((threshold.Get() + 60.0f) * float(h / 3 - 20) / 60.0f + float((h - h / 3) / 2) - 10.0f);
    // The negative divisor turns depth into a cut: 12 gives a of about 0.501, squared about 0.251,
    // or -12 dB.
    coefficients = plexo::graphs::BiquadCoefficients::Peaking(frequency.Get(), 1.7f, std::pow(10.0f, depth.Get() / -40.0f));

    const float fh = float(h);
    auto yAt = [&](double f) { return plexo::graphs::MagnitudeToY(*dbCurve, coefficients.Magnitude(f), fh) - o; };

    curve.clear();
    for (int x = 0; x <= w; x += 3)
    {
        const juce::Point<float> p(float(x), yAt(plexo::graphs::ColumnFrequency(x, w)));
        if (x == 0)
            curve.startNewSubPath(p);
        else
            curve.lineTo(p);
    }
    const juce::Point<float> centre(plexo::graphs::FrequencyColumn(frequency.Get(), float(w)), yAt(frequency.Get()));
    // A centre frequency off the axis (0 Hz or less) leaves the dot where it was.
    if (std::isfinite(centre.x) && std::isfinite(centre.y))
        dot = centre;
    repaint();
}

void DeesserGraph::paint(juce::Graphics& g)
{
    g.setColour(colour);
    g.strokePath(curve, juce::PathStrokeType(4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.fillEllipse(dot.x - 10.0f, dot.y - 10.0f, 20.0f, 20.0f);
}

// ---------------------------------------------------------------------------------------------------------------

HighPassGraph::HighPassGraph(juce::Colour colour_)
    : colour(colour_), dbCurve(std::make_unique<DBCurve>(std::vector<DBCurve::Point> { { -60.0f, 0.0f }, { 60.0f, 1.0f } }))
{
    connections.push_back(frequency.Changed.connect([this] { UpdateCoefficients(); }));
    // The slope enters only in Magnitude, so the coefficients can stay.
    connections.push_back(slope.Changed.connect([this] { repaint(); }));
}

HighPassGraph::~HighPassGraph() = default;

void HighPassGraph::UpdateCoefficients()
{
    coefficients = plexo::graphs::BiquadCoefficients::HighPass(frequency.Get());
    repaint();
}

double HighPassGraph::Magnitude(double f) const
{
    // A power of the magnitude scales its decibels: slope 6 leaves the response as it is, 12
    // doubles it, so -3 dB becomes -6, and 0 flattens it to 0 dB.
    return std::pow(coefficients.Magnitude(f), double(slope.Get()) / 6.0);
}

juce::Path HighPassGraph::BuildCurve() const
{
    juce::Path path;
    const int w = getWidth();
    const float h = float(getHeight());
    for (int x = 0; x <= w; x += 3)
    {
        const juce::Point<float> p(float(x), plexo::graphs::MagnitudeToY(*dbCurve, Magnitude(plexo::graphs::ColumnFrequency(x, w)), h));
        if (x == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    return path;
}

void HighPassGraph::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour(plexo::graphs::zeroLineColour);
    // A 4-pixel bar around the middle: a height of 100 gives rows 48 to 51.
    g.fillRect(1, (h - 4) / 2, w - 2, 4);
    g.setColour(colour);
    g.strokePath(BuildCurve(), juce::PathStrokeType(4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
