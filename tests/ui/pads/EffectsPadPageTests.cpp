// The effects pad page: which channels its input buttons show, what a click on them or on the sync switches
// writes, its layout, and its effect buttons.

#include "MessageLoop.h"
#include "pads/PadTestSupport.h"
#include "ui/MixerViewRig.h"
#include "ui/pads/PadEditorRig.h"
#include "ui/pads/EffectsPadPanel.h"
#include "ui/pads/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace plexo::test {
namespace {

using Effect = EffectsPopover::EffectType;
using Inputs = std::array<std::int32_t, 4>;

// Drives the effects pad page over a session's channels and a bank of pads. The pad chosen by
// padBeingEdited decides what the buttons show, and a click writes back to that pad: without a
// device the four input buttons edit fxInput1 to fxInput4, with one the three sync switches edit
// the bits of fxInputMask. Channels reach the buttons in order of their position, so a button's
// index and its channelType differ unless the layout makes them equal. The fixture connects the
// page to the bank's signals itself and must disconnect it before the page is destroyed.
class EffectsPadPage : public MixerViewRig
{
protected:
    EffectsPadPage()
    {
        page = std::make_unique<EffectsPadPanel>(Session(), env.bank);
        page->setSize(429, 230);
        // As the pad editor connects it.
        deviceConnection = env.bank.deviceUID.Changed.connect(&EffectsPadPanel::OnDeviceChanged, page.get());
        editedConnection = env.bank.padBeingEdited.Changed.connect(&EffectsPadPanel::OnPadBeingEditedChanged,
                                                                   page.get());
    }
    ~EffectsPadPage() override
    {
        // A click on an effect button can leave its popover open; it is dismissed and the message
        // loop is run so that its box is gone before the page that holds the popover.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        RunMessageLoopFor(20);
        // The slots hold a bare pointer to the page, so both connections end before it is deleted.
        deviceConnection.disconnect();
        editedConnection.disconnect();
        page.reset();
        // The default pad is shared and outlives the fixture; what a test wrote to it would show
        // up in the next.
        KadraPads::DefaultPad().Clear(true);
    }

    KadraPad& Pad(int i) { return env.bank.GetPad(i); }
    EffectsPadPanel::FxInputButton& Input(int i) { return *page->inputButtons[size_t(i)]; }

    // The four inputs in order, each a channel type or -1 for free. The order counts, since a
    // click looks for the first match or the first free one.
    static Inputs InputsOf(KadraPad& pad)
    {
        return { pad.fxInput1.Get(), pad.fxInput2.Get(), pad.fxInput3.Get(), pad.fxInput4.Get() };
    }
    static void SetInputs(KadraPad& pad, const Inputs& v)
    {
        pad.fxInput1.Set(v[0]);
        pad.fxInput2.Set(v[1]);
        pad.fxInput3.Set(v[2]);
        pad.fxInput4.Set(v[3]);
    }
    /** Device channels in slots 0 to 3 at positions 0 to 3: input button i shows channel type i. */
    void FourDevices()
    {
        for (int slot = 0; slot < 4; ++slot)
            PlaceDevice(slot, slot, slot + 1);
        Session().LayoutChanged();
    }

