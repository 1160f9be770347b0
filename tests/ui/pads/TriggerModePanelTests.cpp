// The MOMENTARY / LATCHING switch: layout, the look of each mode, clicks on the edited pad, and rebinding.

#include "pads/PadTestSupport.h"
#include "ui/LookAndFeelTestSupport.h"
#include "ui/pads/TriggerModePanel.h"
#include "ui/plates/PlateTestSupport.h"

#include <gtest/gtest.h>

namespace plexo::test {
namespace {

using TriggerMode = KadraPad::TriggerModeType;

// Checks the two-button switch that shows and writes the trigger mode of the pad named by the
// bank's padBeingEdited. Clicks go from a button to that pad, and writes to the pad come back as
// button colours, which Lit and Unlit read. The tests change the edited pad to show that the panel
// moves its connection along with it, including indices outside the bank.
class TriggerModePanelTest : public LookAndFeelFixture
{
protected:
    TriggerModePanelTest() { panel.setSize(397, 35); }

    // Both text colours are compared because a TextButton picks one of them by its toggle state;
    // with the two equal, the look cannot depend on that state.
    static bool Lit(const juce::TextButton& b)
    {
        return b.findColour(juce::TextButton::buttonColourId).getARGB() == TriggerModePanel::litButtonColour
               && b.findColour(juce::TextButton::textColourOffId).getARGB() == TriggerModePanel::litTextColour
               && b.findColour(juce::TextButton::textColourOnId).getARGB() == TriggerModePanel::litTextColour;
    }
    // Tested separately and not as the opposite of Lit: a button with a lit background and unlit
    // text is neither.
    static bool Unlit(const juce::TextButton& b)
    {
        return b.findColour(juce::TextButton::buttonColourId).getARGB() == TriggerModePanel::unlitButtonColour
               && b.findColour(juce::TextButton::textColourOffId).getARGB() == TriggerModePanel::unlitTextColour
               && b.findColour(juce::TextButton::textColourOnId).getARGB() == TriggerModePanel::unlitTextColour;
    }

    KadraPad& Pad(int i) { return env.bank.GetPad(i); }

