/*
 * Plots a compressor's output level against its input level, with a rounded knee at the threshold
 * and a dot for the live level. A change of any of the four properties or of the size runs
 * UpdateCurve, which computes path and dot together; paint only draws the stored results. The dot
 * is chosen from the 1 dB sample points first, then moved onto the finished path, so the path must
 * be complete before that last step.
 */
#include "ui/toolkit/CompressorGraph.h"

#include "ui/toolkit/DisplayDecibels.h"

#include <cmath>
#include <limits>

CompressorGraph::CompressorGraph(juce::Colour colour_) : colour(colour_)
{
    Property<float>* inputs[] = { &threshold, &ratio, &gain, &level };
    for (int i = 0; i < 4; ++i)
        connections[i] = inputs[i]->Changed.connect([this] { UpdateCurve(); });
}

CompressorGraph::~CompressorGraph() = default;

void CompressorGraph::resized()
{
    UpdateCurve();
}

void CompressorGraph::UpdateCurve()
{
    curve.clear();
    const float r = ratio.Get();
    // The ratio is a divisor below, so 0 leaves the curve empty.
    if (r == 0.0f)
        return;

    const float w = float(getWidth());
    const float h = float(getHeight());
    // Both axes keep a margin of 10 pixels, the dot's radius. At a width of 152 one dB is 2
    // pixels, so 0 dB lands at x = 130.
    auto xOf = [&](float db) { return (db + 60.0f) * (w - 20.0f) / 66.0f + 10.0f; };
    auto yOf = [&](float db) { return (h - 10.0f) - (db + 60.0f) * (h - 20.0f) / 66.0f; };

    const float thr = threshold.Get();
    const float makeUp = gain.Get();
    const float xT = xOf(thr);
    const float levelDb = plexo::LinearToDisplayDB(level.Get());
    // The knee's control point takes the y of the input nearest the threshold; when no input lies within two
    // pixels of it (the inputs are a dB apart, which can be more than four pixels) it sits at the knee's own
    // output rather than at the top edge.
    float kneeY = yOf(thr + makeUp);

    bool quadraticAdded = false;
    bool dotFound = false;
    juce::Point<float> firstPoint, lastPoint;
    float firstOut = 0.0f;
    for (int in = -60; in <= 6; ++in)
    {
        const float input = float(in);
        // With threshold -20 and ratio 4, an input of -8 is 12 over and comes out at -17; a gain
        // of 3 then lifts it to -14.
        float out = input < thr ? input : (input - thr) / r + thr;
        out += makeUp;
        const juce::Point<float> p(xOf(input), yOf(out));

        if (std::abs(p.x - xT) <= 2.0f)
            kneeY = p.y;

        if (in == -60)
        {
            curve.startNewSubPath(p);
            firstPoint = p;
            firstOut = out;
        }
        else if (std::abs(p.x - xT) >= 40.0f)
        {
            if (!quadraticAdded && p.x > xT)
            {
                curve.quadraticTo({ xT, kneeY }, p);
                quadraticAdded = true;
            }
            curve.lineTo(p);
        }

        // The level is matched against the curve's output, not its input. Where several samples
        // lie within 2 dB, the last one wins.
        if (std::abs(out - levelDb) <= 2.0f)
        {
            dot = p;
            dotFound = true;
        }
        lastPoint = p;
    }

    // A high threshold leaves no sample 40 pixels beyond it, so the knee itself runs to the +6 dB
    // point. At 2 pixels per dB and threshold -10, that point is only 32 pixels away.
    if (!quadraticAdded)
        curve.quadraticTo({ xT, kneeY }, lastPoint);

    // A level that matches no sample goes to the right end when it is above the first output,
    // otherwise to the left end.
    if (!dotFound)
        dot = levelDb > firstOut ? lastPoint : firstPoint;

    // Put the dot on the drawn curve: the nearest point of its flattened segments.
    double bestDistance = std::numeric_limits<double>::max();
    juce::Point<double> best(dot.x, dot.y);
    const juce::Point<double> d(dot.x, dot.y);
    for (juce::PathFlatteningIterator it(curve); it.next();)
    {
        const juce::Point<double> a(it.x1, it.y1), b(it.x2, it.y2);
        const auto ab = b - a;
        const double lengthSquared = ab.x * ab.x + ab.y * ab.y;
        juce::Point<double> candidate;
        // Position of the dot's projection along the segment, 0 at a and 1 at b. The -1 avoids
        // dividing by zero on a segment without length and, like any value outside 0..1, selects
        // the nearer end point.
        const double t = lengthSquared > 0.0 ? ((d - a).x * ab.x + (d - a).y * ab.y) / lengthSquared : -1.0;
        if (lengthSquared > 0.0 && t >= 0.0 && t <= 1.0)
            candidate = a + ab * t;
        else
            candidate = d.getDistanceSquaredFrom(a) < d.getDistanceSquaredFrom(b) ? a : b;
        const double distance = d.getDistanceSquaredFrom(candidate);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = candidate;
        }
    }
    dot = { float(best.x), float(best.y) };
    repaint();
}

void CompressorGraph::paint(juce::Graphics& g)
{
    g.setColour(colour);
    g.strokePath(curve, juce::PathStrokeType(4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.fillEllipse(dot.x - 10.0f, dot.y - 10.0f, 20.0f, 20.0f);
}