    PadBankEnvironment env;
    std::unique_ptr<EffectsPadPanel> page;
    sigslot::scoped_connection deviceConnection, editedConnection;
};

TEST_F(EffectsPadPage, InputButtonsShowConnectedChannelsInMixerOrder)
{
    // The button order follows position, not slot: slot 1 at position 0 is not connected and drops
    // out, slot 2 at position 1 comes first and slot 0 at position 3 second, with no gap left
    // between them.
    PlaceDevice(0, 3, 1);
    PlaceDevice(2, 1, 2);
    PlaceDevice(1, 0, 3, 15, false); // not connected: left out
    Session().audioDeviceChannels[2].isNonTaloDevice.Set(true);
    env.bank.padBeingEdited.Set(4);

    EXPECT_EQ(Input(0).channelType.Get(), 2);
    EXPECT_EQ(Input(1).channelType.Get(), 0);
    for (int i : { 2, 3 })
    {
        EXPECT_EQ(Input(i).channelType.Get(), -1) << i;
        EXPECT_EQ(Input(i).icon, nullptr) << i;
        EXPECT_FALSE(Input(i).getToggleState()) << i; // an empty cell is off though the pad has free inputs
    }
    ASSERT_NE(Input(0).icon, nullptr);
    EXPECT_EQ(Input(0).icon->iconSize, 33); // another maker's device: the input glyph
    EXPECT_EQ(Input(0).icon->fillColour, Session().audioDeviceChannels[2].colour.Get());
    EXPECT_EQ(Input(0).icon->getBounds(), juce::Rectangle<int>(4, 4, 60, 60));
    ASSERT_NE(Input(1).icon, nullptr);
    EXPECT_EQ(Input(1).icon->iconSize, 45);

    // The tile follows the channel's colour.
    Session().audioDeviceChannels[0].colour.Set(juce::Colour(0xffff7a00u));
    EXPECT_EQ(Input(1).icon->fillColour, juce::Colour(0xffff7a00u));

    // A layout change moves the channels without recomputing the on states.
    Pad(4).fxInput1.Set(2);
    EXPECT_TRUE(Input(0).getToggleState());
    Session().audioDeviceChannels[1].connected.Set(true);
    Session().LayoutChanged();
    EXPECT_EQ(Input(0).channelType.Get(), 1);
    EXPECT_EQ(Input(1).channelType.Get(), 2);
    EXPECT_EQ(Input(2).channelType.Get(), 0);
    // Button 0 has come to show channel type 1, which the pad does not use, but keeps the on state
    // it had for channel type 2.
    EXPECT_TRUE(Input(0).getToggleState());
    EXPECT_FALSE(Input(1).getToggleState());
    Pad(4).fxInput2.Set(0); // the next selection refresh puts it right
    EXPECT_FALSE(Input(0).getToggleState());
    EXPECT_TRUE(Input(1).getToggleState());
    EXPECT_TRUE(Input(2).getToggleState());
    SaveScreenshot(*page, "EffectsPadPage_NoDevice");
}

TEST_F(EffectsPadPage, AClickAddsOrRemovesTheChannelAsAnInput)
{
    FourDevices();
    struct Case
    {
        Inputs before;
        int clickedType;
        Inputs after;
    };
    const Case cases[] = {
        { { 2, -1, -1, -1 }, 2, { -1, -1, -1, -1 } }, // on: the first input naming it is freed
        { { 0, 1, -1, 3 }, 2, { 0, 1, 2, 3 } },       // off: the first free input takes it
        { { -1, -1, -1, -1 }, 3, { 3, -1, -1, -1 } },
        { { 0, 1, 3, 3 }, 2, { 0, 1, 3, 3 } },        // four inputs used: nothing changes
    };
    for (const auto& c : cases)
    {
        // All cases use pad 6, so the selection is dropped first; setting it to 6 again then
        // counts as a change and the buttons are refreshed from the new inputs.
        env.bank.padBeingEdited.Set(-1);
        SetInputs(Pad(6), c.before);
        env.bank.padBeingEdited.Set(6);
        Click(Input(c.clickedType));
        EXPECT_EQ(InputsOf(Pad(6)), c.after) << c.clickedType;
        for (int t = 0; t < 4; ++t)
        {
            // Asks only whether the channel is named anywhere. In the last case the click on 2 is
            // refused, so its button must be off and not follow the click.
            const bool used = std::find(c.after.begin(), c.after.end(), t) != c.after.end();
            EXPECT_EQ(Input(t).getToggleState(), used) << t;
        }
    }
}

TEST_F(EffectsPadPage, AnEmptyInputCellIgnoresClicks)
{
    PlaceDevice(0, 0, 1);
    Session().LayoutChanged();
    env.bank.padBeingEdited.Set(6);
    // The cell's -1 is the same value that marks a free input, so a click must be dropped before
    // any search: otherwise it would match the first free input.
    ASSERT_EQ(Input(3).channelType.Get(), -1);
    Click(Input(3));
    EXPECT_EQ(InputsOf(Pad(6)), (Inputs { -1, -1, -1, -1 }));
    EXPECT_FALSE(Input(3).getToggleState());
}

TEST_F(EffectsPadPage, ADeviceShowsSyncSwitchesThatSetTheMask)
{
    env.bank.deviceUID.Set({ 5, 17 });
    for (auto& b : page->inputButtons)
        EXPECT_FALSE(b->isVisible());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(page->syncButtons[size_t(i)]->isVisible());
        EXPECT_EQ(page->syncButtons[size_t(i)]->getBounds(), juce::Rectangle<int>(71 + 109 * i, 69, 68, 68)) << i;
    }
    // Each switch is one bit: 5 has bits 0 and 2 set, so switch 1 is off, and clicking it adds 2
    // to give 7. The second click takes it away again.
    Pad(7).fxInputMask.Set(5);
    env.bank.padBeingEdited.Set(7);
    EXPECT_TRUE(page->syncButtons[0]->getToggleState());
    EXPECT_FALSE(page->syncButtons[1]->getToggleState());
    Click(*page->syncButtons[1]);
    EXPECT_EQ(Pad(7).fxInputMask.Get(), 7);
    EXPECT_TRUE(page->syncButtons[1]->getToggleState());
    SaveScreenshot(*page, "EffectsPadPage_Device");
    Click(*page->syncButtons[1]);
    EXPECT_EQ(Pad(7).fxInputMask.Get(), 5);

