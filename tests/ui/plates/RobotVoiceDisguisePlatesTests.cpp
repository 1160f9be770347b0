// The robot plate (a three-place selector and three pictures on one parameter) and the voice-disguise plate
// (a lever with two lamps).

#include "PlateTestSupport.h"

namespace {

using plexo::test::MakePlate;
using plexo::test::SameFloat;

// Builds the robot and voice-disguise plates at popover size, works their controls and reads back
// the parts that should follow. On the robot plate the pictures, the knob and robot.mix show one
// value, so a change made through one is looked for in the others. On the voice-disguise plate the
// lever and lamps follow voiceDisguise.on, whether a click or a Set changes it. Lit states are
// judged by painting a component and testing pixels for colour or opacity.
class RobotVoiceDisguisePlates : public plexo::test::PlateFixture
{
};

TEST_F(RobotVoiceDisguisePlates, RobotLayout)
{
    auto plate = MakePlate<RobotPlate>();
    EXPECT_EQ(plate->title, juce::Rectangle<int>(353, 7, 114, 20));
    // The knob shares the title's centre line: 353 + 114 / 2 = 410, the middle of the 821-pixel
    // plate.
    EXPECT_EQ(plate->knob.getBounds().getCentre(), juce::Point<int>(410, 183));
    EXPECT_EQ(plate->knob.getWidth(), 77);
    const juce::Point<int> centres[] = { { 345, 145 }, { 410, 103 }, { 474, 145 } };
    const juce::Rectangle<int> sizes[] = { { 45, 45 }, { 55, 55 }, { 56, 76 } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(plate->typeButtons[i]->getBounds().getCentre(), centres[i]) << i;
        EXPECT_EQ(plate->typeButtons[i]->getLocalBounds(), sizes[i]) << i;
    }
    EXPECT_EQ(plate->typeButtons[0]->IconArea(), juce::Rectangle<int>(5, 4, 35, 37));
    EXPECT_EQ(plate->powerSwitch->getBounds(), juce::Rectangle<int>(746, 89, 40, 105));
    EXPECT_EQ(plate->bevelTop.getBounds(), juce::Rectangle<float>(39.0f, 34.0f, 743.0f, 2.0f));
    EXPECT_EQ(plate->bevelBottom.getBounds(), juce::Rectangle<float>(39.0f, 36.0f, 743.0f, 2.0f));
    EXPECT_EQ(plate->slat.getBounds(), juce::Rectangle<float>(0.0f, 74.5f, 5.4f, 133.0f));
}

TEST_F(RobotVoiceDisguisePlates, OnlyAnExactMixLightsItsPicture)
{
    auto plate = MakePlate<RobotPlate>();
    // One digit per picture in button order, so 010 means only the middle one is lit.
    const auto lit = [&] {
        juce::String s;
        for (auto& b : plate->typeButtons)
            s << (b->IsSelected() ? "1" : "0");
        return s;
    };
    EXPECT_EQ(lit(), "010");
    EXPECT_EQ(plate->knob.getValue(), 1.0);

    plexo::test::Click(*plate->typeButtons[0]);
    EXPECT_TRUE(SameFloat(plate->robot.mix, 0.0f));
    EXPECT_EQ(plate->knob.getValue(), 0.0);
    EXPECT_EQ(lit(), "100");

    // The synchronous notification runs the knob's listeners before setValue returns, so the mix
    // can be checked on the next line.
    plate->knob.setValue(2.0, juce::sendNotificationSync); // turned by the user
    EXPECT_TRUE(SameFloat(plate->robot.mix, 0.6666667f));
    EXPECT_EQ(lit(), "001");

    // 0.5 lies between the places 0.33333334 and 0.6666667, so no picture matches it. The message
    // loop does not run between this Set and the checks, which therefore see the value exactly as
    // it was set.
    plate->robot.mix.Set(0.5f);
    EXPECT_EQ(lit(), "000");
    EXPECT_TRUE(SameFloat(plate->robot.mix, 0.5f));

    // The selected picture is amber and glows; the others are black.
    plate->robot.mix.Set(RobotInfo::defaultMix);
    const auto image = plexo::test::Paint(*plate->typeButtons[1]);
    const auto amber = plexo::test::BoundsWhere(image, [](juce::Colour c) { return c.getARGB() == 0xffffa800u; });
    EXPECT_FALSE(amber.isEmpty());
    const auto unlit = plexo::test::Paint(*plate->typeButtons[0]);
    EXPECT_TRUE(plexo::test::BoundsWhere(unlit, [](juce::Colour c) { return c.getRed() > 0x40; }).isEmpty());
}

TEST_F(RobotVoiceDisguisePlates, RobotPointerSnapsToThreePlaces)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    // The places are 60 degrees apart, at 300, 360 and 420 degrees. An angle within the travel
    // snaps to the nearest, so middle - 0.2 gives middle, while the last case lies below start and
    // comes back unchanged.
    const float start = 5.0f * pi / 3.0f, end = 7.0f * pi / 3.0f, middle = (start + end) / 2.0f;
    struct Case
    {
        float angle, snapped;
    };
    const Case cases[] = { { start, start },           { start + 0.1f, start }, { middle - 0.2f, middle },
                           { middle + 0.2f, middle },  { end - 0.1f, end },     { end, end },
                           { start - 0.1f, start - 0.1f } };
    for (const auto& c : cases)
        EXPECT_EQ(RobotLookAndFeel::SnappedAngle(c.angle, start, end), c.snapped) << c.angle;
}

