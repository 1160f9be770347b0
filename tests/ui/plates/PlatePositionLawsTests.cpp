// The laws between knob positions and effect values: exact float results, and where stored values that no knob
// can show (below a floor, above a ceiling, not a number) put the knobs.

#include "PlateTestSupport.h"

#include "ui/plates/PlateKnobLaws.h"

#include <cmath>
#include <limits>

namespace {

using namespace plexo::PlateLaws;
using plexo::test::MakePlate;
using plexo::test::SameFloat;

class PlatePositionLaws : public plexo::test::PlateFixture
{
};

TEST_F(PlatePositionLaws, SquareLawsGiveExactCutOffs)
{
    struct Case
    {
        double position;
        float lowCut, highCut;
    };
    const Case cases[] = { { 0.0, 20.0f, 1000.0f }, { 0.5, 140.0f, 5750.0f }, { 1.0, 500.0f, 20000.0f } };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(SameFloat(LowCutFromPosition(c.position), c.lowCut)) << c.position;
        EXPECT_TRUE(SameFloat(HighCutFromPosition(c.position), c.highCut)) << c.position;
    }
    EXPECT_EQ(*PositionFromLowCut(140.0f), 0.5);
    EXPECT_EQ(*PositionFromHighCut(5750.0f), 0.5);
}

TEST_F(PlatePositionLaws, SteppedKnobsWriteOnlyTheirPlaces)
{
    const float models[] = { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f };
    for (int place = 0; place < 5; ++place)
    {
        EXPECT_TRUE(SameFloat(ModelFromPosition(place), models[place]));
        EXPECT_EQ(models[place] * 5.0f, float(place)); // the single-precision product is the place exactly
        EXPECT_EQ(*PositionFromModel(models[place]), double(place));
    }
    const float robots[] = { 0.0f, 0.33333334f, 0.6666667f };
    for (int place = 0; place < 3; ++place)
    {
        EXPECT_TRUE(SameFloat(RobotMixFromPosition(place), robots[place]));
        EXPECT_EQ(*PositionFromRobotMix(robots[place]), double(place));
    }
    EXPECT_TRUE(SameFloat(RobotMixFromPosition(1.0), RobotInfo::defaultMix));
}

TEST_F(PlatePositionLaws, KnobIntervalsMatchTheLaws)
{
    auto megaphone = MakePlate<MegaPhonePlate>();
    for (int n = 0; n <= 9; ++n)
    {
        // Whatever position the knob snaps to, the intensity written is n/9 in single precision.
        megaphone->knob.setValue(double(n) / 9.0 + 0.01, juce::sendNotificationSync);
        EXPECT_TRUE(SameFloat(megaphone->distortion.intensity, float(n) / 9.0f)) << n;
    }
    auto pitch = MakePlate<PitchShiftPlate>();
    EXPECT_EQ(pitch->fineKnob.getInterval(), static_cast<double>(0.1f));
    EXPECT_EQ(pitch->coarseKnob.getInterval(), 1.0);
    EXPECT_EQ(pitch->fineKnob.getMinimum(), -12.0);
    EXPECT_EQ(pitch->coarseKnob.getMaximum(), 12.0);
}

TEST_F(PlatePositionLaws, InverseLawsClampToTheKnobsTravel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(*PositionFromLowCut(19.0f), 0.0);
    EXPECT_EQ(*PositionFromLowCut(-1.0f), 0.0);
    EXPECT_EQ(*PositionFromLowCut(20001.0f), 1.0);
    EXPECT_EQ(*PositionFromHighCut(999.0f), 0.0);
    EXPECT_EQ(*PositionFromHighCut(20001.0f), 1.0);
    EXPECT_EQ(*PositionFromSemitones(-13.0f), -12.0);
    EXPECT_EQ(*PositionFromModel(-1.0f), 0.0);
    EXPECT_EQ(*PositionFromModel(19.0f), 4.0);
    EXPECT_EQ(*PositionFromIntensity(19.0f), 1.0);
    for (float v : { nan, inf, -inf })
    {
        EXPECT_FALSE(PositionFromLowCut(v).has_value());
        EXPECT_FALSE(PositionFromHighCut(v).has_value());
        EXPECT_FALSE(PositionFromUnit(v).has_value());
        EXPECT_FALSE(PositionFromModel(v).has_value());
        EXPECT_FALSE(PositionFromRobotMix(v).has_value());
        EXPECT_FALSE(PositionFromSemitones(v).has_value());
    }
    // A mix that selects no voice leaves the robot (and its knob) on the voice it has.
    EXPECT_FALSE(PositionFromRobotMix(-1.0f).has_value());
    EXPECT_FALSE(PositionFromRobotMix(19.0f).has_value());
}

// Stored values from a hand-edited pads file reach every knob; the knobs stay inside their travel, the plates
// paint, and the message loop keeps running.
TEST_F(PlatePositionLaws, HostileValuesLeaveKnobsInsideTheirRange)
{
    auto echo = MakePlate<EchoPlate>();
    auto reverb = MakePlate<ReverbPlate>();
    auto robot = MakePlate<RobotPlate>();
    auto megaphone = MakePlate<MegaPhonePlate>();
    auto pitch = MakePlate<PitchShiftPlate>();
    const juce::Slider* knobs[] = { &echo->lowCutKnob,  &echo->highCutKnob,   &echo->levelKnob,  &echo->delayKnob,
                                    &echo->decayKnob,   &reverb->lowCutKnob, &reverb->highCutKnob, &reverb->levelKnob,
                                    &reverb->modelKnob, &robot->knob,        &megaphone->knob,     &pitch->coarseKnob,
                                    &pitch->fineKnob };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float v : { 19.0f, 999.0f, 20001.0f, -1.0f, nan, inf, -inf })
    {
        for (auto* p : { &echo->echo.lowCut, &echo->echo.highCut, &echo->echo.mix, &echo->echo.delay,
                         &echo->echo.decay, &reverb->reverb.lowCut, &reverb->reverb.highCut, &reverb->reverb.mix,
                         &reverb->reverb.model, &robot->robot.mix, &megaphone->distortion.intensity,
                         &pitch->pitchShift.semitones })
            p->Set(v);
        for (auto* knob : knobs)
        {
            const double value = knob->getValue();
            EXPECT_TRUE(std::isfinite(value)) << v;
            EXPECT_GE(value, knob->getMinimum()) << v;
            EXPECT_LE(value, knob->getMaximum()) << v;
        }
        for (juce::Component* plate : std::initializer_list<juce::Component*>{ echo.get(), reverb.get(), robot.get(),
                                                                               megaphone.get(), pitch.get() })
            (void)plexo::test::Paint(*plate);
        plexo::test::RunMessageLoopFor(10);
    }
    // Not-a-number and the infinities left every knob where -1 had put it.
    EXPECT_EQ(echo->lowCutKnob.getValue(), 0.0);
    EXPECT_EQ(reverb->highCutKnob.getValue(), 0.0);
    EXPECT_EQ(pitch->coarseKnob.getValue(), -1.0);
    EXPECT_EQ(reverb->modelNameLabel.getText(), "SMALL ROOM");
}

} // namespace
