// The effects popover: which pad its plates edit as the edited pad changes, its switches, its layout, and its
// call-out box.

#include "MessageLoop.h"
#include "pads/PadTestSupport.h"
#include "ui/LookAndFeelTestSupport.h"
#include "ui/pads/EffectsPopover.h"
#include "ui/pads/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace plexo::test {
namespace {

using Effect = EffectsPopover::EffectType;

/** How many pairs of the pad are bound to their plate field (either way). */
int BoundPairs(KadraPad& pad, EffectsPopover& p)
{
    // ForEachPlatePair hands over pad and plate fields of several types, hence the generic lambda.
    // The `||` adds one per pair whichever side holds the binding, so a pair bound both ways still
    // counts once.
    int n = 0;
    p.ForEachPlatePair(pad, [&n](auto& a, auto& b) { n += a.IsBoundTo(b) || b.IsBoundTo(a) ? 1 : 0; });
    return n;
}

// Lists how many slots are connected to each effect field's Changed signal, in the order
// ForEachEffectField visits them. Two lists taken from the same pad can be compared whole: a
// connection left behind shows as a higher count at its field.
std::vector<std::size_t> SlotCounts(KadraPad& pad)
{
    std::vector<std::size_t> counts;
    pad.ForEachEffectField([&counts](const char*, const char*, auto& p) { counts.push_back(p.Changed.slot_count()); });
    return counts;
}

class EffectsPopoverTest : public LookAndFeelFixture
{
protected:
    // The order matters here. The boxes are cancelled first, and the loop then runs so that their
    // closing finishes while the popover they showed still exists. The window goes after the
    // popover. The default pad is reached through a static call and outlives the fixture, so
    // whatever a test switched on there is cleared for the next one.
    ~EffectsPopoverTest() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        RunMessageLoopFor(20);
        popover.reset();
        window.reset();
        KadraPads::DefaultPad().Clear(true);
    }

    KadraPad& Pad(int i) { return env.bank.GetPad(i); }

    // Puts a top-level window on the desktop, without which ShowEffectsPopover returns null. The
    // short run of the loop lets the messages posted by showing the window arrive before the test
    // goes on.
    void OpenWindow(juce::Rectangle<int> bounds = { 0, 0, 1100, 720 })
    {
        window = std::make_unique<juce::DocumentWindow>("TALO Plexo", juce::Colour(0xff101010u), 0);
        window->setBounds(bounds);
        window->addToDesktop(0);
        window->setVisible(true);
        RunMessageLoopFor(20);
    }

    // Members are destroyed in reverse order, so env has to stay above popover, which is built on
    // env.bank.
    PadBankEnvironment env;
    std::unique_ptr<EffectsPopover> popover = std::make_unique<EffectsPopover>(env.bank);
    std::unique_ptr<juce::DocumentWindow> window;
};

// --- Which pad the plates edit ----------------------------------------------------------------------------------

using EffectsPopoverLink = EffectsPopoverTest;

