// The echo and reverb plates at the popover's size: layout, what the defaults show, the size display, and the
// power switches.

#include "PlateTestSupport.h"

namespace {

using plexo::test::Argb;
using plexo::test::MakePlate;
using plexo::test::SameFloat;

// Builds echo and reverb plates through MakePlate and checks their geometry, default values and
// power switches. Each plate exposes its effect's properties, so a test can act on a control and
// read the property, or write the property and look at the control. Several positions depend on
// others, such as labels centred on knobs and a frame interrupted by its title.
class EchoReverbPlates : public plexo::test::PlateFixture
{
};

TEST_F(EchoReverbPlates, EchoLayout)
{
    auto plate = MakePlate<EchoPlate>();
    EXPECT_EQ(plate->header, juce::Rectangle<int>(0, 0, 821, 55));
    EXPECT_EQ(plate->powerSwitch->getBounds(), juce::Rectangle<int>(49, 97, 40, 105));
    EXPECT_EQ(plate->levelKnob.getBounds(), juce::Rectangle<int>(138, 91, 117, 118));
    EXPECT_EQ(plate->delayKnob.getX(), 537);
    EXPECT_EQ(plate->decayKnob.getX(), 684);
    EXPECT_EQ(plate->delayKnob.getWidth(), 117);
    EXPECT_EQ(plate->decayKnob.getWidth(), 117);
    EXPECT_EQ(plate->lowCutKnob.getBounds(), juce::Rectangle<int>(307, 94, 57, 57));
    EXPECT_EQ(plate->highCutKnob.getBounds(), juce::Rectangle<int>(428, 94, 57, 57));
    // The x values are the knobs' own centres: levelKnob starts at 138 and is 117 wide, so 138 +
    // 58 = 196. The five names share one line at y 208, and one pixel is allowed for rounding.
    const std::pair<const juce::Label*, int> names[] = { { &plate->levelLabel, 196 },  { &plate->delayLabel, 595 },
                                                         { &plate->decayLabel, 742 },  { &plate->lowCutLabel, 335 },
                                                         { &plate->highCutLabel, 456 } };
    for (const auto& [label, x] : names)
    {
        EXPECT_NEAR(label->getBounds().getCentreX(), x, 1) << label->getText();
        EXPECT_NEAR(label->getBounds().getCentreY(), 208, 1) << label->getText();
    }
    // Scale dots 38 from the small knobs' centres at -135 and +135 degrees.
    EXPECT_EQ(plate->dots[0], juce::Rectangle<int>(306, 146, 5, 5));
    // 38 at 45 degrees is about 27 each way. From the low cut knob's centre near (335, 122) that
    // puts the dots' centres near x 308 and 362 and y 149; less half their size of 5, the corners
    // come out within a pixel of 306, 359 and 146.
    EXPECT_EQ(plate->dots[1], juce::Rectangle<int>(359, 146, 5, 5));
}

TEST_F(EchoReverbPlates, EchoShowsItsDefaultsAndTranslatedUpperCaseNames)
{
    auto plate = MakePlate<EchoPlate>();
    EXPECT_EQ(plate->lowCutKnob.getValue(), 0.5);
    EXPECT_EQ(plate->highCutKnob.getValue(), 0.5);
    EXPECT_EQ(plate->levelKnob.getValue(), 0.5);
    EXPECT_EQ(plate->decayKnob.getValue(), 0.5);
    // The knob holds a double made from a float, so the expected value takes the same route; a
    // plain 0.165 would differ in its last digits.
    EXPECT_EQ(plate->delayKnob.getValue(), double(0.165f));
    EXPECT_EQ(plate->levelLabel.getText(), "LEVEL"); // "Level" in the table
    EXPECT_EQ(plate->highCutLabel.getText(), "HIGH CUT");
    EXPECT_EQ(plate->powerSwitch->onLabel.getText(), "ON");
    EXPECT_EQ(plate->powerSwitch->offLabel.getText(), "Off");
    EXPECT_EQ(plate->lowCutStartLabel.getText(), "20Hz");
    EXPECT_EQ(plate->highCutEndLabel.getText(), "20kHz");
}

TEST_F(EchoReverbPlates, EchoLeverFollowsThePower)
{
    auto plate = MakePlate<EchoPlate>();
    auto& lever = *plate->powerSwitch;
    // The two lever positions meet at y 52 in a switch 105 high: 17 to 52 when on, 52 to 87 when
    // off. The nut area, 12 to 93, encloses both.
    EXPECT_EQ(lever.LeverArea(), juce::Rectangle<int>(0, 52, 40, 35)); // off: the lower half of the middle
    plexo::test::Click(lever);
    EXPECT_TRUE(plate->echo.on);
    EXPECT_EQ(lever.LeverArea(), juce::Rectangle<int>(0, 17, 40, 35));
    EXPECT_EQ(lever.NutArea(), juce::Rectangle<int>(0, 12, 40, 81));
    // Written to the property without a click, so the lever must follow the effect and not a state
    // of its own.
    plate->echo.on.Set(false); // changed elsewhere
    EXPECT_EQ(lever.LeverArea().getY(), 52);
}

TEST_F(EchoReverbPlates, ReverbLayout)
{
    auto plate = MakePlate<ReverbPlate>();
    EXPECT_EQ(plate->lowCutKnob.getBounds().getCentre(), juce::Point<int>(354, 122));
    EXPECT_EQ(plate->highCutKnob.getBounds().getCentre(), juce::Point<int>(466, 122));
    EXPECT_EQ(plate->levelKnob.getBounds().getCentre(), juce::Point<int>(220, 122));
    EXPECT_EQ(plate->modelKnob.getBounds().getCentre(), juce::Point<int>(640, 122));
    EXPECT_EQ(plate->lowCutKnob.getWidth(), 57);
    EXPECT_EQ(plate->levelKnob.getWidth(), 76);
    EXPECT_EQ(plate->modelKnob.getWidth(), 102);
    EXPECT_EQ(plate->powerSwitch->getBounds(), juce::Rectangle<int>(88, 89, 25, 67));
    EXPECT_EQ(plate->display, juce::Rectangle<int>(560, 183, 160, 27));
    EXPECT_EQ(plate->modelNameLabel.getBounds(), plate->display);
    EXPECT_EQ(plate->title, juce::Rectangle<int>(368, 12, 84, 13));
    EXPECT_EQ(plate->outline.getBounds(), juce::Rectangle<float>(19.0f, 18.0f, 783.0f, 209.0f));

    // The frame is drawn around the outline, and the title cuts it.
    const auto image = plexo::test::Paint(*plate);
    // The first point is on the outline's left edge, halfway down and clear of the corners. The
    // second is on its top edge, y 18, but 4 pixels left of the title at 368, so the break must be
    // wider than the title itself.
    EXPECT_EQ(Argb(image, 19, 120), 0xffedededu);
    EXPECT_NE(Argb(image, 364, 18), 0xffedededu);
    EXPECT_EQ(Argb(image, 600, 190), 0xff000000u); // the display
}

TEST_F(EchoReverbPlates, ReverbDefaultsAndSizeNames)
{
    auto plate = MakePlate<ReverbPlate>();
    EXPECT_EQ(plate->modelNameLabel.getText(), "SMALL HALL");
    // The knob counts places from 0, so 3 is the fourth name, SMALL HALL, whose model value is
    // 0.6.
    EXPECT_EQ(plate->modelKnob.getValue(), 3.0);
    EXPECT_EQ(plate->levelKnob.getValue(), 0.5);
    // The cut knobs work on a square scale, so their position is the root of the share: 213 / 480
    // gives about 0.666 and 2111 / 19000 about 0.333.
    EXPECT_NEAR(plate->lowCutKnob.getValue(), std::sqrt(213.0 / 480.0), 1e-6);
    EXPECT_NEAR(plate->highCutKnob.getValue(), std::sqrt(2111.0 / 19000.0), 1e-6);
    EXPECT_EQ(plate->levelLabel.getText(), "LEVEL");

    const char* names[] = { "SMALL ROOM", "MEDIUM ROOM", "LARGE ROOM", "SMALL HALL", "LARGE HALL" };
    const float models[] = { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f };
    for (int place = 0; place < 5; ++place)
    {
        // Synchronous notification runs the listeners before setValue returns, so the model and
        // the name can be read on the next lines. The stored model is the place divided by 5.
        plate->modelKnob.setValue(place, juce::sendNotificationSync); // as a turn by the user
        EXPECT_TRUE(SameFloat(plate->reverb.model, models[place])) << place;
        EXPECT_EQ(plate->modelNameLabel.getText(), names[place]);
    }
}

TEST_F(EchoReverbPlates, ReverbSwitchThumbFillsTheHalfOfItsState)
{
    auto plate = MakePlate<ReverbPlate>();
    auto& power = *plate->powerSwitch;
    // The switch is 25 by 67. With margins of 2 and a gap of 4 between the halves, a thumb is (67
    // - 8) / 2 = 29.5 high, at y 2 when on and at 35.5 when off.
    EXPECT_EQ(power.thumb, juce::Rectangle<float>(2.0f, 35.5f, 21.0f, 29.5f));
    plexo::test::Click(power);
    EXPECT_TRUE(plate->reverb.on);
    EXPECT_EQ(power.thumb, juce::Rectangle<float>(2.0f, 2.0f, 21.0f, 29.5f));
    plexo::test::Click(power);
    EXPECT_FALSE(plate->reverb.on);
}

TEST_F(EchoReverbPlates, Screenshots)
{
    using plexo::test::ScreenshotOffAndOn;
    // The plate is a temporary that lives until the end of the statement, so the reference handed
    // to the helper and the lambda stays valid throughout the call.
    ScreenshotOffAndOn(*MakePlate<EchoPlate>(), "plate_echo", [](EchoPlate& p) { p.echo.on.Set(true); });
    ScreenshotOffAndOn(*MakePlate<ReverbPlate>(), "plate_reverb", [](ReverbPlate& p) { p.reverb.on.Set(true); });
}

} // namespace
