#include "ui/toolkit/PanningGraph.h"

#include <algorithm>
#include <cmath>

namespace {

int PanToPercent(float v)
{
    return int(std::lround(100.0f * v)) * 2 - 100;
}

/** Half of n, rounded down (also below zero). */
int FloorHalfPixels(int n)
{
    return n >= 0 ? n / 2 : -((1 - n) / 2);
}

} // namespace

PanningGraph::PanningGraph(juce::Colour colour_) : colour(colour_)
{
    connections.push_back(stereo.Changed.connect([this] { repaint(); }));
    const std::pair<Property<float>*, int*> pans[] = { { &pan, &panPercent },
                                                       { &leftPan, &leftPanPercent },
                                                       { &rightPan, &rightPanPercent } };
    for (const auto& entry : pans)
        connections.push_back(entry.first->Changed.connect([this, percent = entry.second](float v) {
            *percent = PanToPercent(v);
            repaint();
        }));
}

PanningGraph::~PanningGraph() = default;

juce::Rectangle<int> PanningGraph::Bar(int percent, int y) const
{
    const int innerW = std::max(getWidth() - 30, 0);
    const int left = innerW / 2;
    const int gap = std::min(1, innerW - left);
    const int cx = 15 + left + gap;
    const int right = innerW - left - gap;
    const int leftUsable = left - std::min(1, left);
    if (percent < 0)
    {
        const int n = std::min(leftUsable, int(float(leftUsable) * (float(-percent) / 100.0f)));
        return { 15 + leftUsable - n, y, n, barHeight };
    }
    if (percent > 0)
    {
        const int n = std::min(right, int(float(right) * float(percent) / 100.0f));
        return { cx, y, n, barHeight };
    }
    return {};
}

std::vector<juce::Rectangle<int>> PanningGraph::GetBars() const
{
    const int innerH = std::max(getHeight() - 30, 0);
    std::vector<juce::Rectangle<int>> bars;
    auto add = [&](int percent, int y) {
        if (percent != 0)
            bars.push_back(Bar(percent, y));
    };
    if (!stereo.Get())
    {
        add(panPercent, FloorHalfPixels(innerH - barHeight) + 15);
    }
    else
    {
        const int o = FloorHalfPixels(innerH - 2 * barHeight);
        add(leftPanPercent, o + 15);
        add(rightPanPercent, o + 15 + barHeight);
    }
    return bars;
}

juce::Rectangle<int> PanningGraph::GetCentreLine() const
{
    const int innerW = std::max(getWidth() - 30, 0);
    const int innerH = std::max(getHeight() - 30, 0);
    return { FloorHalfPixels(innerW - 2) + 15, 15, 2, innerH };
}

void PanningGraph::paint(juce::Graphics& g)
{
    g.setColour(colour);
    for (const auto& bar : GetBars())
        g.fillRect(bar);
    g.setColour(juce::Colour(0xff414141));
    g.fillRect(GetCentreLine());
}