TEST_F(EffectsPopoverLink, KnobsEditTheLastEditedPadOnly)
{
    // Taken before pad 5 is first edited, so that the comparison after the move to pad 9 reveals
    // any slot the popover left on pad 5's fields.
    const auto baseline = SlotCounts(Pad(5));
    Pad(9).echoDelay.Set(0.3f);
    Pad(9).robotOn.Set(true);

    env.bank.padBeingEdited.Set(5);
    // 18 is the full number of pairs: each field a plate edits is linked to its pad field. The
    // same figure on pad 9 with 0 on pad 5 means the whole set moved, not part of it.
    EXPECT_EQ(BoundPairs(Pad(5), *popover), 18);
    env.bank.padBeingEdited.Set(9);
    EXPECT_EQ(BoundPairs(Pad(9), *popover), 18);
    EXPECT_EQ(BoundPairs(Pad(5), *popover), 0);
    EXPECT_EQ(SlotCounts(Pad(5)), baseline);

    // The plates show pad 9, and so do the switches.
    EXPECT_FLOAT_EQ(popover->echoPlate->echo.delay.Get(), 0.3f);
    EXPECT_TRUE(popover->Toggle(Effect::Robot).getToggleState());
    EXPECT_FALSE(popover->Toggle(Effect::Reverb).getToggleState());

    // Both mixes are read before the drag, because the check is that pad 9 moves away from its old
    // value while pad 5 keeps its own exactly.
    const float pad5Mix = Pad(5).reverbMix.Get(), pad9Mix = Pad(9).reverbMix.Get();
    DragKnob(popover->reverbPlate->levelKnob, 40.0f);
    EXPECT_NE(Pad(9).reverbMix.Get(), pad9Mix);
    EXPECT_EQ(Pad(9).reverbMix.Get(), popover->reverbPlate->reverb.mix.Get());
    EXPECT_EQ(Pad(5).reverbMix.Get(), pad5Mix);

    // A change made elsewhere moves the plate and the switch.
    Pad(9).echoOn.Set(true);
    EXPECT_TRUE(popover->echoPlate->echo.on.Get());
    EXPECT_TRUE(popover->Toggle(Effect::Echo).getToggleState());
    Pad(5).reverbOn.Set(true); // the old pad no longer reaches the switches
    EXPECT_FALSE(popover->Toggle(Effect::Reverb).getToggleState());
}

TEST_F(EffectsPopoverLink, WithoutAnEditedPadNothingIsLinkedAndAHoldDoesNothing)
{
    // Pad 5 is edited first so that there are links to drop and a value, 0.25, for the plate to
    // keep once the index goes to -1.
    env.bank.padBeingEdited.Set(5);
    Pad(5).reverbMix.Set(0.25f);
    env.bank.padBeingEdited.Set(-1);
    EXPECT_EQ(BoundPairs(Pad(5), *popover), 0);
    // An index of -1 means no pad at all. It does not fall back to the default pad, as an index of
    // 64 or more does.
    EXPECT_EQ(BoundPairs(KadraPads::DefaultPad(), *popover), 0);
    EXPECT_FLOAT_EQ(popover->reverbPlate->reverb.mix.Get(), 0.25f); // the plates keep their last values

    DragKnob(popover->reverbPlate->levelKnob, 40.0f);
    EXPECT_FLOAT_EQ(Pad(5).reverbMix.Get(), 0.25f);
    Hold(popover->Toggle(Effect::Robot));
    EXPECT_FALSE(Pad(5).robotOn.Get());
    EXPECT_FALSE(KadraPads::DefaultPad().robotOn.Get());
    // Reverb is the plate a new popover starts on, and the hold on Robot leaves it there.
    EXPECT_EQ(popover->effectType.Get(), Effect::Reverb);
}

TEST_F(EffectsPopoverLink, AnIndexAboveTheBankEditsTheDefaultPad)
{
    // The bank's pads run from 0 to 63, so 64 is the first index past the end and 70 lies well
    // beyond it.
    for (int index : { 64, 70 })
    {
        env.bank.padBeingEdited.Set(index);
        EXPECT_EQ(BoundPairs(KadraPads::DefaultPad(), *popover), 18) << index;
        Hold(popover->Toggle(Effect::Echo));
        EXPECT_TRUE(KadraPads::DefaultPad().echoOn.Get()) << index;
        // A hold flips the switch. Without this reset the second pass would start with echo on,
        // and its hold would turn echo off instead of on.
        KadraPads::DefaultPad().echoOn.Set(false);
        env.bank.padBeingEdited.Set(-1);
    }
    for (int i = 0; i < 64; ++i)
        EXPECT_FALSE(Pad(i).echoOn.Get()) << i;
}

