/*
 * Checks the conversion between decibels and positions from 0 to 1 along a curve of points, in
 * both directions. Values between two points are interpolated linearly, and values beyond the ends
 * take the end point's result.
 */
#include "core/DBCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The unit depends on the direction: in is a level for ExpectPositions and a position in the toDB
// table.
struct CurveCase
{
    float in;
    float out;
};

void ExpectPositions(const DBCurve& curve, std::initializer_list<CurveCase> cases)
{
    for (const auto& c : cases)
        EXPECT_NEAR(curve.GetPosition(c.in), c.out, 1e-5f) << c.in << " dB";
}

const std::vector<DBCurve::Point> kStripTaper { { -60.0f, 0.0f }, { -48.0f, 0.1f }, { -24.0f, 0.2f }, { -12.0f, 0.3f },
                                                { -6.0f, 0.4f },  { -3.0f, 0.5f },  { 0.0f, 0.6f },   { 1.5f, 0.7f },
                                                { 3.0f, 0.8f },   { 4.5f, 0.9f },   { 6.0f, 1.0f } };

TEST(DBCurve, LevelsToPositions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // -27 lies 33 of 66 dB above the bottom, hence 0.5. NaN is expected at the top.
    ExpectPositions(DBCurve({ { -60.0f, 0.0f }, { 6.0f, 1.0f } }),
                    { { -80.0f, 0.0f }, { -60.0f, 0.0f }, { -27.0f, 0.5f }, { 6.0f, 1.0f }, { 20.0f, 1.0f }, { nan, 1.0f } });
    ExpectPositions(DBCurve({ { -12.0f, 0.0f }, { 12.0f, 1.0f } }), { { 0.0f, 0.5f } });
    // -30 is 10/16 of the way from -40 to -24: 0.04 + 0.625 * 0.192 = 0.16.
    ExpectPositions(DBCurve({ { -60.0f, 0.0f }, { -40.0f, 0.04f }, { -24.0f, 0.232f }, { -12.0f, 0.424f },
                              { -6.0f, 0.616f }, { -3.0f, 0.808f }, { 0.0f, 1.0f } }),
                    { { -30.0f, 0.16f } });
}

TEST(DBCurve, PositionsToLevelsAndBack)
{
    const DBCurve taper(kStripTaper);
    const CurveCase toDB[] = { { 0.45f, -4.5f }, { -0.1f, -60.0f }, { 1.0f, 6.0f }, { 2.0f, 6.0f } };
    for (const auto& c : toDB)
        EXPECT_NEAR(taper.PositionToDB(c.in), c.out, 1e-4f) << c.in;
    for (const auto& p : taper.points)
        EXPECT_NEAR(taper.GetPosition(taper.PositionToDB(p.position)), p.position, 1e-6f) << p.position;
}

} // namespace
