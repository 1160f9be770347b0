// A plate plays what it shows: a value between a knob's places moves the knob to the nearest place, which is
// written back to the pad; a turn of a knob by the user writes its law's value.

#include "PlateTestSupport.h"

#include "ui/plates/PlateKnobLaws.h"

namespace {

using plexo::test::MakePlate;
using plexo::test::SameFloat;

using PlateWriteBack = plexo::test::PlateFixture;

// Pads' records whose values no knob shows exactly, bound to plates that showed other values before: each
// knob moves to the place nearest to its pad's value and writes that place back, so the pad plays what its
// knob shows. A value a knob shows exactly is left as it is.
TEST_F(PlateWriteBack, PlatesPlayWhatTheyShow)
{
    using namespace plexo::PlateLaws;
    ReverbInfo padReverb;
    EchoInfo padEcho;
    DistortionInfo padMegaphone;
    RobotInfo padRobot;
    PitchShiftInfo padPitch, padPitchNearCoarse;
    padReverb.highCut.Set(3111.0f);
    padReverb.model.Set(0.5f);
    padEcho.highCut.Set(3111.0f);
    padMegaphone.intensity.Set(0.5f);
    padRobot.mix.Set(0.5f);
    padPitch.semitones.Set(7.0f);
    padPitchNearCoarse.semitones.Set(3.6f);

    auto reverb = MakePlate<ReverbPlate>();
    auto echo = MakePlate<EchoPlate>();
    auto megaphone = MakePlate<MegaPhonePlate>();
    auto robot = MakePlate<RobotPlate>();
    auto pitch = MakePlate<PitchShiftPlate>();
    auto pitchNearCoarse = MakePlate<PitchShiftPlate>();

    // What the plates showed before: other pads.
    reverb->reverb.highCut.Set(20000.0f);
    reverb->reverb.model.Set(0.0f);
    echo->echo.highCut.Set(1000.0f);
    megaphone->distortion.intensity.Set(0.0f);
    robot->robot.mix.Set(0.0f);
    pitch->pitchShift.semitones.Set(-5.0f);
    pitchNearCoarse->pitchShift.semitones.Set(3.0f);
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return pitchNearCoarse->coarseKnob.getValue() == 3.0; }));
    plexo::test::RunMessageLoopFor(20);

    Property<float>::Bind(padReverb.highCut, reverb->reverb.highCut);
    Property<float>::Bind(padReverb.model, reverb->reverb.model);
    Property<float>::Bind(padEcho.highCut, echo->echo.highCut);
    Property<float>::Bind(padMegaphone.intensity, megaphone->distortion.intensity);
    Property<float>::Bind(padRobot.mix, robot->robot.mix);
    Property<float>::Bind(padPitch.semitones, pitch->pitchShift.semitones);
    Property<float>::Bind(padPitchNearCoarse.semitones, pitchNearCoarse->pitchShift.semitones);

    struct Shown
    {
        Property<float>& pad;
        juce::Slider& knob;
        float (*law)(double);
    };
    const Shown shown[] = {
        { padReverb.highCut, reverb->highCutKnob, HighCutFromPosition },
        { padReverb.model, reverb->modelKnob, ModelFromPosition },
        { padEcho.highCut, echo->highCutKnob, HighCutFromPosition },
        { padMegaphone.intensity, megaphone->knob, IntensityFromPosition },
        { padRobot.mix, robot->knob, RobotMixFromPosition },
        { padPitch.semitones, pitch->coarseKnob, SemitonesFromPosition },
        { padPitchNearCoarse.semitones, pitchNearCoarse->coarseKnob, SemitonesFromPosition },
    };
    const auto allPlayWhatTheyShow = [&] {
        for (const auto& s : shown)
            if (s.pad.Get() != s.law(s.knob.getValue()))
                return false;
        return true;
    };
    EXPECT_TRUE(plexo::test::RunMessageLoopUntil(allPlayWhatTheyShow));
    for (const auto& s : shown)
        EXPECT_TRUE(SameFloat(s.pad, s.law(s.knob.getValue()))) << s.knob.getDescription();

    // The places: the megaphone's 6th, the reverb and the robot at the rows their processors play.
    EXPECT_DOUBLE_EQ(megaphone->knob.getValue(), 5.0 / 9.0);
    EXPECT_TRUE(SameFloat(padMegaphone.intensity, IntensityFromPosition(5.0 / 9.0)));
    EXPECT_EQ(reverb->modelKnob.getValue(), double(plexo::EffectLaws::ReverbModelIndex(0.5f)));
    EXPECT_EQ(reverb->modelNameLabel.getText(), "LARGE ROOM");
    EXPECT_NE(padReverb.model.Get(), 0.5f);
    EXPECT_EQ(robot->knob.getValue(), 2.0);
    EXPECT_TRUE(SameFloat(padRobot.mix, 0.6666667f));
    // A semitones value whose nearest whole number is not the coarse knob's place ends on that place.
    EXPECT_TRUE(SameFloat(padPitchNearCoarse.semitones, 4.0f));
    EXPECT_EQ(pitchNearCoarse->valueLabel.getText(), "+4.0");
    // Shown exactly: left alone.
    EXPECT_TRUE(SameFloat(padPitch.semitones, 7.0f));
    EXPECT_TRUE(SameFloat(reverb->reverb.model, padReverb.model.Get()));
    EXPECT_TRUE(SameFloat(megaphone->distortion.intensity, padMegaphone.intensity.Get()));
}

