// The pad editor's MIDI page: committing typed numbers, dragging and wheeling the fields, the default and
// custom mappings, the send button, rebinding to another pad, and the layout.

#include "PadEditorRig.h"
#include "ui/pads/MidiValueText.h"

#include <limits>

namespace plexo::test {
namespace {

using Mode = KadraPad::ModeType;
using Send = KadraPad::MidiSendType;
using R = juce::Rectangle<int>;

class MidiPadPage : public PadEditorRig
{
protected:
    MidiPadPanel& Page() { return *popover->midiPage; }

    // Turns the pad into a MIDI pad without opening the editor. Tests that set properties or
    // trigger buttons directly get by with this and padBeingEdited; those that need real mouse
    // events use OpenOn.
    KadraPad& MidiPad(int index, bool custom = true)
    {
        auto& pad = Pads().GetPad(index);
        pad.mode.Set(Mode::Midi);
        pad.midiCustomValues.Set(custom);
        return pad;
    }

    /** Opens the editor on a MIDI pad in a window, so mouse events reach the page. */
    KadraPad& OpenOn(int index)
    {
        OpenWindow();
        auto& pad = MidiPad(index);
        EXPECT_NE(Open(index), nullptr);
        EXPECT_TRUE(Page().isShowing());
        return pad;
    }

    // Sends the wheel through the window's peer, so JUCE itself finds the component under that
    // point and applies its usual rules, such as skipping disabled components. The target
    // therefore has to be showing inside the window, at the centre of its own bounds.
    void Wheel(juce::Component& c, float deltaY)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;
        auto* peer = window->getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse,
                               window->getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat(),
                               juce::Time::currentTimeMillis(), wheel);
    }
};

TEST_F(MidiPadPage, CommittedTextIsReadSaturatedAndClamped)
{
    auto& pad = MidiPad(2);
    // The page's fields are linked to pad 2 by this, so it has to come before any text is
    // committed.
    Pads().padBeingEdited.Set(2);
    struct Row
    {
        MidiPadPanel::Value* field;
        Property<int>* property;
        const char* typed;
        int value;
    };
    // Values and numbers are limited to 0..127, channels to 1..16. Text without a leading number
    // reads as 0, which a channel then raises to 1. The channel rows "0" and "" both end at 1, so
    // in the second the value does not change, yet the label still has to go from empty to "1".
    const Row rows[] = {
        { Page().onField.get(), &pad.midiOnValue, "300", 127 },
        { Page().onField.get(), &pad.midiOnValue, "", 0 },
        { Page().onField.get(), &pad.midiOnValue, "64", 64 },
        { Page().numberField.get(), &pad.midiNumber, "99999999999999999999999", 127 },
        { Page().numberField.get(), &pad.midiNumber, "12ab", 12 },
        { Page().offField.get(), &pad.midiOffValue, "-5", 0 },
        { Page().channelField.get(), &pad.midiChannel, "17", 16 },
        { Page().channelField.get(), &pad.midiChannel, "0", 1 },
        { Page().channelField.get(), &pad.midiChannel, "", 1 },
        { Page().channelField.get(), &pad.midiChannel, "9", 9 },
    };
    for (const auto& r : rows)
    {
        // The synchronous notification runs the label's listeners before setText returns, so the
        // pad, the field and the rewritten label can be checked at once.
        r.field->label.setText(r.typed, juce::sendNotificationSync);
        EXPECT_EQ(r.property->Get(), r.value) << r.typed;
        EXPECT_EQ(r.field->value.Get(), r.value) << r.typed;
        EXPECT_EQ(r.field->label.getText(), juce::String(r.value)) << r.typed;
    }
}