    // Declared before the panel, which is built on its bank; members are destroyed in reverse, so
    // the bank also outlives the panel.
    PadBankEnvironment env;
    TriggerModePanel panel { env.bank };
};

TEST_F(TriggerModePanelTest, SplitsItsWidthWithAGapBetweenTheButtons)
{
    EXPECT_EQ(panel.momentaryButton.getButtonText(), "Momentary");
    EXPECT_EQ(panel.latchingButton.getButtonText(), "Latching");
    struct Case { int width; juce::Rectangle<int> momentary, latching; };
    // Both buttons get half of the width less a gap of 27, rounded down. 397 gives 370 / 2 = 185;
    // 398 also gives 185, and the spare pixel widens the gap. 20 is narrower than the gap, so both
    // widths stop at 0 and the second button sits at the right edge.
    for (const auto& c : { Case { 397, { 0, 0, 185, 35 }, { 212, 0, 185, 35 } },
                           Case { 398, { 0, 0, 185, 35 }, { 213, 0, 185, 35 } },
                           Case { 20, { 0, 0, 0, 35 }, { 20, 0, 0, 35 } } })
    {
        panel.setSize(c.width, 35);
        EXPECT_EQ(panel.momentaryButton.getBounds(), c.momentary) << c.width;
        EXPECT_EQ(panel.latchingButton.getBounds(), c.latching) << c.width;
    }
}

TEST_F(TriggerModePanelTest, LightsTheButtonOfTheEditedPadsMode)
{
    Pad(3).triggerMode.Set(TriggerMode::Latching);
    env.bank.padBeingEdited.Set(3);
    EXPECT_TRUE(Lit(panel.latchingButton));
    EXPECT_TRUE(Unlit(panel.momentaryButton));
    SaveScreenshot(panel, "TriggerModePanel_Latching");

    Pad(3).triggerMode.Set(TriggerMode::Momentary); // written elsewhere: the look follows
    EXPECT_TRUE(Lit(panel.momentaryButton));
    EXPECT_TRUE(Unlit(panel.latchingButton));

    Pad(3).triggerMode.Set(static_cast<TriggerMode>(7)); // neither mode: both unlit
    EXPECT_TRUE(Unlit(panel.momentaryButton));
    EXPECT_TRUE(Unlit(panel.latchingButton));
}

TEST_F(TriggerModePanelTest, ClicksWriteTheEditedPadAndFollowTheNextPad)
{
    env.bank.padBeingEdited.Set(5);
    Click(panel.latchingButton);
    EXPECT_EQ(Pad(5).triggerMode.Get(), TriggerMode::Latching);
    EXPECT_TRUE(Lit(panel.latchingButton));

    env.bank.padBeingEdited.Set(9);
    EXPECT_TRUE(Lit(panel.momentaryButton)); // pad 9 is momentary
    // Pad 5 is already latching, so it goes to momentary first to make the second write a real
    // change. It ends latching, which the last check uses to show that the later clicks left it
    // alone.
    Pad(5).triggerMode.Set(TriggerMode::Momentary); // the old pad no longer moves the switch
    Pad(5).triggerMode.Set(TriggerMode::Latching);
    EXPECT_TRUE(Lit(panel.momentaryButton));

    Click(panel.latchingButton);
    EXPECT_EQ(Pad(9).triggerMode.Get(), TriggerMode::Latching);
    Click(panel.momentaryButton);
    EXPECT_EQ(Pad(9).triggerMode.Get(), TriggerMode::Momentary);
    EXPECT_EQ(Pad(5).triggerMode.Get(), TriggerMode::Latching);
}

TEST_F(TriggerModePanelTest, WithoutAPadOfTheBankTheDefaultPadIsWritten)
{
    // The default pad comes from a static function and not from this fixture's bank, so the test
    // sets its mode at the start and puts it back at the end.
    auto& fallback = KadraPads::DefaultPad();
    fallback.triggerMode.Set(TriggerMode::Momentary);

    env.bank.padBeingEdited.Set(70); // at or above the pad count: the default pad, followed
    Click(panel.latchingButton);
    EXPECT_EQ(fallback.triggerMode.Get(), TriggerMode::Latching);
    EXPECT_TRUE(Lit(panel.latchingButton));

    env.bank.padBeingEdited.Set(-1); // nothing followed, the look stays; a click writes the default pad
    // Without this write the pad would still be latching from the click above, and the check after
    // the next click would pass even if that click wrote nothing.
    fallback.triggerMode.Set(TriggerMode::Momentary);
    EXPECT_TRUE(Lit(panel.latchingButton));
    Click(panel.latchingButton);
    EXPECT_EQ(fallback.triggerMode.Get(), TriggerMode::Latching);
    // An index of 70 or -1 must not be clamped or wrapped onto a real pad, so the whole bank is
    // checked for stray writes.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(Pad(i).triggerMode.Get(), TriggerMode::Momentary) << i;
    fallback.triggerMode.Set(TriggerMode::Momentary);
}

TEST_F(TriggerModePanelTest, BuiltWhileAPadIsOpenFollowsThatPad)
{
    Pad(2).triggerMode.Set(TriggerMode::Latching);
    env.bank.padBeingEdited.Set(2);
    // This panel is built after the pad was opened and gets no change of padBeingEdited, so its
    // constructor must read the current pad and connect to it.
    TriggerModePanel late(env.bank);
    EXPECT_TRUE(Lit(late.latchingButton));
    Pad(2).triggerMode.Set(TriggerMode::Momentary);
    EXPECT_TRUE(Lit(late.momentaryButton));
}

} // namespace
} // namespace plexo::test
