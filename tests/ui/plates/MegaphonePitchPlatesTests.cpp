// The megaphone plate (an intensity knob of ten places and a round power button with a lamp) and the pitch-shift
// plate (coarse and fine knobs on one semitones value, shown in a display); and every plate's power control.

#include "PlateTestSupport.h"

namespace {

using plexo::test::Argb;
using plexo::test::MakePlate;
using plexo::test::SameFloat;

// Checks the megaphone and pitch-shift plates from their layout through to the effect properties
// behind the controls, then clicks the power controls of six plates in one shared loop. Plates
// come from MakePlate and own what the tests read, so they are kept alive for the whole test.
// Drawing is tested by painting the megaphone button into an image, without a window or a mouse.
class MegaphonePitchPlates : public plexo::test::PlateFixture
{
};

TEST_F(MegaphonePitchPlates, MegaphoneLayout)
{
    auto plate = MakePlate<MegaPhonePlate>();
    EXPECT_EQ(plate->knob.getBounds(), juce::Rectangle<int>(79, 79).withCentre({ 538, 142 }));
    EXPECT_EQ(plate->powerButton->getBounds(), juce::Rectangle<int>(65, 65).withCentre({ 727, 142 }));
    // Disc and lamp are both centred across the 65 pixels of the button: (65 - 35) / 2 = 15 and
    // (65 - 7) / 2 = 29. The lamp ends at y 12, well above the disc at 25.
    EXPECT_EQ(plate->powerButton->disc, juce::Rectangle<float>(15.0f, 25.0f, 35.0f, 35.0f));
    EXPECT_EQ(plate->powerButton->lamp, juce::Rectangle<float>(29.0f, 5.0f, 7.0f, 7.0f));
    // The knob is centred in this column: 443 + 190 / 2 = 538.
    EXPECT_EQ(plate->knobColumn, juce::Rectangle<int>(443, 0, 190, 245));
    EXPECT_EQ(plate->pictureArea, juce::Rectangle<int>(157, 55, 129, 94));
    EXPECT_EQ(plate->titleArea, juce::Rectangle<int>(125, 155, 193, 35));
    // The first dot at 225 degrees, 46 from the knob's centre; "1" beside it, "10" at the other end.
    EXPECT_EQ(plate->scaleDots[0].getBounds(), juce::Rectangle<float>(503.0f, 172.0f, 5.0f, 5.0f));
    EXPECT_EQ(plate->scaleLabels[0].getText(), "1");
    EXPECT_EQ(plate->scaleLabels[9].getText(), "10");
    EXPECT_EQ(plate->powerLabel.getText(), "POWER");
    EXPECT_EQ(plate->intensityLabel.getText(), "INTENSITY");
    EXPECT_EQ(plate->powerLabel.getBounds().getCentre().y, 62);
}

TEST_F(MegaphonePitchPlates, MegaphoneKnobStandsAtTheNearestPlace)
{
    auto plate = MakePlate<MegaPhonePlate>();
    // The ten places lie at 0/9 to 9/9. An intensity of 0.7 is 6.3 ninths, so the knob stands at
    // 6/9, the place labelled "7".
    EXPECT_DOUBLE_EQ(plate->knob.getValue(), 6.0 / 9.0); // 0.7 shows at "7"
    // Showing the nearest place must not write it back: the effect keeps 0.7 and not 0.667 until
    // the knob is turned.
    EXPECT_TRUE(SameFloat(plate->distortion.intensity, 0.7f));
    plate->knob.setValue(0.0, juce::sendNotificationSync);
    EXPECT_TRUE(SameFloat(plate->distortion.intensity, 0.0f));
    plate->knob.setValue(1.0, juce::sendNotificationSync);
    EXPECT_TRUE(SameFloat(plate->distortion.intensity, 1.0f));
}

TEST_F(MegaphonePitchPlates, HeldMegaphoneButtonDarkensItsDisc)
{
    auto plate = MakePlate<MegaPhonePlate>();
    auto& button = *plate->powerButton;
    // Calls paintButton directly with the pressed state as an argument, so the held look needs no
    // simulated mouse.
    const auto draw = [&](bool down) {
        return plexo::test::Draw(65, 65, [&](juce::Graphics& g) { button.paintButton(g, false, down); });
    };
    // (32, 42) is the middle of the disc, which spans 15 to 50 across and 25 to 60 down.
    EXPECT_TRUE(plexo::test::Near(draw(true).getPixelAt(32, 42), 0xff464646u, 1));
    EXPECT_TRUE(plexo::test::Near(draw(false).getPixelAt(32, 42), 0xff626262u, 1));
    // (32, 8) is the middle of the lamp. It is dark red while the effect is off and nearly white
    // once the property is on, whether or not the button is held.
    EXPECT_EQ(Argb(draw(false), 32, 8), 0xff430a0au);
    plate->distortion.on.Set(true);
    EXPECT_EQ(Argb(draw(false), 32, 8), 0xfffff0f0u);
    // The lamp begins at y 5, so paint at y 2 can come only from a glow reaching beyond it.
    EXPECT_GT(draw(false).getPixelAt(32, 2).getAlpha(), 0); // the lamp's glow
}

TEST_F(MegaphonePitchPlates, PitchLayout)
{
    auto plate = MakePlate<PitchShiftPlate>();
    EXPECT_EQ(plate->titleStrip, juce::Rectangle<int>(0, 14, 821, 47));
    EXPECT_EQ(plate->titleImage, juce::Rectangle<int>(295, 17, 230, 41));
    EXPECT_EQ(plate->powerSwitch->getBounds(), juce::Rectangle<int>(0, 95, 207, 116));
    // From left to right come the switch, coarse, the value and fine. Coarse starts at 207 where
    // the switch ends, and gaps of 20 follow: 207 + 109 + 20 = 336 and 336 + 310 + 20 = 666.
    EXPECT_EQ(plate->finePanel, juce::Rectangle<int>(666, 183, 109, 28));
    EXPECT_EQ(plate->coarsePanel, juce::Rectangle<int>(207, 183, 109, 28));
    EXPECT_EQ(plate->fineKnob.getBounds(), juce::Rectangle<int>(666, 95, 109, 79));
    EXPECT_EQ(plate->coarseKnob.getBounds(), juce::Rectangle<int>(207, 95, 109, 79));
    EXPECT_EQ(plate->valuePanel, juce::Rectangle<int>(336, 95, 310, 116));
    EXPECT_EQ(plate->semitonesLabel.getBounds(), juce::Rectangle<int>(336, 161, 310, 27));
    EXPECT_EQ(plate->valueLabel.getBounds(), juce::Rectangle<int>(336, 95, 310, 66));

    auto& power = *plate->powerSwitch;
    // The thumb keeps 2 from the track's sides and 2.5 from its ends: off, it stops at 60.5 + 32 =
    // 92.5 in a track ending at 95; on, it starts at 21 + 2.5 = 23.5.
    EXPECT_EQ(power.track, juce::Rectangle<float>(41.0f, 21.0f, 32.0f, 74.0f));
    EXPECT_EQ(power.thumb, juce::Rectangle<float>(43.0f, 60.5f, 28.0f, 32.0f));
    EXPECT_EQ(power.onLabel.getBounds(), juce::Rectangle<int>(77, 24, 130, 30));
    EXPECT_EQ(power.offLabel.getBounds(), juce::Rectangle<int>(77, 62, 130, 30));
    EXPECT_EQ(power.onLabel.getText(), "ON");
    EXPECT_EQ(power.offLabel.getText(), "Off");
    plexo::test::Click(power);
    EXPECT_EQ(power.thumb, juce::Rectangle<float>(43.0f, 23.5f, 28.0f, 32.0f));
}

TEST_F(MegaphonePitchPlates, PitchDisplayShowsOneDecimalWithItsSign)
{
    auto plate = MakePlate<PitchShiftPlate>();
    EXPECT_EQ(plate->valueLabel.getText(), "+7.0");
    EXPECT_EQ(plate->coarseKnob.getValue(), 7.0);
    // Zero counts as positive and gets a plus. -0.5 matters because its whole part is zero, where
    // a sign taken from the whole part would be lost.
    const std::pair<float, const char*> cases[] = { { 0.0f, "+0.0" }, { -3.5f, "-3.5" }, { -0.5f, "-0.5" },
                                                    { 12.0f, "+12.0" }, { 7.0f, "+7.0" } };
    for (const auto& [value, text] : cases)
    {
        plate->pitchShift.semitones.Set(value);
        EXPECT_EQ(plate->valueLabel.getText(), text);
    }
    EXPECT_EQ(plate->coarseLabel.getText(), "Coarse");
    EXPECT_EQ(plate->semitonesLabel.getText(), "Semitones");
    EXPECT_EQ(plate->coarseKnob.getDescription(), "Coarse grain");
}

TEST_F(MegaphonePitchPlates, EveryPowerControlClickedTwiceReturns)
{
    auto reverb = MakePlate<ReverbPlate>();
    auto echo = MakePlate<EchoPlate>();
    auto robot = MakePlate<RobotPlate>();
    auto disguise = MakePlate<VoiceDisguisePlate>();
    auto megaphone = MakePlate<MegaPhonePlate>();
    auto pitch = MakePlate<PitchShiftPlate>();
    // The pointers refer into the six plates held by the locals above. The common Button base lets
    // one loop click switches and round buttons alike.
    const std::pair<juce::Button*, Property<bool>*> controls[] = {
        { reverb->powerSwitch.get(), &reverb->reverb.on },       { echo->powerSwitch.get(), &echo->echo.on },
        { robot->powerSwitch.get(), &robot->robot.on },          { disguise->powerSwitch.get(), &disguise->voiceDisguise.on },
        { megaphone->powerButton.get(), &megaphone->distortion.on }, { pitch->powerSwitch.get(), &pitch->pitchShift.on },
    };
    // Starting from both states catches a control that can only turn on or only turn off.
    for (bool first : { false, true })
        for (const auto& [button, on] : controls)
        {
            on->Set(first);
            plexo::test::Click(*button);
            EXPECT_EQ(on->Get(), !first);
            plexo::test::Click(*button);
            EXPECT_EQ(on->Get(), first);
            // The power state is kept in the effect's property. The button's own toggle state
            // stays off even when the effect ends up on, so there is no second copy to disagree.
            EXPECT_FALSE(button->getToggleState());
        }
}

TEST_F(MegaphonePitchPlates, Screenshots)
{
    using plexo::test::ScreenshotOffAndOn;
    ScreenshotOffAndOn(*MakePlate<MegaPhonePlate>(), "plate_megaphone",
                       [](MegaPhonePlate& p) { p.distortion.on.Set(true); });
    ScreenshotOffAndOn(*MakePlate<PitchShiftPlate>(), "plate_pitch_shift", [](PitchShiftPlate& p) {
        p.pitchShift.on.Set(true);
        // A negative value with a fraction makes the picture of the switched-on plate show the
        // minus sign and the decimal.
        p.pitchShift.semitones.Set(-3.5f);
    });
}

} // namespace
