/*
 * Draws a jagged line whose left and right parts move with two switchable effects and a live
 * level. Each property change ends in Rebuild, which recomputes the whole trace and repaints;
 * paint only strokes the stored path. The two flags of Rebuild say which side gets fresh random
 * heights, and the other side reuses those kept in amplitudes.
 */
#include "ui/toolkit/BrisaExciterGraph.h"

#include "ui/toolkit/DisplayDecibels.h"

#include <algorithm>
#include <cmath>

BrisaExciterGraph::BrisaExciterGraph(juce::Colour colour_) : colour(colour_)
{
    connections.push_back(bassoloOn.Changed.connect([this] { Rebuild(true, false); }));
    // An amount only scales the trace, so the random heights are kept and the shape grows or
    // shrinks without jumping.
    connections.push_back(bassoloAmount.Changed.connect([this] { Rebuild(false, false); }));
    connections.push_back(bassoloTune.Changed.connect([this] { Rebuild(true, false); }));
    connections.push_back(sheenexOn.Changed.connect([this] { Rebuild(false, true); }));
    connections.push_back(sheenexAmount.Changed.connect([this] { Rebuild(false, false); }));
    connections.push_back(sheenexTune.Changed.connect([this] { Rebuild(false, true); }));
    connections.push_back(level.Changed.connect([this](float l) { OnLevelChanged(l); }));
}

BrisaExciterGraph::~BrisaExciterGraph() = default;

void BrisaExciterGraph::OnLevelChanged(float newLevel)
{
    const float db = plexo::LinearToDisplayDB(newLevel);
    // Steps under 0.1 dB are stored for the next rebuild but do not redraw the trace by
    // themselves.
    const bool moved = std::abs(db - levelDb) >= 0.1f;
    levelDb = db;
    if (moved)
        Rebuild(true, true);
}

void BrisaExciterGraph::Rebuild(bool newLeftHeights, bool newRightHeights)
{
    const int width = getWidth();
    const float w = float(width);
    const float h = float(getHeight());

    // One height per 10-pixel column, however wide the graph is; heights already drawn are kept.
    amplitudes.resize(size_t(std::max(width, 0) / 10 + 1), 0.0f);

    const float d = h / 3.0f;
    // With w = 300 and both tunes at 0.5, the left region ends at 70 and the right one starts at
    // 230.
    const float leftEnd = bassoloTune.Get() * 0.4f * w + 10.0f;
    const float rightStart = (w - 10.0f) - (1.0f - sheenexTune.Get()) * 0.4f * w;
    // Maps -60..+6 dB to 0..1 with a floor of 0.25, so a silent input still shows some movement:
    // -27 dB gives 0.5, -60 dB gives 0.25.
    const float k = std::clamp((levelDb + 60.0f) / 66.0f, 0.25f, 1.0f);

    tracePoints.clear();
    juce::Path path;
    path.startNewSubPath(0.0f, h / 2.0f);
    for (int x = 0; x <= width; x += 10)
    {
        const size_t i = size_t(x / 10);
        const bool inLeft = float(x) < leftEnd && bassoloOn.Get();
        const bool inRight = float(x) > rightStart && sheenexOn.Get();
        float u = inLeft || inRight ? amplitudes[i] : 0.0f;
        if ((inLeft && newLeftHeights) || (inRight && newRightHeights))
            u = random.nextFloat();
        // A column outside both active regions stores 0, which drops the height it had before.
        amplitudes[i] = u;
        const float a = inLeft ? bassoloAmount.Get() : inRight ? sheenexAmount.Get() : 1.0f;
        const juce::Point<float> p(float(x), h / 2.0f - a * d * u * k);
        path.lineTo(p);
        tracePoints.push_back(p);
    }
    trace = path.createPathWithRoundedCorners(6.0f);
    repaint();
}

void BrisaExciterGraph::paint(juce::Graphics& g)
{
    g.setColour(colour);
    g.strokePath(trace, juce::PathStrokeType(4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
