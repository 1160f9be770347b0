#include "ui/toolkit/NoiseGateGraph.h"

#include "ui/toolkit/DisplayDecibels.h"

#include <algorithm>

NoiseGateGraph::NoiseGateGraph(juce::Colour colour_) : colour(colour_)
{
    shownSlot = shown.Changed.connect([this](bool s) { OnShownChanged(s); });
}

NoiseGateGraph::~NoiseGateGraph()
{
    stopTimer();
}

void NoiseGateGraph::OnShownChanged(bool isShown)
{
    if (!isShown)
    {
        thresholdSlot.disconnect();
        hysteresisSlot.disconnect();
        stopTimer();
        return;
    }

    const int n = getWidth() / 3;
    history.assign(size_t(std::max(n, 0)), Sample { float(getHeight()), false });
    thresholdSlot = threshold.Changed.connect([this] { UpdateThresholdLines(); });
    hysteresisSlot = hysteresis.Changed.connect([this] { UpdateThresholdLines(); });
    UpdateThresholdLines();
    repaint();
    // Under three pixels there is no sample to move, so nothing ticks.
    if (n > 0)
        startTimer(5000 / n);
    else
        stopTimer();
}

void NoiseGateGraph::UpdateThresholdLines()
{
    const float closing = threshold.Get() - 30.0f * hysteresis.Get();
    const float s = float(getHeight()) / 70.0f;
    thresholdY = (6.0f - threshold.Get()) * s;
    closeY = (6.0f - closing) * s;
    repaint();
}

void NoiseGateGraph::timerCallback()
{
    if (history.empty())
        return;
    history.pop_front();
    const float h = float(getHeight());
    const float p = dbCurve.GetPosition(plexo::LinearToDisplayDB(level.Get()));
    const float y = h - p * h;
    const bool open = thresholdY > y || (lastOpen && closeY > y);
    history.push_back({ y, open });
    lastOpen = open;
    repaint();
}

void NoiseGateGraph::paint(juce::Graphics& g)
{
    juce::Path openPath, closedPath;
    for (size_t i = 0; i < history.size(); ++i)
    {
        const juce::Point<float> p(3.0f * float(i), history[i].y);
        auto& path = history[i].open ? openPath : closedPath;
        if (i == 0 || history[i].open != history[i - 1].open)
        {
            // The run that ends reaches to the first point of the new one, so the trace has no gap.
            if (i > 0)
                (history[i - 1].open ? openPath : closedPath).lineTo(p);
            path.startNewSubPath(p);
        }
        else
        {
            path.lineTo(p);
        }
    }

    const juce::PathStrokeType stroke(4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour(colour);
    g.strokePath(openPath, stroke);
    g.setColour(juce::Colours::white);
    g.strokePath(closedPath, stroke);

    const float w = float(getWidth());
    const float longDashes[] = { 8.0f, 8.0f };
    const float shortDashes[] = { 2.0f, 2.0f };
    g.setColour(juce::Colour(0xffeaeaea));
    g.drawDashedLine({ 0.0f, thresholdY, w, thresholdY }, longDashes, 2, 4.0f);
    g.drawDashedLine({ 0.0f, closeY, w, closeY }, shortDashes, 2, 4.0f);
}