TEST(MidiPadPageText, ParseSaturatesInsteadOfOverflowing)
{
    // The largest int is read exactly, and one more already saturates. The negative end stops at
    // -most, which is one above the smallest int, so a saturated result can be negated without
    // overflow.
    constexpr int most = std::numeric_limits<int>::max();
    EXPECT_EQ(ParseLeadingInt(""), 0);
    EXPECT_EQ(ParseLeadingInt("  42x"), 42);
    EXPECT_EQ(ParseLeadingInt("2147483647"), most);
    EXPECT_EQ(ParseLeadingInt("2147483648"), most);
    EXPECT_EQ(ParseLeadingInt("99999999999999999999999999999999"), most);
    EXPECT_EQ(ParseLeadingInt("-99999999999999999999999999999999"), -most);
    // The saturated number is then limited to the range passed in: the huge positive text ends at
    // 127 and the huge negative one at 1.
    EXPECT_EQ(ParseMidiValue("99999999999999999999", 0, 127), 127);
    EXPECT_EQ(ParseMidiValue("-99999999999999999999", 1, 16), 1);
}

TEST_F(MidiPadPage, TheEditorTakesAtMostThreeDigits)
{
    OpenOn(1);
    auto& label = Page().onField->label;
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // Inserted text is filtered character by character: the letter and the minus sign drop out and
    // 123 remains, which fills the three places.
    editor->insertTextAtCaret("1a2-3");
    EXPECT_EQ(editor->getText(), "123");
    editor->insertTextAtCaret("4");
    EXPECT_EQ(editor->getText(), "123"); // a fourth digit cannot be typed
    editor->selectAll();
    editor->insertTextAtCaret("0456");
    EXPECT_EQ(editor->getText(), "045"); // typing over a selection has room for three
    // Passing false keeps what was typed instead of discarding it, so closing the editor commits
    // "045", and the pad stores 45.
    label.hideEditor(false);
    EXPECT_EQ(Pads().GetPad(1).midiOnValue.Get(), 45);
}

TEST_F(MidiPadPage, DragsAndWheelStepTheNumber)
{
    auto& pad = OpenOn(4);
    auto& field = *Page().onField;
    struct Drag
    {
        int start, dy, expected;
    };
    // Dragging up raises the number and dragging down lowers it. Four pixels up change nothing,
    // five give one step (10 to 11) and twenty give five (10 to 15). The last two rows run into
    // the ends: 3 stops at 0 and 125 stops at 127.
    const Drag drags[] = { { 10, -4, 10 }, { 10, -5, 11 }, { 10, -20, 15 }, { 3, 20, 0 }, { 125, -40, 127 } };
    const juce::Point<int> at = field.label.getLocalBounds().getCentre();
    for (const auto& d : drags)
    {
        pad.midiOnValue.Set(d.start);
        // Press, a move to half the distance, a move to the full distance, then release with no
        // button held. The half-way stop matters: the result has to depend on the distance from
        // the press, however many moves it took.
        MouseAt(field.label, at, juce::ModifierKeys::leftButtonModifier);
        MouseAt(field.label, at.translated(0, d.dy / 2), juce::ModifierKeys::leftButtonModifier);
        MouseAt(field.label, at.translated(0, d.dy), juce::ModifierKeys::leftButtonModifier);
        MouseAt(field.label, at.translated(0, d.dy), {});
        EXPECT_EQ(pad.midiOnValue.Get(), d.expected) << d.start << " dragged " << d.dy;
    }

    // One step per wheel notch, over the number or the field's title, and none below 0.
    auto& off = *Page().offField;
    // Starting at the lower end lets the first notch down show that the number stays at 0 and does
    // not wrap round to 127.
    pad.midiOffValue.Set(0);
    Wheel(off.label, -1.0f);
    EXPECT_EQ(pad.midiOffValue.Get(), 0);
    Wheel(off.label, 1.0f);
    EXPECT_EQ(pad.midiOffValue.Get(), 1);
    Wheel(off, 1.0f);
    EXPECT_EQ(pad.midiOffValue.Get(), 2);
}

