#pragma once
// A channel's pan position as a bar growing left or right from a centre line, or two bars, one per side, for a
// stereo channel.

#include "core/Property.h"
#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class PanningGraph : public juce::Component
{
public:
    explicit PanningGraph(juce::Colour colour);
    ~PanningGraph() override;

    void paint(juce::Graphics& g) override;

    /** The bars to fill at the current size (none for a centred pan), and the centre line drawn over them. */
    std::vector<juce::Rectangle<int>> GetBars() const;
    juce::Rectangle<int> GetCentreLine() const;

    Property<bool> stereo { false };
    Property<float> pan { 0.0f };      // 0 full left, 0.5 centre, 1 full right
    Property<float> leftPan { 0.0f };  // the upper bar of a stereo channel
    Property<float> rightPan { 0.0f }; // the lower bar
    const juce::Colour colour;
    int barHeight = 35;

private:
    juce::Rectangle<int> Bar(int percent, int y) const;

    int panPercent = 0;
    int leftPanPercent = 0;
    int rightPanPercent = 0;
    std::vector<sigslot::scoped_connection> connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PanningGraph)
};
