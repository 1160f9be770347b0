#pragma once
// The compressor's static input-to-output curve over -60..+6 dB on both axes, with a dot where the live level
// sits on it. The owning panel sets the parameters; the channel details view sets the level every 50 ms.

#include "core/Property.h"
#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CompressorGraph : public juce::Component
{
public:
    explicit CompressorGraph(juce::Colour colour);
    ~CompressorGraph() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Rebuilds the curve and the dot from the properties and the size, then repaints. */
    void UpdateCurve();

    Property<float> threshold { 0.0f }; // dB
    Property<float> ratio { 0.0f };     // x:1; 0 draws no curve
    Property<float> gain { 0.0f };      // make-up gain, dB
    Property<float> level { 0.0f };     // live level, linear
    const juce::Colour colour;

    const juce::Path& GetCurve() const noexcept { return curve; }
    juce::Point<float> GetDot() const noexcept { return dot; }

private:
    juce::Path curve;
    juce::Point<float> dot;
    sigslot::scoped_connection connections[4];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompressorGraph)
};
