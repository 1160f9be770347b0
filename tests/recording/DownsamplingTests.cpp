// Conversion down in rate on the paths a user meets (a pad's player, an export), measured beside sox's
// conversion of the same file: what lies above the new rate's limit does not fold back into the band below
// it, and what lies well inside that band keeps its level and its pitch.

#include "ConversionTestSupport.h"

#include <cstdio>

namespace plexo::test {
namespace {

class AliasFreeDownsampling : public ConversionPaths
{
};

TEST_F(AliasFreeDownsampling, ToneAboveTheNewLimitVanishesAndOneKilohertzKeepsItsLevel)
{
    struct Pair
    {
        double source, target;
    };
    const Pair pairs[] = { { 96000, 48000 }, { 88200, 44100 }, { 96000, 44100 }, { 48000, 44100 } };
    constexpr float audible = 0.5f;
    for (const auto& pair : pairs)
    {
        // Halfway between the new limit and the old one: it would fold to (target - tone) Hz, well inside
        // the band below the new limit (21.1 kHz for 48 -> 44.1, 9 to 12 kHz for the others).
        const double ultrasound = (pair.target / 2.0 + pair.source / 2.0) / 2.0;
        const auto name = juce::String((int) pair.source) + "-" + juce::String((int) pair.target);
        const auto high = Tone(folder[name + "-high.wav"], pair.source, ultrasound, 1.0f);
        const auto low = Tone(folder[name + "-1k.wav"], pair.source, 1000.0, audible);

        struct Path
        {
            const char* name;
            Signal high, low;
        };
        const Path paths[] = {
            { "sox", ThroughSox(high, pair.target), ThroughSox(low, pair.target) },
            { "player", ThroughPlayer(high, pair.target), ThroughPlayer(low, pair.target) },
            { "exporter", ThroughExporter(high, pair.target), ThroughExporter(low, pair.target) },
        };
        for (const auto& path : paths)
        {
            SCOPED_TRACE(testing::Message() << path.name << " " << pair.source << " -> " << pair.target << " Hz, tone at "
                                            << ultrasound << " Hz");
            const auto high = Span(path.high, pair.target), low = Span(path.low, pair.target);
            ASSERT_GT(high.size(), 0u);
            ASSERT_GT(low.size(), 0u);
            const double folded = LevelDb(high);
            const auto fit = FitSine(low, 1000.0, pair.target);
            const double levelDb = 20.0 * std::log10(fit.amplitude / audible);
            std::printf("%-8s %6.0f -> %6.0f: folded back %7.1f dB, 1 kHz %+.4f dB (rest %6.1f dB)\n", path.name,
                        pair.source, pair.target, folded, levelDb, fit.residualDb);
            EXPECT_LE(folded, -60.0);
            EXPECT_NEAR(levelDb, 0.0, 0.1);
            EXPECT_LE(fit.residualDb, -60.0);
        }
    }
}

} // namespace
} // namespace plexo::test
