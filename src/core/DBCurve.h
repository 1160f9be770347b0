#pragma once
// A piecewise-linear map between levels in dB and positions along a display axis, usable both ways.

#include <vector>

/** A curve of (dB, position) points, interpolated linearly both ways.
    Both conversions walk the segments in the given order and take the first that holds the value, so points
    that are not in rising order shadow one another as listed. Outside the curve the ends hold: a value
    below the first point gives the first point's other coordinate; one at or above the last point, or not a
    number, gives the last point's. On a curve from position 0 to 1 that is 0 below it and 1 above it. */
class DBCurve
{
public:
    struct Point
    {
        float db;
        float position;
    };

    /** Copies the points; a curve has at least one. */
    explicit DBCurve(std::vector<Point> points) : points(std::move(points)) {}

    /** The position of a level in dB. */
    float GetPosition(float db) const;
    /** The level in dB at a position (the inverse walk of the same segments). */
    float PositionToDB(float position) const;

    const std::vector<Point> points;
};