// A turn of a knob by the user writes its law's value through to the pad.
TEST_F(PlateWriteBack, UserDragsWriteTheKnobsLawValue)
{
    using namespace plexo::PlateLaws;
    ReverbInfo padReverb;
    EchoInfo padEcho;
    DistortionInfo padMegaphone;
    RobotInfo padRobot;
    PitchShiftInfo padPitch;
    auto reverb = MakePlate<ReverbPlate>();
    auto echo = MakePlate<EchoPlate>();
    auto megaphone = MakePlate<MegaPhonePlate>();
    auto robot = MakePlate<RobotPlate>();
    auto pitch = MakePlate<PitchShiftPlate>();
    struct Knob
    {
        juce::Slider* knob;
        Property<float>& pad;
        Property<float>& plate;
        float (*law)(double);
        float dragUp;
    };
    const Knob knobs[] = {
        { &reverb->levelKnob, padReverb.mix, reverb->reverb.mix, UnitFromPosition, 40.0f },
        { &reverb->lowCutKnob, padReverb.lowCut, reverb->reverb.lowCut, LowCutFromPosition, 30.0f },
        { &reverb->highCutKnob, padReverb.highCut, reverb->reverb.highCut, HighCutFromPosition, -30.0f },
        { &reverb->modelKnob, padReverb.model, reverb->reverb.model, ModelFromPosition, -250.0f },
        { &echo->levelKnob, padEcho.mix, echo->echo.mix, UnitFromPosition, 33.0f },
        { &echo->delayKnob, padEcho.delay, echo->echo.delay, UnitFromPosition, 50.0f },
        { &echo->decayKnob, padEcho.decay, echo->echo.decay, UnitFromPosition, -20.0f },
        { &echo->lowCutKnob, padEcho.lowCut, echo->echo.lowCut, LowCutFromPosition, 300.0f },
        { &echo->highCutKnob, padEcho.highCut, echo->echo.highCut, HighCutFromPosition, -300.0f },
        { &megaphone->knob, padMegaphone.intensity, megaphone->distortion.intensity, IntensityFromPosition, 47.0f },
        { &robot->knob, padRobot.mix, robot->robot.mix, RobotMixFromPosition, 200.0f },
        { &pitch->coarseKnob, padPitch.semitones, pitch->pitchShift.semitones, SemitonesFromPosition, -100.0f },
        { &pitch->fineKnob, padPitch.semitones, pitch->pitchShift.semitones, SemitonesFromPosition, 7.0f },
    };
    for (const auto& k : knobs)
        if (!k.pad.IsBoundTo(k.plate))
            Property<float>::Bind(k.pad, k.plate);

    for (const auto& k : knobs)
    {
        const double before = k.knob->getValue();
        plexo::test::DragKnob(*k.knob, k.dragUp);
        ASSERT_NE(k.knob->getValue(), before) << k.knob->getDescription();
        EXPECT_TRUE(SameFloat(k.pad, k.law(k.knob->getValue()))) << k.knob->getDescription();
        EXPECT_TRUE(SameFloat(k.plate, k.pad));
    }
    // The wheel writes too.
    const double before = megaphone->knob.getValue();
    const auto centre = megaphone->knob.getLocalBounds().toFloat().getCentre();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent hover(juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(), 0.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &megaphone->knob, &megaphone->knob, now, centre, now, 0, false);
    megaphone->knob.mouseWheelMove(hover, juce::MouseWheelDetails{ 0.0f, -0.5f, false, false, false });
    ASSERT_NE(megaphone->knob.getValue(), before);
    EXPECT_TRUE(SameFloat(padMegaphone.intensity, IntensityFromPosition(megaphone->knob.getValue())));

    // The ends of the cut-off knobs write the ends of their ranges.
    EXPECT_TRUE(SameFloat(padEcho.lowCut, 500.0f));
    EXPECT_TRUE(SameFloat(padEcho.highCut, 1000.0f));
    // Knobs in steps write only their places.
    EXPECT_TRUE(SameFloat(padRobot.mix, 0.6666667f));
    EXPECT_TRUE(SameFloat(padReverb.model, 0.0f));
}

} // namespace