TEST_F(EffectsPopoverLink, AClickShowsThePlateAndAHoldSwitchesTheEffect)
{
    env.bank.padBeingEdited.Set(2);
    // Every effect of pad 2 starts off, so the check at the end of each pass catches a click that
    // switches its effect on.
    for (int k = 0; k < EffectsPopover::numEffects; ++k)
    {
        const auto effect = static_cast<Effect>(k);
        Click(popover->Toggle(effect));
        EXPECT_EQ(popover->effectType.Get(), effect);
        for (int j = 0; j < EffectsPopover::numEffects; ++j)
            EXPECT_EQ(popover->Plate(static_cast<Effect>(j)).isVisible(), j == k) << k << " " << j;
        EXPECT_FALSE(EffectsPopover::EffectOn(Pad(2), effect).Get()) << k; // a click switches nothing
    }

    // Brings up the Echo plate, so that the hold on Robot below can be seen to leave the shown
    // plate alone.
    Click(popover->Toggle(Effect::Echo));
    Pad(2).voiceDisguiseOn.Set(true);
    Pad(2).pitchShiftOn.Set(true); // the pad's rule keeps one voice changer on
    Hold(popover->Toggle(Effect::Robot));
    EXPECT_TRUE(Pad(2).robotOn.Get());
    EXPECT_FALSE(Pad(2).voiceDisguiseOn.Get());
    EXPECT_FALSE(Pad(2).pitchShiftOn.Get());
    EXPECT_TRUE(popover->Toggle(Effect::Robot).getToggleState());
    EXPECT_FALSE(popover->Toggle(Effect::VoiceDisguise).getToggleState());
    EXPECT_FALSE(popover->Toggle(Effect::PitchShift).getToggleState());
    EXPECT_EQ(popover->effectType.Get(), Effect::Echo); // the plate stays
    EXPECT_TRUE(popover->echoPlate->isVisible());

    // A second hold on the same switch turns the effect off again.
    Hold(popover->Toggle(Effect::Robot));
    EXPECT_FALSE(Pad(2).robotOn.Get());
}

TEST_F(EffectsPopoverLink, DoneClosesOnlyTheEffectsBox)
{
    OpenWindow();
    auto editorContent = std::make_unique<juce::Component>(); // the pad editor's box beneath
    editorContent->setSize(439, 417);
    auto& editorBox = juce::CallOutBox::launchAsynchronously(std::move(editorContent), { 900, 100, 100, 400 }, nullptr);
    // A SafePointer turns null when its component is deleted, which is how the test tells a closed
    // box from an open one.
    juce::Component::SafePointer<juce::CallOutBox> editor(&editorBox);
    juce::Component::SafePointer<juce::CallOutBox> effects(ShowEffectsPopover(*popover));
    ASSERT_NE(effects, nullptr);
    RunMessageLoopFor(20);

    Click(popover->doneButton);
    // The box is deleted from the message loop and not inside the click, so its end has to be
    // waited for.
    EXPECT_TRUE(RunMessageLoopUntil([&] { return effects == nullptr; }));
    EXPECT_NE(editor, nullptr);
    EXPECT_EQ(popover->getParentComponent(), nullptr); // released, not deleted

    // Outside a box, DONE does nothing.
    Click(popover->doneButton);
    EXPECT_NE(editor, nullptr);
}

// --- Layout and box -----------------------------------------------------------------------------------------------

using EffectsPopoverShow = EffectsPopoverTest;

