#pragma once
// A lively picture of the two enhancers: a jagged trace of random heights over the low-frequency enhancer's
// region on the left and the harmonic exciter's on the right, scaled by their amounts and the live level. It
// illustrates the processing; it measures nothing.

#include "core/Property.h"
#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class BrisaExciterGraph : public juce::Component
{
public:
    explicit BrisaExciterGraph(juce::Colour colour);
    ~BrisaExciterGraph() override;

    void paint(juce::Graphics& g) override;

    /** Draws new random heights in the regions named and rebuilds the trace, then repaints. */
    void Rebuild(bool newLeftHeights, bool newRightHeights);
    void OnLevelChanged(float newLevel);

    Property<bool> bassoloOn { false };
    Property<float> bassoloAmount { 0.0f }; // height of the left region, 0..1
    Property<float> bassoloTune { 0.0f };   // width of the left region, 0..1
    Property<bool> sheenexOn { false };
    Property<float> sheenexAmount { 0.0f }; // height of the right region, 0..1
    Property<float> sheenexTune { 0.0f };   // start of the right region, 0..1
    Property<float> level { 0.0f };         // live level, linear
    const juce::Colour colour;

    const juce::Path& GetTrace() const noexcept { return trace; }
    /** The trace's corner points before rounding, one per 10-pixel column. */
    const std::vector<juce::Point<float>>& GetTracePoints() const noexcept { return tracePoints; }
    const std::vector<float>& GetAmplitudes() const noexcept { return amplitudes; }

private:
    juce::Path trace;
    std::vector<juce::Point<float>> tracePoints;
    std::vector<float> amplitudes = std::vector<float>(100, 0.0f);
    float levelDb = -60.0f;
    juce::Random random;
    std::vector<sigslot::scoped_connection> connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrisaExciterGraph)
};