TEST_F(RobotVoiceDisguisePlates, VoiceDisguiseLeverAndLamps)
{
    auto plate = MakePlate<VoiceDisguisePlate>();
    EXPECT_EQ(plate->grilleArea, juce::Rectangle<int>(311, 23, 199, 199));
    EXPECT_EQ(plate->disguiseArea, juce::Rectangle<int>(104, 58, 102, 68));
    EXPECT_EQ(plate->titleArea, juce::Rectangle<int>(36, 140, 239, 24));
    auto& power = *plate->powerSwitch;
    // The switch begins where the grille ends, 311 + 199 = 510, and reaches the plate's right
    // edge, 510 + 311 = 821.
    EXPECT_EQ(power.getBounds(), juce::Rectangle<int>(510, 0, 311, 245));
    EXPECT_EQ(power.body, juce::Rectangle<int>(77, 63, 80, 119));
    EXPECT_EQ(power.onLabel.getBounds(), juce::Rectangle<int>(77, 0, 80, 52));
    EXPECT_EQ(power.offLabel.getText(), "Off");

    const auto leverAt = [&] { return power.lever.getPosition(); };
    EXPECT_NEAR(leverAt().x, 80.16f, 1e-3f);
    EXPECT_NEAR(leverAt().y, 144.77f, 1e-3f);
    plexo::test::Click(power);
    EXPECT_TRUE(plate->voiceDisguise.on);
    EXPECT_NEAR(leverAt().x, 80.16f, 1e-3f);
    EXPECT_NEAR(leverAt().y, 73.65f, 1e-3f);

    for (int height : { 245, 180, 300 })
    {
        power.setSize(311, height);
        EXPECT_EQ(power.onLamp.getBounds(), juce::Rectangle<float>(172.0f, 73.0f, 23.0f, 23.0f)) << height;
        EXPECT_EQ(power.offLamp.getBounds(), juce::Rectangle<float>(172.0f, 137.0f, 23.0f, 23.0f)) << height;
    }
    // The lever position checked further down belongs to this height, so the loop's last size must
    // not remain.
    power.setSize(311, 245);

    // Only the current state's lamp glows: its halo reaches past the lamp.
    const auto glows = [&](const juce::Path& lamp) {
        const auto image = plexo::test::Paint(power);
        const auto b = lamp.getBounds().toNearestInt();
        // For the on lamp this reads x = 172 + 23 + 3 = 198, y = 73 + 11 = 84, just outside the
        // lamp. Unpainted pixels are transparent, so any alpha here comes from the halo.
        return image.getPixelAt(b.getRight() + 3, b.getCentreY()).getAlpha() > 0;
    };
    EXPECT_TRUE(glows(power.onLamp));
    EXPECT_FALSE(glows(power.offLamp));
    plate->voiceDisguise.on.Set(false); // switched elsewhere
    EXPECT_NEAR(leverAt().y, 144.77f, 1e-3f);
    EXPECT_FALSE(glows(power.onLamp));
    EXPECT_TRUE(glows(power.offLamp));
}

TEST_F(RobotVoiceDisguisePlates, Screenshots)
{
    using plexo::test::ScreenshotOffAndOn;
    // The temporary plate lives until the whole call ends, so the reference passed stays valid for
    // both pictures.
    ScreenshotOffAndOn(*MakePlate<RobotPlate>(), "plate_robot", [](RobotPlate& p) { p.robot.on.Set(true); });
    ScreenshotOffAndOn(*MakePlate<VoiceDisguisePlate>(), "plate_voice_disguise",
                       [](VoiceDisguisePlate& p) { p.voiceDisguise.on.Set(true); });
}

} // namespace
