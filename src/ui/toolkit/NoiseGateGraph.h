#pragma once
// The noise gate's last five seconds: a scrolling trace of the live level, drawn in the gate colour while the
// gate is open and white while it is closed, under dashed opening and closing threshold lines.

#include "core/DBCurve.h"
#include "core/Property.h"
#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

class NoiseGateGraph : public juce::Component, public juce::Timer
{
public:
    struct Sample
    {
        float y;   // pixels from the top
        bool open; // the gate's state at this sample
    };

    explicit NoiseGateGraph(juce::Colour colour);
    ~NoiseGateGraph() override;

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    void OnShownChanged(bool isShown);
    void UpdateThresholdLines();

    Property<bool> shown { false };       // true runs the graph, false stops it
    Property<float> threshold { 0.0f };   // opening threshold, dB
    Property<float> hysteresis { 0.0f };  // closing distance; 1 is 30 dB below the threshold
    Property<float> level { 0.0f };       // live level, linear
    const juce::Colour colour;

    float GetThresholdY() const noexcept { return thresholdY; }
    float GetCloseY() const noexcept { return closeY; }
    const std::deque<Sample>& GetHistory() const noexcept { return history; }

private:
    float thresholdY = 0.0f;
    float closeY = 0.0f;
    bool lastOpen = false;
    std::deque<Sample> history;
    DBCurve dbCurve { { { -60.0f, 0.0f }, { 6.0f, 1.0f } } };
    sigslot::scoped_connection thresholdSlot;
    sigslot::scoped_connection hysteresisSlot;
    sigslot::scoped_connection shownSlot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NoiseGateGraph)
};
