// Meters followed side by side give what each meter followed alone gives, bit for bit: any number of meters
// (the groups of eight and four and the rest), any block length (whole groups of four samples and the rest),
// and samples that test the comparison's edges (NaN, -0, subnormals, infinities).

#include "mixer/Meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

} // namespace

TEST(Meter, FollowingSideBySideGivesEachMeterItsOwnFollowToTheBit)
{
    constexpr int maxSamples = 131;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-1.0f, 1.0f);
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.0f,
                               std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity(), 3.0e38f };

    for (const int count : { 1, 3, 4, 5, 8, 9, 12, 18, 21 })
        for (const int n : { 0, 1, 3, 4, 64, 67, 128, 131 })
        {
            SCOPED_TRACE("meters " + std::to_string(count) + ", samples " + std::to_string(n));
            std::vector<std::vector<float>> samples(static_cast<size_t>(count), std::vector<float>(maxSamples));
            for (auto& channel : samples)
                for (auto& x : channel)
                    x = level(random) * (random() % 5 == 0 ? 1.0e-3f : 1.0f);
            samples[0][static_cast<size_t>(random() % maxSamples)] = specials[random() % std::size(specials)];
            samples.back()[static_cast<size_t>(maxSamples - 1 - random() % 4)] = specials[random() % std::size(specials)];

            std::vector<Meter> alone(static_cast<size_t>(count)), together(static_cast<size_t>(count));
            std::vector<Meter*> meters;
            std::vector<const float*> from;
            for (int m = 0; m < count; ++m)
            {
                // Different starting points: a meter at its floor, one falling and one held by a NaN.
                const float start = m % 3 == 0 ? 0.0f : (m % 3 == 1 ? 0.75f : std::numeric_limits<float>::quiet_NaN());
                for (auto* meter : { &alone[static_cast<size_t>(m)], &together[static_cast<size_t>(m)] })
                {
                    meter->peak.store(start);
                    meter->level.store(start);
                }
                meters.push_back(&together[static_cast<size_t>(m)]);
                from.push_back(samples[static_cast<size_t>(m)].data());
            }

            for (int block = 0; block < 3; ++block)
            {
                for (int m = 0; m < count; ++m)
                    alone[static_cast<size_t>(m)].Follow(from[static_cast<size_t>(m)], n, 0.9997f, 0.9991f);
                Meter::FollowAll(meters.data(), from.data(), count, n, 0.9997f, 0.9991f);
                for (int m = 0; m < count; ++m)
                {
                    const auto& a = alone[static_cast<size_t>(m)];
                    const auto& t = together[static_cast<size_t>(m)];
                    ASSERT_TRUE(SameBits(a.GetPeak(), t.GetPeak())) << "meter " << m << ": " << a.GetPeak() << " against " << t.GetPeak();
                    ASSERT_TRUE(SameBits(a.GetLevel(), t.GetLevel())) << "meter " << m << ": " << a.GetLevel() << " against " << t.GetLevel();
                }
            }
        }
}