TEST_F(MidiPadPage, DefaultMappingDisablesTheSixControls)
{
    auto& pad = OpenOn(0);
    std::vector<juce::Component*> controls { Page().typeButton.get(), Page().numberField.get(),
                                             Page().channelField.get(), Page().onField.get(),
                                             Page().offField.get(), Page().sendButton.get() };
    // Paints the control alone onto a transparent image and looks one pixel in from the left edge
    // at half height. Where no frame is drawn, that pixel stays fully transparent.
    const auto framed = [](juce::Component& c) {
        return c.createComponentSnapshot(c.getLocalBounds(), false).getPixelAt(1, c.getHeight() / 2).getAlpha() > 0;
    };

    Page().buttonClicked(&Page().defaultButton);
    EXPECT_FALSE(pad.midiCustomValues.Get());
    for (auto* c : controls)
    {
        EXPECT_FALSE(c->isEnabled());
        // JUCE keeps a component's alpha in eight bits, so 0.5 comes back slightly off and needs
        // the tolerance. The 1.0 checked further down survives exactly.
        EXPECT_NEAR(c->getAlpha(), 0.5f, 0.01f);
        EXPECT_FALSE(framed(*c));
    }
    EXPECT_EQ(Page().defaultButton.findColour(juce::TextButton::buttonColourId), juce::Colours::white);
    EXPECT_EQ(Page().customButton.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff2d2d2du));
    SaveEditorScreenshot("pad_editor_midi_default");

    // Disabled fields ignore the wheel.
    pad.midiOffValue.Set(3);
    Wheel(Page().offField->label, 1.0f);
    EXPECT_EQ(pad.midiOffValue.Get(), 3);

    // Going back to the custom mapping has to undo all of it: enabled state, alpha and frame.
    Page().buttonClicked(&Page().customButton);
    EXPECT_TRUE(pad.midiCustomValues.Get());
    for (auto* c : controls)
    {
        EXPECT_TRUE(c->isEnabled());
        EXPECT_FLOAT_EQ(c->getAlpha(), 1.0f);
        EXPECT_TRUE(framed(*c));
    }
    EXPECT_EQ(Page().customButton.findColour(juce::TextButton::textColourOnId), juce::Colours::black);
}

TEST_F(MidiPadPage, SendAndTypeButtonsStepThePad)
{
    auto& pad = MidiPad(6);
    Pads().padBeingEdited.Set(6);
    auto& send = *Page().sendButton;
    EXPECT_EQ(send.text, "Send On + Off");
    // The send type goes round in a ring. The pad starts at OnOff, so three clicks visit On and
    // Off and come back to where it began.
    const std::pair<Send, const char*> steps[] = { { Send::On, "Send On" },
                                                   { Send::Off, "Send Off" },
                                                   { Send::OnOff, "Send On + Off" } };
    for (const auto& [type, text] : steps)
    {
        // triggerClick posts the click as a message, so nothing has happened until the loop has
        // run.
        send.triggerClick();
        RunMessageLoopFor(5);
        EXPECT_EQ(pad.midiSend.Get(), type);
        EXPECT_EQ(send.text, text);
    }

    // Fixes the starting point through the pad, which also checks that the page follows the pad.
    // The button's toggle state is on for Control, and the number field's title changes along with
    // it.
    pad.midiMode.Set(KadraPad::MidiModeType::Note);
    EXPECT_FALSE(Page().typeButton->getToggleState());
    EXPECT_EQ(Page().numberField->title, "Note");
    Page().typeButton->triggerClick();
    RunMessageLoopFor(5);
    EXPECT_EQ(pad.midiMode.Get(), KadraPad::MidiModeType::Control);
    EXPECT_TRUE(Page().typeButton->getToggleState());
    EXPECT_EQ(Page().numberField->title, "Control");
}

