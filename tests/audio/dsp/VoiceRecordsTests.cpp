/*
 * Pins down the effect parameter records and the laws that turn stored values into positions,
 * indexes and labels. The records are walked with ForEachGroup and ForEachField, and that visiting
 * order fixes both the texts compared here and the order of change signals on Reset. A record
 * stores what it is given, in range or not; the index laws and SafeEffectValue deal with odd
 * values when they are used.
 */
#include "audio/dsp/KadraEffectsParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace plexo::EffectLaws;

// Every field's key and its value as text, in visiting order.
template <typename Record>
std::vector<std::string> Fields(Record& r)
{
    // std::to_string prints a bool as 0 or 1 and a float with six decimals, so one third becomes
    // 0.333333. Smaller differences do not show in these texts, so exact defaults need their own
    // comparison.
    std::vector<std::string> out;
    r.ForEachField([&](const char* key, auto& p) { out.push_back(std::string(key) + "=" + std::to_string(p.Get())); });
    return out;
}

TEST(VoiceRecords, DefaultsAreTheDocumentedValues)
{
    KadraEffectsParameters k;
    EXPECT_EQ(Fields(k.reverb), (std::vector<std::string> { "on=0", "mix=0.500000", "lowCut=233.000000",
                                                             "highCut=3111.000000", "model=0.600000" }));
    EXPECT_EQ(Fields(k.echo), (std::vector<std::string> { "on=0", "lowCut=140.000000", "highCut=5750.000000",
                                                           "delay=0.165000", "mix=0.500000", "decay=0.500000" }));
    EXPECT_EQ(Fields(k.pitchShift), (std::vector<std::string> { "on=0", "semitones=7.000000" }));
    EXPECT_EQ(Fields(k.distortion), (std::vector<std::string> { "on=0", "intensity=0.700000" }));
    EXPECT_EQ(Fields(k.voiceDisguise), (std::vector<std::string> { "on=0" }));
    EXPECT_EQ(Fields(k.robot), (std::vector<std::string> { "on=0", "mix=0.333333" }));

    EXPECT_EQ(k.reverb.model.Get(), 0.6f);
    EXPECT_EQ(k.robot.mix.Get(), 0.33333334f);
    EXPECT_EQ(k.robot.mix.Get(), static_cast<float>(1.0 / 3.0));
    // The echo's default position is 0.20675 s of delay.
    EXPECT_NEAR(0.05 + 0.95 * k.echo.delay.Get(), 0.20675, 1e-6);
    // The groups hold 5 + 6 + 2 + 2 + 1 + 2 = 18 fields. A new field changes this number, the
    // sizes in the next test and the texts above.
    EXPECT_EQ(KadraEffectsParameters::fieldCount, 18);
    EXPECT_EQ(ReverbModelLabel(ReverbModelIndex(k.reverb.model)), std::string("SMALL HALL"));
}

TEST(VoiceRecords, GroupsComeInChannelRecordOrder)
{
    KadraEffectsParameters k;
    std::vector<int> sizes;
    k.ForEachGroup([&](auto& g) { sizes.push_back(std::decay_t<decltype(g)>::fieldCount); });
    // reverb, echo, pitch shift, distortion, voice disguise, robot
    EXPECT_EQ(sizes, (std::vector<int> { 5, 6, 2, 2, 1, 2 }));
}

TEST(VoiceRecords, ResetEmitsOneSignalPerChangedFieldInOrder)
{
    KadraEffectsParameters k;
    std::vector<std::string> log;
    // Declared after the parameters and the log, so the connections are cut first when the test
    // ends and no signal can reach a destroyed log.
    std::vector<sigslot::scoped_connection> conns;
    k.ForEachGroup([&](auto& g) {
        g.ForEachField([&](const char* key, auto& p) {
            conns.emplace_back(p.Changed.connect([&log, key](const auto&) { log.push_back(key); }));
        });
    });

    k.echo.mix.Set(0.9f);
    k.echo.on.Set(true);
    k.robot.mix.Set(0.0f);
    k.reverb.model.Set(0.2f);
    k.pitchShift.semitones.Set(-3.0f);
    // Drops what the Set calls logged, leaving only the signals of Reset.
    log.clear();

    k.Reset();
    // Visiting order decides, not the order of the Set calls: reverb's model, echo's on and mix,
    // pitch shift's semitones, robot's mix. Keys carry no group name, so the two "mix" entries are
    // told apart by their place.
    EXPECT_EQ(log, (std::vector<std::string> { "model", "on", "mix", "semitones", "mix" }));
    EXPECT_FALSE(k.echo.on.Get());
    EXPECT_EQ(k.robot.mix.Get(), RobotInfo::defaultMix);

    log.clear();
    k.Reset(); // already at the defaults: nothing to announce
    EXPECT_TRUE(log.empty());
}

