// Showing a pad's effect on a plate never changes the pad: a parameter moves its knob without notification,
// and only the user's hand on a knob writes. A knob snaps what it shows, never the stored value.

#include "PlateTestSupport.h"

#include "ui/plates/PlateKnobLaws.h"

namespace {

using plexo::test::MakePlate;
using plexo::test::NotificationCounter;
using plexo::test::SameFloat;

class PlateWriteBack : public plexo::test::PlateFixture
{
protected:
    /** Counts the notifications of every knob from now on (the counter outlives the test's plates). */
    void Watch(std::initializer_list<juce::Slider*> knobs)
    {
        for (auto* knob : knobs)
            knob->addListener(&counter);
    }

    NotificationCounter counter;
};

// Pads' records whose values no knob shows exactly, bound to plates that showed other values before.
TEST_F(PlateWriteBack, BindingAPadChangesNoneOfItsValues)
{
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
    ASSERT_EQ(pitchNearCoarse->coarseKnob.getValue(), 3.0);
    plexo::test::RunMessageLoopFor(20);

    Watch({ &reverb->highCutKnob, &reverb->modelKnob, &echo->highCutKnob, &megaphone->knob, &robot->knob,
            &pitch->coarseKnob, &pitch->fineKnob, &pitchNearCoarse->coarseKnob, &pitchNearCoarse->fineKnob });
    Property<float>::Bind(padReverb.highCut, reverb->reverb.highCut);
    Property<float>::Bind(padReverb.model, reverb->reverb.model);
    Property<float>::Bind(padEcho.highCut, echo->echo.highCut);
    Property<float>::Bind(padMegaphone.intensity, megaphone->distortion.intensity);
    Property<float>::Bind(padRobot.mix, robot->robot.mix);
    Property<float>::Bind(padPitch.semitones, pitch->pitchShift.semitones);
    Property<float>::Bind(padPitchNearCoarse.semitones, pitchNearCoarse->pitchShift.semitones);
    plexo::test::RunMessageLoopFor(100);

    EXPECT_EQ(counter.count, 0);
    EXPECT_TRUE(SameFloat(padReverb.highCut, 3111.0f));
    EXPECT_TRUE(SameFloat(padReverb.model, 0.5f));
    EXPECT_TRUE(SameFloat(padEcho.highCut, 3111.0f));
    EXPECT_TRUE(SameFloat(padMegaphone.intensity, 0.5f));
    EXPECT_TRUE(SameFloat(padRobot.mix, 0.5f));
    EXPECT_TRUE(SameFloat(padPitch.semitones, 7.0f));
    EXPECT_TRUE(SameFloat(padPitchNearCoarse.semitones, 3.6f));
    EXPECT_TRUE(SameFloat(reverb->reverb.highCut, 3111.0f));
    EXPECT_TRUE(SameFloat(pitchNearCoarse->pitchShift.semitones, 3.6f));

    // The knobs show the snapped places: the reverb and the robot at the rows their processors play.
    EXPECT_DOUBLE_EQ(megaphone->knob.getValue(), 5.0 / 9.0);
    EXPECT_EQ(pitchNearCoarse->coarseKnob.getValue(), 4.0);
    EXPECT_EQ(reverb->modelKnob.getValue(), double(plexo::EffectLaws::ReverbModelIndex(0.5f)));
    EXPECT_EQ(reverb->modelNameLabel.getText(), "LARGE ROOM");
    EXPECT_EQ(robot->knob.getValue(), 2.0);
    EXPECT_EQ(pitchNearCoarse->valueLabel.getText(), "+3.6");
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
