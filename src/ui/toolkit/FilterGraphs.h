#pragma once
// Frequency responses of a channel's filters over a logarithmic axis (20 Hz at the left edge, 22 kHz at the
// right): the three-band EQ with a dot per enabled band, the de-esser's cut with a dot at its centre and the
// high-pass filter with an adjustable steepness. The filters are evaluated here at 48 kHz; no audio passes.

#include "core/DBCurve.h"
#include "core/Property.h"
#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace plexo::graphs {

/** A second-order filter normalised so that a0 = 1, for drawing its response (the audio filters are the dsp
    layer's). The default passes everything unchanged. */
struct BiquadCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    /** A peaking filter at f Hz with quality q and gain factor a; flat when the result is not finite. */
    static BiquadCoefficients Peaking(float f, float q, float a);
    /** A second-order high-pass (Q = 1/1.4142) at f Hz; flat when the result is not finite. */
    static BiquadCoefficients HighPass(float f);

    /** |H| at f Hz. */
    double Magnitude(double f) const;
};

/** The frequency a column stands for, and the column of a frequency, on a graph w pixels wide. */
double ColumnFrequency(double x, double w);
float FrequencyColumn(float f, float w);
/** The height of a linear magnitude on a graph h pixels high, through the graph's dB curve. */
float MagnitudeToY(const DBCurve& curve, double magnitude, float h);
/** The colour of the 0 dB line. */
extern const juce::Colour zeroLineColour;

} // namespace plexo::graphs

class EqGraph : public juce::Component
{
public:
    explicit EqGraph(juce::Colour colour);
    ~EqGraph() override;

    void paint(juce::Graphics& g) override;
    void UpdateCoefficients();
    /** The combined linear magnitude of the enabled bands at f Hz. */
    double Magnitude(double f) const;

    /** The response curve and the enabled bands' dots (band 3 first) at the current size. */
    juce::Path BuildCurve() const;
    std::vector<juce::Point<float>> BuildDots() const;

    Property<bool> band1Enabled { false };
    Property<float> band1Frequency { 0.0f };
    Property<float> band1Q { 0.0f };
    Property<float> band1Gain { 0.0f };
    Property<bool> band2Enabled { false };
    Property<float> band2Frequency { 0.0f };
    Property<float> band2Q { 0.0f };
    Property<float> band2Gain { 0.0f };
    Property<bool> band3Enabled { false };
    Property<float> band3Frequency { 0.0f };
    Property<float> band3Q { 0.0f };
    Property<float> band3Gain { 0.0f };
    const juce::Colour colour;

private:
    float ToY(double magnitude) const;

    std::array<plexo::graphs::BiquadCoefficients, 3> bandCoefficients;
    std::unique_ptr<DBCurve> dbCurve;
    std::vector<sigslot::scoped_connection> connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EqGraph)
};

class DeesserGraph : public juce::Component
{
public:
    explicit DeesserGraph(juce::Colour colour);
    ~DeesserGraph() override;

    void paint(juce::Graphics& g) override;
    /** Rebuilds the curve and the dot, only while active and with a width. */
    void UpdateCurve();

    Property<bool> active { false };
    Property<float> threshold { 0.0f }; // dB; moves the whole curve
    Property<float> depth { 0.0f };     // dB of cut at the centre frequency
    Property<float> frequency { 0.0f }; // Hz
    const juce::Colour colour;

    const juce::Path& GetCurve() const noexcept { return curve; }
    juce::Point<float> GetDot() const noexcept { return dot; }

private:
    juce::Path curve;
    juce::Point<float> dot;
    plexo::graphs::BiquadCoefficients coefficients;
    std::unique_ptr<DBCurve> dbCurve;
    std::vector<sigslot::scoped_connection> connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeesserGraph)
};

class HighPassGraph : public juce::Component
{
public:
    explicit HighPassGraph(juce::Colour colour);
    ~HighPassGraph() override;

    void paint(juce::Graphics& g) override;
    void UpdateCoefficients();
    /** The drawn magnitude at f Hz: the filter's, to the power slope / 6. */
    double Magnitude(double f) const;
    /** The response curve at the current size. */
    juce::Path BuildCurve() const;

    Property<float> frequency { 0.0f }; // cut-off, Hz
    Property<float> slope { 0.0f };     // steepness; 6 is the filter itself, 0 flat
    const juce::Colour colour;

private:
    plexo::graphs::BiquadCoefficients coefficients;
    std::unique_ptr<DBCurve> dbCurve;
    std::vector<sigslot::scoped_connection> connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HighPassGraph)
};
