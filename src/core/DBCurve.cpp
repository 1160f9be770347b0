#include "core/DBCurve.h"

#include <cstddef>

namespace {

/** Walks the segments in the curve's order and interpolates in the first whose start <= x < end; values
    below the first point or matching no segment take the curve's first or last point. */
template <typename In, typename Out>
float ConvertAlongCurve(const std::vector<DBCurve::Point>& points, float x, In in, Out out)
{
    if (points.empty())
        return x;
    if (x < in(points.front()))
        return out(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        const auto& a = points[i - 1];
        const auto& b = points[i];
        if (in(a) <= x && x < in(b))
            return (x - in(a)) * (out(b) - out(a)) / (in(b) - in(a)) + out(a);
    }
    return out(points.back());
}

float CurveDBOf(const DBCurve::Point& p) { return p.db; }
float CurvePositionOf(const DBCurve::Point& p) { return p.position; }

} // namespace

float DBCurve::GetPosition(float db) const { return ConvertAlongCurve(points, db, CurveDBOf, CurvePositionOf); }
float DBCurve::PositionToDB(float position) const { return ConvertAlongCurve(points, position, CurvePositionOf, CurveDBOf); }