TEST_F(EffectsPopoverShow, LaysOutSwitchesPlatesAndDone)
{
    EXPECT_EQ(popover->getBounds(), juce::Rectangle<int>(0, 0, 821, 442));
    // Left to right as drawn, which is not the order of the enum's values. The switches sit 93 px
    // apart, except for 99 between megaphone (306) and robot (405), where the left edge of the
    // frame passes.
    const std::pair<Effect, int> row[] = { { Effect::Reverb, 120 }, { Effect::Echo, 213 },
                                           { Effect::MegaPhone, 306 }, { Effect::Robot, 405 },
                                           { Effect::VoiceDisguise, 498 }, { Effect::PitchShift, 591 } };
    for (const auto& [effect, x] : row)
        EXPECT_EQ(popover->Toggle(effect).getBounds(), juce::Rectangle<int>(x, 25, 56, 56)) << int(effect);
    // All plates share one rectangle, which works because one of them is visible at a time.
    for (int k = 0; k < EffectsPopover::numEffects; ++k)
        EXPECT_EQ(popover->Plate(static_cast<Effect>(k)).getBounds(), juce::Rectangle<int>(0, 98, 821, 245)) << k;
    EXPECT_EQ(popover->doneButton.getBounds(), juce::Rectangle<int>(351, 372, 118, 39));
    EXPECT_EQ(popover->doneButton.getButtonText(), "Done");

    // The voice changers' frame: 3 px in 0xff272727 around robot, voice disguise and pitch shift.
    const auto image = Paint(*popover);
    // The frame runs 12 px outside the switches: robot starts at 405, so the left edge is at 393,
    // and pitch shift ends at 591 + 56 = 647, so the right edge is at 659. x = 380 is outside the
    // frame and shows the background.
    EXPECT_EQ(Argb(image, 393, 50), 0xff272727u);
    EXPECT_EQ(Argb(image, 659, 50), 0xff272727u);
    EXPECT_EQ(Argb(image, 380, 50), 0xff171717u);

    // Indexed by the effect's numeric value, so the names have to follow the enum's order and not
    // that of the row above.
    static const char* const names[] = { "Reverb", "Echo", "VoiceDisguise", "PitchShift", "Robot", "Megaphone" };
    env.bank.padBeingEdited.Set(1);
    Pad(1).reverbOn.Set(true);
    Pad(1).robotOn.Set(true);
    for (int k = 0; k < EffectsPopover::numEffects; ++k)
    {
        popover->effectType.Set(static_cast<Effect>(k));
        SaveScreenshot(*popover, juce::String("EffectsPopover_") + names[k]);
    }
}

TEST_F(EffectsPopoverShow, AimsAtAColumnAlongTheWindowsRightEdge)
{
    struct Case
    {
        juce::Rectangle<int> window, target;
    };
    // The column is 170 wide against the right edge: 10 + 1100 - 170 = 940. It starts 99 below the
    // window's top (20 + 99 = 119) and is 172 shorter than the window (720 - 172 = 548). A window
    // narrower than 170 gives its own width, and 160 - 172 would be negative, so the height stops
    // at 0.
    for (const auto& c : { Case { { 10, 20, 1100, 720 }, { 940, 119, 170, 548 } },
                           Case { { 10, 20, 150, 720 }, { 10, 119, 150, 548 } },
                           Case { { 10, 20, 1100, 160 }, { 940, 119, 170, 0 } } })
        EXPECT_EQ(EffectsPopoverTarget(c.window), c.target) << c.window.toString();
}

TEST_F(EffectsPopoverShow, ShowsInABoxThatReleasesThePopover)
{
    OpenWindow();
    // The second round proves that the popover can be shown again after the first box has let it
    // go.
    for (int round = 0; round < 2; ++round)
    {
        juce::Component::SafePointer<juce::CallOutBox> box(ShowEffectsPopover(*popover));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getComponentID(), "SoundPadsPopover");
        EXPECT_FALSE(box->isAlwaysOnTop());
        EXPECT_EQ(box->getParentComponent(), nullptr);
        EXPECT_TRUE(popover->isVisible());
        ASSERT_NE(popover->getParentComponent(), nullptr);
        // The popover is not the box's direct content. A component between them is what the box
        // holds, so deleting the box and its content leaves the popover alive.
        EXPECT_EQ(popover->getParentComponent()->getParentComponent(), box.getComponent());
        EXPECT_EQ(popover->getParentComponent()->getBounds().getWidth(), 821);
        RunMessageLoopFor(20);
        if (round == 0)
            SaveScreenshot(*box, "EffectsPopover_InBox");
        box->dismiss();
        EXPECT_TRUE(RunMessageLoopUntil([&] { return box == nullptr; }));
        EXPECT_EQ(popover->getParentComponent(), nullptr);
    }
}

TEST_F(EffectsPopoverShow, WithoutATopLevelWindowShowsNothing)
{
    // Guards the precondition: a window left over from another test would give the popover
    // something to open on.
    ASSERT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), 0);
    EXPECT_EQ(ShowEffectsPopover(*popover), nullptr);
    EXPECT_EQ(popover->getParentComponent(), nullptr);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    RunMessageLoopFor(10);
}

} // namespace
} // namespace plexo::test