TEST(VoiceRecords, RecordsKeepRawValues)
{
    // Both values lie outside the usual range, one above a position's 1 and one below the 20 Hz
    // end of the low-cut law, and must come back unchanged.
    EchoInfo e;
    e.delay.Set(1.5f);
    e.lowCut.Set(0.0f);
    EXPECT_EQ(e.delay.Get(), 1.5f);
    EXPECT_EQ(e.lowCut.Get(), 0.0f);
}

TEST(VoiceRecords, PlateLawsRoundTrip)
{
    for (int i = 0; i <= 100; ++i)
    {
        const float s = static_cast<float>(i) / 100.0f;
        EXPECT_NEAR(PositionFromLowCut(LowCutFromPosition(s)), s, 1e-5f);
        EXPECT_NEAR(PositionFromHighCut(HighCutFromPosition(s)), s, 1e-5f);
    }
    // The ends are compared exactly, unlike the round trips above, which are allowed a small
    // rounding error.
    EXPECT_EQ(LowCutFromPosition(0.0f), 20.0f);
    EXPECT_EQ(LowCutFromPosition(1.0f), 500.0f);
    EXPECT_EQ(HighCutFromPosition(0.0f), 1000.0f);
    EXPECT_EQ(HighCutFromPosition(1.0f), 20000.0f);

    // The results fit five times the position, rounded and held to 0..4: 0.6 gives 3, 1.0 gives 5
    // and is cut to 4, and -0.3 gives a negative number and ends at 0.
    for (int i = 0; i < reverbModelCount; ++i)
        EXPECT_EQ(ReverbModelIndex(ReverbModelFromIndex(i)), i);
    EXPECT_EQ(std::string(ReverbModelLabel(0)), "SMALL ROOM");
    EXPECT_EQ(std::string(ReverbModelLabel(4)), "LARGE HALL");
    EXPECT_EQ(ReverbModelIndex(1.0f), 4); // beyond the table: the largest row
    EXPECT_EQ(ReverbModelIndex(-0.3f), 0);
    EXPECT_EQ(ReverbModelIndex(0.5f), 2); // 2.5 rounds to even

    for (int step = 0; step <= intensitySteps; ++step)
        EXPECT_EQ(IntensityStep(IntensityFromStep(step)), step);

    for (int t = 0; t < robotTypeCount; ++t)
        EXPECT_EQ(RobotIndexFromMix(RobotMixFromIndex(t)), t);
    EXPECT_EQ(RobotMixFromIndex(1), RobotInfo::defaultMix);

    // Halves are exact in binary, so the running sum does reach 12 and both ends are covered, 49
    // values in all.
    for (float st = -12.0f; st <= 12.0f; st += 0.5f)
        EXPECT_NEAR(SemitonesFromNormalised(NormalisedFromSemitones(st)), st, 1e-5f);
}

TEST(VoiceRecords, RobotTypeFromMix)
{
    struct Case { float mix; int index; };
    // The results fit three times the mix, rounded: 0.7 gives 2.1 and so type 2, while 0.9 gives
    // 2.7 and so 3, which is no type and comes back as -1.
    const Case cases[] = { { 0.0f, 0 }, { 1.0f / 3.0f, 1 }, { 2.0f / 3.0f, 2 }, { 0.7f, 2 },
                           { 0.9f, -1 }, { -0.5f, -1 }, { 1.0f, -1 },
                           { std::numeric_limits<float>::quiet_NaN(), -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(RobotIndexFromMix(c.mix), c.index) << c.mix;
}

TEST(VoiceRecords, SafeValuesClampAndReplaceNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The arguments are value, lowest, highest and fallback. Finite values are clamped, but NaN
    // and infinity take the fallback, so infinity below gives 140 and not the upper limit 500.
    EXPECT_EQ(plexo::SafeEffectValue(1.5f, 0.0f, 1.0f, 0.165f), 1.0f);
    EXPECT_EQ(plexo::SafeEffectValue(-2.0f, 0.0f, 1.0f, 0.165f), 0.0f);
    EXPECT_EQ(plexo::SafeEffectValue(nan, 0.0f, 1.0f, 0.165f), 0.165f);
    EXPECT_EQ(plexo::SafeEffectValue(std::numeric_limits<float>::infinity(), 20.0f, 500.0f, 140.0f), 140.0f);
    EXPECT_EQ(plexo::SafeEffectValue(0.3f, 0.0f, 1.0f, 0.5f), 0.3f);
}

} // namespace