    // Without an edited pad the default pad is written, and no pad of the bank.
    env.bank.padBeingEdited.Set(-1);
    Click(*page->syncButtons[1]);
    EXPECT_EQ(KadraPads::DefaultPad().fxInputMask.Get(), 7);
    EXPECT_EQ(Pad(7).fxInputMask.Get(), 5);

    env.bank.deviceUID.Set({});
    for (auto& b : page->inputButtons)
        EXPECT_TRUE(b->isVisible());
    for (auto& b : page->syncButtons)
        EXPECT_FALSE(b->isVisible());
}

TEST_F(EffectsPadPage, LayoutAndTriggerMode)
{
    EXPECT_EQ(page->triggerModePanel->getBounds(), juce::Rectangle<int>(16, 16, 397, 35));
    const int xs[] = { 16, 125, 234, 343 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Input(i).getBounds(), juce::Rectangle<int>(xs[i], 69, 68, 68)) << i;
    // The buttons are 62 wide and 68 apart within a group, a gap of 6; the step from 136 to 216 is
    // 80, a gap of 18, which splits the row into two groups of three.
    const std::pair<Effect, int> row[] = { { Effect::Reverb, 0 },  { Effect::Echo, 68 },
                                           { Effect::MegaPhone, 136 }, { Effect::Robot, 216 },
                                           { Effect::VoiceDisguise, 284 }, { Effect::PitchShift, 352 } };
    for (const auto& [effect, x] : row)
        EXPECT_EQ(page->EffectButton(effect).getBounds(), juce::Rectangle<int>(x, 152, 62, 62)) << int(effect);

    Pad(3).triggerMode.Set(KadraPad::TriggerModeType::Latching);
    env.bank.padBeingEdited.Set(3);
    const auto& latching = page->triggerModePanel->latchingButton;
    const auto& momentary = page->triggerModePanel->momentaryButton;
    EXPECT_EQ(latching.findColour(juce::TextButton::buttonColourId).getARGB(), 0xffd9d9d9u);
    EXPECT_EQ(latching.findColour(juce::TextButton::textColourOffId).getARGB(), 0xff000000u);
    EXPECT_EQ(momentary.findColour(juce::TextButton::buttonColourId).getARGB(), 0xff6a6a6au);
    EXPECT_EQ(momentary.findColour(juce::TextButton::textColourOffId).getARGB(), 0x80ffffffu);
}