TEST_F(MidiPadPage, EditsReachOnlyTheEditedPad)
{
    auto& three = MidiPad(3);
    auto& five = MidiPad(5);
    five.midiNumber.Set(40);
    five.midiChannel.Set(7);
    five.midiSend.Set(Send::Off);
    // Read after MidiPad has set the mode, since that is when the number is given out. A fixed
    // expected value would tie this test to the bank's numbering.
    const int threeNumber = three.midiNumber.Get(); // the bank numbers new MIDI pads
    // Pad 3 is edited first so that the page has links to give up when pad 5 takes over.
    Pads().padBeingEdited.Set(3);
    Pads().padBeingEdited.Set(5);
    EXPECT_EQ(Page().numberField->value.Get(), 40);
    EXPECT_EQ(Page().channelField->label.getText(), "7");
    EXPECT_EQ(Page().sendButton->text, "Send Off");

    // Writing to the page's own properties stands for the user's edit; the links carry it to the
    // pad. The send button goes one step on from Off, which is OnOff.
    Page().numberField->value.Set(41);
    Page().onField->value.Set(100);
    Page().sendButton->triggerClick();
    RunMessageLoopFor(5);
    EXPECT_EQ(five.midiNumber.Get(), 41);
    EXPECT_EQ(five.midiOnValue.Get(), 100);
    EXPECT_EQ(five.midiSend.Get(), Send::OnOff);
    EXPECT_EQ(three.midiNumber.Get(), threeNumber);
    // 127 and OnOff are what pad 3 held before the page's edits, so neither the move to pad 5 nor
    // the edits have touched it.
    EXPECT_EQ(three.midiOnValue.Get(), 127);
    EXPECT_EQ(three.midiSend.Get(), Send::OnOff);

    EXPECT_FALSE(three.midiNumber.IsBoundTo(Page().numberField->value));
    EXPECT_FALSE(three.midiChannel.IsBoundTo(Page().channelField->value));
    EXPECT_FALSE(three.midiOnValue.IsBoundTo(Page().onField->value));
    EXPECT_FALSE(three.midiOffValue.IsBoundTo(Page().offField->value));
    EXPECT_FALSE(three.midiSend.IsBoundTo(Page().sendButton->sendType));
    EXPECT_TRUE(five.midiNumber.IsBoundTo(Page().numberField->value));

    // The pad's own changes show; back at -1 the page stays with pad 5.
    five.midiOffValue.Set(9);
    EXPECT_EQ(Page().offField->label.getText(), "9");
    Pads().padBeingEdited.Set(-1);
    // This differs from the effects popover, which drops its links when the index goes to -1.
    EXPECT_TRUE(five.midiOffValue.IsBoundTo(Page().offField->value));
}

TEST_F(MidiPadPage, LayoutWithAndWithoutADevice)
{
    // The pass without a device comes first because the device, once set, stays set. Each pass
    // uses its own pad.
    for (const bool device : { false, true })
    {
        if (device)
            Pads().deviceUID.Set({ 5, 17 });
        OpenOn(device ? 8 : 7);
        EXPECT_EQ(Page().getBounds().getWidth(), 429);
        EXPECT_EQ(Page().getBounds().getHeight(), 230);
        EXPECT_EQ(Page().triggerModePanel->getBounds(), R(16, 16, 397, 35));
        // Five controls, each 70 wide with a gap of 10, start at 16, 96, 176, 256 and 336.
        int x = 16;
        for (juce::Component* c : { static_cast<juce::Component*>(Page().typeButton.get()),
                                    static_cast<juce::Component*>(Page().numberField.get()),
                                    static_cast<juce::Component*>(Page().channelField.get()),
                                    static_cast<juce::Component*>(Page().onField.get()),
                                    static_cast<juce::Component*>(Page().offField.get()) })
        {
            EXPECT_EQ(c->getBounds(), R(x, 103, 70, 65));
            x += 80;
        }
        EXPECT_EQ(Page().onField->label.getBounds(), R(0, 30, 70, 20));
        EXPECT_EQ(Page().defaultButton.getBounds(), R(16, 184, 100, 46));
        EXPECT_EQ(Page().customButton.getBounds(), R(126, 184, 100, 46));
        // The right edge, 236 + 177 = 413, lines up with that of the trigger panel, 16 + 397.
        EXPECT_EQ(Page().sendButton->getBounds(), R(236, 184, 177, 46));
        EXPECT_EQ(Page().defaultButton.getButtonText(), "Default");
        EXPECT_EQ(Page().channelField->title, "Channel");
        EXPECT_EQ(Page().numberField->title, "Control");
        EXPECT_EQ(popover->modeSelector->tabs[3]->isVisible(), device);
        SaveEditorScreenshot(device ? "pad_editor_midi_device" : "pad_editor_midi");
        // Lets go of the pad and gives pending messages time to run before the next pass opens
        // another window and editor.
        Pads().padBeingEdited.Set(-1);
        RunMessageLoopFor(20);
    }
}

} // namespace
} // namespace plexo::test
