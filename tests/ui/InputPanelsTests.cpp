// The input meter and gain panels and the virtual channels' strip that shows them.

#include "MixerViewRig.h"
#include "ui/mixer/SystemStrip.h"

#include <limits>

namespace plexo::test {
namespace {

// Checks the gain text, the stepping of the gain buttons, and what a strip's details switch turns
// on and off. The tests set a channel's properties and read labels, buttons and meters on the next
// lines without running a message loop, so the panels have to follow within the Set call itself.
// The rig supplies the session, the mixer and the meter readings; the strips built here are wired
// to those same objects, which lets a test change a channel or a reading behind a strip's back.
class InputPanelsTest : public MixerViewRig
{
protected:
    // The caller owns the strip, which refers to the rig's objects and to the channel. The height
    // matters to the layout checks: the details panel starts at 140 and is 285 high, which ends
    // exactly at 425.
    std::unique_ptr<SystemStrip> MakeSystemStrip(TaloPlexoSession::Channel& c)
    {
        auto s = std::make_unique<SystemStrip>(c, MetersOf(c.mixerChannelType), TheMixer(), Recorder(), Session(),
                                               c.mixerChannelType);
        s->setSize(Strip::kWidth, 425);
        return s;
    }
};

TEST_F(InputPanelsTest, GainTextTruncatesTowardZero)
{
    // Rounding would turn -3.7 into -4 and 0.9 into 1. The -0.5 case also rules out a "-0".
    const std::pair<float, const char*> cases[] = { { -3.7f, "-3" }, { 0.9f, "0" }, { -0.5f, "0" },
                                                    { 12.0f, "12" }, { -24.0f, "-24" } };
    for (const auto& [dB, text] : cases)
        EXPECT_EQ(GainText(dB), juce::String(text)) << dB;
    // Neither value has an integer to truncate to, so the text stays empty.
    EXPECT_EQ(GainText(std::numeric_limits<float>::quiet_NaN()), "");
    EXPECT_EQ(GainText(std::numeric_limits<float>::infinity()), "");
}

TEST_F(InputPanelsTest, ClicksStepOneDecibelWithinTheChannelsRange)
{
    auto& c = Session().audioDeviceChannels[0];
    c.gainMinDB = -12.0f;
    c.gainMaxDB = 12.0f;
    c.inputLevelDB.Set(11.5f);
    InputLevelPanel panel(c, juce::Colour(0xff262626u), juce::Colour(0xff3f4245u));
    panel.setSize(110, 70);
    // The rows fill the height of 70: title 0 to 20, value 20 to 50, unit 50 to 70. The buttons
    // are centred on the value row, 25 to 45, at the left and right edges.
    EXPECT_EQ(panel.minusButton.getBounds(), juce::Rectangle<int>(0, 25, 20, 20));
    EXPECT_EQ(panel.plusButton.getBounds(), juce::Rectangle<int>(90, 25, 20, 20));
    EXPECT_EQ(panel.valueLabel.getBounds(), juce::Rectangle<int>(27, 20, 56, 30));
    EXPECT_EQ(panel.title.getBounds(), juce::Rectangle<int>(0, 0, 110, 20));
    EXPECT_EQ(panel.unitLabel.getBounds(), juce::Rectangle<int>(0, 50, 110, 20));

    // Off: the panel follows nothing.
    c.inputLevelDB.Set(-3.7f);
    EXPECT_EQ(panel.valueLabel.getText(), "");
    // Switching on has to fetch the level already stored, since nothing changes it afterwards.
    panel.enabled.Set(true);
    EXPECT_EQ(panel.valueLabel.getText(), "-3");

    struct Step
    {
        float from;
        juce::Button* button;
        float to;
    };
    // A click moves by 1 dB and the result is then clamped to -12..12: 11.5 + 1 = 12.5 becomes 12,
    // while 0.9 - 1 = -0.1 keeps its fraction. A level outside the range comes back to the nearer
    // limit: 30 - 1 = 29 becomes 12, and -40 + 1 = -39 becomes -12.
    const Step steps[] = { { 11.5f, &panel.plusButton, 12.0f },   { 12.0f, &panel.plusButton, 12.0f },
                           { -11.5f, &panel.minusButton, -12.0f }, { 0.9f, &panel.minusButton, -0.1f },
                           { 30.0f, &panel.minusButton, 12.0f },   { -40.0f, &panel.plusButton, -12.0f } };
    for (const auto& s : steps)
    {
        c.inputLevelDB.Set(s.from);
        // Called directly, so the step is tried even where the button is disabled, as plus is at
        // 12 dB.
        panel.buttonClicked(s.button);
        EXPECT_FLOAT_EQ(c.inputLevelDB.Get(), s.to) << s.from;
    }
    c.inputLevelDB.Set(12.0f);
    EXPECT_FALSE(panel.plusButton.isEnabled());
    EXPECT_TRUE(panel.minusButton.isEnabled());
    c.inputLevelDB.Set(-12.0f);
    EXPECT_TRUE(panel.plusButton.isEnabled());
    EXPECT_FALSE(panel.minusButton.isEnabled());

    // A value that is not a number reaches neither the label nor the buttons; a click steps from 0 dB.
    c.inputLevelDB.Set(std::numeric_limits<float>::quiet_NaN());
    // Label and buttons still show the last valid level, the -12 dB set above.
    EXPECT_EQ(panel.valueLabel.getText(), "-12");
    EXPECT_FALSE(panel.minusButton.isEnabled());
    panel.buttonClicked(&panel.plusButton);
    EXPECT_FLOAT_EQ(c.inputLevelDB.Get(), 1.0f);
    EXPECT_EQ(panel.valueLabel.getText(), "1");
}

// The system and virtual channels' gain is the session's: their panels' range is 0 to 0, so they show 0 with
// both buttons off whatever level is stored, and the level stays as stored.
TEST_F(InputPanelsTest, VirtualGainRange)
{
    for (int i = 0; i < 2; ++i)
    {
        auto& v = PlaceVirtual(i, i);
        SCOPED_TRACE(v.mixerChannelType);
        ASSERT_TRUE(plexo::IsVirtualChannel(v.mixerChannelType));
        auto strip = MakeSystemStrip(v);
        EXPECT_FALSE(strip->inputPanel->isVisible());
        // The level panel is connected to the channel only while details show, so this comes
        // before the label checks.
        strip->showDetails.Set(true);
        auto& panel = *strip->levelPanel;
        EXPECT_EQ(panel.MinimumDB(), 0.0f);
        EXPECT_EQ(panel.MaximumDB(), 0.0f);
        for (float stored : { -12.0f, 0.0f, 5.0f })
        {
            v.inputLevelDB.Set(stored);
            EXPECT_EQ(panel.valueLabel.getText(), "0") << stored;
            EXPECT_FALSE(panel.plusButton.isEnabled()) << stored;
            EXPECT_FALSE(panel.minusButton.isEnabled()) << stored;
        }
        // Clamping to 0..0 would write 0 over the stored -12; neither click may touch the level.
        v.inputLevelDB.Set(-12.0f);
        panel.buttonClicked(&panel.minusButton);
        panel.buttonClicked(&panel.plusButton);
        EXPECT_FLOAT_EQ(v.inputLevelDB.Get(), -12.0f);
        SaveScreenshot(*strip, i == 0 ? "system_strip_panel" : "virtual_strip_panel");
    }

    // A device channel keeps its own range.
    auto& device = Session().audioDeviceChannels[0];
    InputLevelPanel devicePanel(device, juce::Colour(0xff262626u), juce::Colour(0xff3f4245u));
    EXPECT_EQ(devicePanel.MinimumDB(), device.gainMinDB);
    EXPECT_EQ(devicePanel.MaximumDB(), device.gainMaxDB);
}

TEST_F(InputPanelsTest, DetailsMoveTheMeterPointAndShowThePanel)
{
    auto& v = PlaceVirtual(0, 0);
    const auto type = v.mixerChannelType;
    // A reference to the mixer's own entry for this channel type, so each load sees what the strip
    // wrote last: 0 while details show, 1 once they are hidden.
    auto& source = TheMixer().meterSources[size_t(type)];
    auto strip = MakeSystemStrip(v);

    strip->showDetails.Set(true);
    EXPECT_EQ(source.load(), 0);
    EXPECT_TRUE(strip->inputPanel->isVisible());
    EXPECT_EQ(strip->inputPanel->getBounds(), juce::Rectangle<int>(0, 140, 148, 285));
    // The 110 wide panels are centred in the 148 wide one: (148 - 110) / 2 = 19.
    EXPECT_EQ(strip->meterPanel->getBounds(), juce::Rectangle<int>(19, 0, 110, 15));
    EXPECT_EQ(strip->levelPanel->getBounds(), juce::Rectangle<int>(19, 15, 110, 70));
    EXPECT_EQ(strip->meterPanel->meter->getBounds(), juce::Rectangle<int>(0, 0, 110, 6));

    strip->showDetails.Set(false);
    EXPECT_EQ(source.load(), 1);
    EXPECT_FALSE(strip->inputPanel->isVisible());

    // Ten toggles leave one connection per panel on the channel.
    const auto levelSlots = v.inputLevelDB.Changed.slot_count();
    const auto stereoSlots = v.stereo.Changed.slot_count();
    for (int i = 0; i < 10; ++i)
    {
        strip->showDetails.Set(true);
        strip->showDetails.Set(false);
    }
    strip->showDetails.Set(true);
    // The baseline was counted with details hidden, so the one extra slot is the shown panel's. If
    // hiding left its connection behind, ten toggles and this last showing would give 11.
    EXPECT_EQ(v.inputLevelDB.Changed.slot_count(), levelSlots + 1);
    EXPECT_EQ(v.stereo.Changed.slot_count(), stereoSlots + 1);
    strip->showDetails.Set(false);
    EXPECT_EQ(v.inputLevelDB.Changed.slot_count(), levelSlots);
}

TEST_F(InputPanelsTest, TheInputMeterIsFedOnlyWhileDetailsShow)
{
    auto& v = PlaceVirtual(0, 0);
    v.stereo.Set(true);
    auto& readings = MetersOf(v.mixerChannelType);
    // The test writes to both readings below, so it must stop here if the second is absent.
    ASSERT_EQ(readings.size(), 2u);
    auto strip = MakeSystemStrip(v);
    auto& meter = *strip->meterPanel->meter;
    readings[0].peak.store(0.5f);
    readings[0].level.store(0.25f);
    readings[1].peak.store(0.8f);
    readings[1].level.store(0.4f);

    // Polled with details hidden: the readings are already set, yet the panel's meter must stay at
    // zero.
    strip->PollLevelAndMeter();
    EXPECT_EQ(meter.GetStoredLevels(), (std::pair<float, float> { 0.0f, 0.0f }));
    strip->showDetails.Set(true);
    // The channel was made stereo before the strip existed, so the meter must take over the
    // current value and not wait for a change.
    EXPECT_TRUE(meter.stereo.Get());
    strip->PollLevelAndMeter();
    // The panel's meter shows the readings as the strip's own meter does.
    EXPECT_GT(meter.GetStoredLevels().second, meter.GetStoredLevels().first);
    EXPECT_EQ(meter.GetStoredLevels(), strip->meter->GetStoredLevels());
    EXPECT_EQ(meter.GetStoredPeakLevels(), strip->meter->GetStoredPeakLevels());
}

} // namespace
} // namespace plexo::test