TEST_F(EffectsPadPage, EffectButtonsShowThePadOpenThePopoverAndSwitchOnAHold)
{
    Pad(8).echoOn.Set(true);
    env.bank.padBeingEdited.Set(8);
    EXPECT_TRUE(page->EffectButton(Effect::Echo).getToggleState());
    EXPECT_FALSE(page->EffectButton(Effect::Reverb).getToggleState());

    Click(page->EffectButton(Effect::Robot));
    EXPECT_EQ(page->effectsPopover->effectType.Get(), Effect::Robot);
    EXPECT_TRUE(page->effectsPopover->robotPlate->isVisible());
    // A click only opens the effect's settings; switching it takes a hold.
    EXPECT_FALSE(Pad(8).robotOn.Get());

    // Leaves the popover on Echo, so that a hold on Robot that opened it by mistake would be seen
    // below.
    Click(page->EffectButton(Effect::Echo));
    // Robot and pitch shift exclude each other here: switching Robot on has to switch this off.
    Pad(8).pitchShiftOn.Set(true);
    Hold(page->EffectButton(Effect::Robot));
    EXPECT_TRUE(Pad(8).robotOn.Get());
    EXPECT_FALSE(Pad(8).pitchShiftOn.Get());
    EXPECT_TRUE(page->EffectButton(Effect::Robot).getToggleState());
    EXPECT_FALSE(page->EffectButton(Effect::PitchShift).getToggleState());
    EXPECT_EQ(page->effectsPopover->effectType.Get(), Effect::Echo); // the hold opened nothing
    Hold(page->EffectButton(Effect::Robot));
    EXPECT_FALSE(Pad(8).robotOn.Get());

    // With no pad edited a hold changes nothing, not even the default pad, unlike a click on a
    // sync switch.
    env.bank.padBeingEdited.Set(-1);
    Hold(page->EffectButton(Effect::Robot));
    EXPECT_FALSE(KadraPads::DefaultPad().robotOn.Get());
    EXPECT_FALSE(Pad(8).robotOn.Get());
}

// The page in the pad editor, and the effects box opened from it over the editor.
class EffectsPadPageInEditor : public PadEditorRig
{
};

TEST_F(EffectsPadPageInEditor, ClickOpensTheEffectsBoxOverTheEditor)
{
    OpenWindow();
    // Slot 0 stands at position 1 and slot 1 at position 0, so the buttons show 1 and then 0, and
    // the pad's input 0 lights button 1.
    PlaceDevice(0, 1, 1);
    PlaceDevice(1, 0, 2, 0); // another maker's input
    Session().audioDeviceChannels[1].isNonTaloDevice.Set(true);
    auto& pad = Pads().GetPad(2);
    pad.mode.Set(KadraPad::ModeType::Effects);
    pad.name.Set("Voices");
    pad.fxInput1.Set(0);
    pad.reverbOn.Set(true);
    auto* box = Open(2);
    ASSERT_NE(box, nullptr);
    auto& page = *popover->effectsPage;
    ASSERT_TRUE(page.isVisible());
    EXPECT_EQ(page.getBounds().getWidth(), 429);
    EXPECT_EQ(page.inputButtons[0]->channelType.Get(), 1);
    EXPECT_EQ(page.inputButtons[1]->channelType.Get(), 0);
    EXPECT_TRUE(page.inputButtons[1]->getToggleState());
    SaveScreenshot(*box, "pad_editor_effects");

    Click(page.EffectButton(Effect::Echo), page.EffectButton(Effect::Echo).getLocalBounds().getCentre());
    auto* effectsBox = page.effectsPopover->findParentComponentOfClass<juce::CallOutBox>();
    ASSERT_NE(effectsBox, nullptr);
    EXPECT_EQ(page.effectsPopover->effectType.Get(), Effect::Echo);
    EXPECT_EQ(effectsBox->getComponentID(), "SoundPadsPopover");
    RunMessageLoopFor(20);
    SaveScreenshot(*effectsBox, "pad_editor_effects_popover");

    // Turns null when the box is deleted, which happens in the message loop some time after Done;
    // the bare effectsBox must not be used beyond that point.
    juce::Component::SafePointer<juce::CallOutBox> effects(effectsBox);
    page.effectsPopover->doneButton.triggerClick();
    EXPECT_TRUE(RunMessageLoopUntil([&] { return effects == nullptr; }));
    EXPECT_EQ(Box(), box); // the editor stays open
    EXPECT_EQ(Pads().padBeingEdited.Get(), 2);
}

} // namespace
} // namespace plexo::test
