/*
 * Edits the MIDI settings of one pad through small controls whose values are bound to the pad's
 * properties. When `padBeingEdited` names a pad, the panel follows that pad's mode and custom flag
 * and binds the number, channel, on, off and send controls to it, releasing the previous pad
 * first. The buttons handled by the panel only write to the pad, and the display follows from the
 * pad's change signals. The bindings join objects with separate lifetimes, so they have to be
 * undone before the controls go.
 */
#include "ui/pads/MidiPadPanel.h"

#include "ui/pads/MidiValueText.h"
#include "ui/pads/ChoiceButtons.h"
#include "ui/toolkit/BrandFonts.h"

#include <algorithm>
#include <cstdlib>

namespace midi_pad_page {

constexpr juce::uint32 background = 0xff171717u;
constexpr juce::uint32 accent = 0xccffffffu;
constexpr int fieldWidth = 70;
constexpr int fieldGap = 10;
// A drag shorter than this leaves the value alone, so a slight movement during a double click
// doesn't alter it.
constexpr int dragDeadZone = 5;
constexpr int pixelsPerStep = 4;

/** The 2-pixel accent frame of an enabled field or button; a disabled one has none. */
void PaintFrame(juce::Graphics& g, const juce::Component& c)
{
    if (!c.isEnabled())
        return;
    // The frame is two filled shapes, the inner one covering all but the outer 2 pixels. It
    // therefore has to be painted before any text.
    const int w = c.getWidth(), h = c.getHeight();
    g.setColour(juce::Colour(accent));
    g.fillRoundedRectangle(juce::Rectangle<int>(0, 0, w, h).toFloat(), 8.0f);
    g.setColour(juce::Colour(background));
    g.fillRoundedRectangle(juce::Rectangle<int>(2, 2, std::max(w - 4, 0), std::max(h - 4, 0)).toFloat(), 8.0f);
}

/** A field's title: accent, height 15, in the top 25 pixels. */
void PaintTitle(juce::Graphics& g, const juce::Component& c, const juce::String& title)
{
    const int w = c.getWidth(), h = c.getHeight();
    g.setColour(juce::Colour(accent));
    g.setFont(GetFont(0, 15.0f));
    g.drawText(title, 0, std::min(h, 5), w, std::clamp(h - 5, 0, 20), juce::Justification::centred, true);
}

void FollowEnablement(juce::Component& c)
{
    // Each control calls this from its enablementChanged, so enabling or disabling it is enough to
    // set its strength.
    c.setAlpha(c.isEnabled() ? 1.0f : 0.5f);
}

} // namespace midi_pad_page

namespace mp = midi_pad_page;

// MidiValueFilter -------------------------------------------------------------------------------------------------

juce::String MidiValueFilter::filterNewText(juce::TextEditor& editor, const juce::String& newInput)
{
    // Selected text is about to be replaced, so it doesn't count towards the limit. If the limit
    // is three digits, a field holding 127 with 27 selected keeps one and has room for two.
    const int kept = editor.getTotalNumChars() - editor.getHighlightedRegion().getLength();
    const int room = std::max(plexo::midiValueMaxDigits - kept, 0);
    // Other characters are removed before the cut, so they don't use up room: with room for one,
    // "a5" gives "5".
    return newInput.retainCharacters("0123456789").substring(0, room);
}

// TypeButton ------------------------------------------------------------------------------------------------------

MidiPadPanel::TypeButton::TypeButton() : plexo::Keyless<juce::Button>(juce::String())
{
    // A click must not flip the state itself: the toggle mirrors the pad's `midiMode` and is set
    // by MidiPadPanel::OnMidiModeChanged.
    setClickingTogglesState(false);
}

void MidiPadPanel::TypeButton::enablementChanged()
{
    mp::FollowEnablement(*this);
}

void MidiPadPanel::TypeButton::paintButton(juce::Graphics& g, bool, bool)
{
    mp::PaintFrame(g, *this);
    mp::PaintTitle(g, *this, TRANS("Type"));
    const int w = getWidth(), h = getHeight();
    // The colour is still the accent that PaintTitle has set.
    g.setFont(GetFont(0, 25.0f));
    g.drawText(getToggleState() ? TRANS("CC") : TRANS("Note"), 0, 30, w, std::clamp(h - 30, 0, 20),
               juce::Justification::centred, true);
}

// Value -----------------------------------------------------------------------------------------------------------

MidiPadPanel::Value::Value(const juce::String& theTitle, int theMaximum, int theMinimum)
    : title(theTitle), maximum(std::max(theMaximum, theMinimum)), minimum(theMinimum)
{
    // Zero may lie outside the range: the channel field, 1 to 16, starts at 1.
    value.Set(Clamp(0));
    label.setColour(juce::Label::textColourId, juce::Colour(mp::accent));
    label.setColour(juce::Label::outlineColourId, juce::Colour(mp::accent));
    label.setFont(GetFont(0, 25.0f));
    label.setJustificationType(juce::Justification::centred);
    label.setBorderSize({ 0, 0, 0, 0 });
    // A double click opens the editor and a single click doesn't, which leaves the single press
    // free for dragging. Text is kept when the editor loses focus.
    label.setEditable(false, true, false);
    label.addListener(this);
    // The label covers the number and receives the mouse there, so the field has to listen to it
    // to see the drags.
    label.addMouseListener(this, false);
    addAndMakeVisible(label);
    valueConnection = value.Changed.connect(&Value::OnValueChanged, this);
    // The value was set before the connection existed, so the label gets its first text here.
    OnValueChanged(value.Get());
}

MidiPadPanel::Value::~Value()
{
    label.removeMouseListener(this);
    label.removeListener(this);
}

int MidiPadPanel::Value::Clamp(int v) const noexcept
{
    return std::clamp(v, minimum, maximum);
}

void MidiPadPanel::Value::mouseDown(const juce::MouseEvent& e)
{
    // The drag is measured from this value, not from step to step, so rounding doesn't build up
    // over many small movements.
    if (e.eventComponent == &label)
        dragStartValue = value.Get();
}

void MidiPadPanel::Value::mouseDrag(const juce::MouseEvent& e)
{
    if (e.eventComponent != &label || !isEnabled())
        return;
    const int dy = e.getDistanceFromDragStartY();
    if (std::abs(dy) < mp::dragDeadZone)
        return;
    // Dragging up gives a negative distance and raises the value: from 64, 20 pixels up gives 64 +
    // 5 = 69. The division drops the remainder, so 7 pixels count as one step, and beyond the
    // limits the value stays at the limit.
    value.Set(Clamp(dragStartValue - dy / mp::pixelsPerStep));
}

void MidiPadPanel::Value::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel over the label reaches here twice: as the label's listener and passed up by the label. Only
    // the second counts; over the field itself there is only that one.
    if (e.eventComponent != this || !isEnabled())
        return;
    // An event moves the value by one whatever its size; a purely horizontal one has no deltaY and
    // changes nothing.
    if (wheel.deltaY > 0.0f)
        value.Set(Clamp(value.Get() + 1));
    else if (wheel.deltaY < 0.0f)
        value.Set(Clamp(value.Get() - 1));
}

void MidiPadPanel::Value::enablementChanged()
{
    mp::FollowEnablement(*this);
    repaint();
}

void MidiPadPanel::Value::paint(juce::Graphics& g)
{
    mp::PaintFrame(g, *this);
    mp::PaintTitle(g, *this, title);
}

void MidiPadPanel::Value::resized()
{
    const int w = getWidth(), h = getHeight();
    label.setBounds(0, std::min(h, 30), w, std::clamp(h - 30, 0, 20));
}

void MidiPadPanel::Value::labelTextChanged(juce::Label*)
{
    // The limits are handed to the parser and no Clamp follows, so its result is what decides the
    // value stored.
    const int v = plexo::ParseMidiValue(label.getText().toStdString(), minimum, maximum);
    // The label is corrected here because OnValueChanged runs only when the value changes. If
    // "007" is read as 7 and the value already was 7, the label would otherwise keep the zeros.
    if (label.getText() != juce::String(v))
        label.setText(juce::String(v), juce::dontSendNotification);
    value.Set(v);
}

void MidiPadPanel::Value::editorShown(juce::Label*, juce::TextEditor& editor)
{
    // The false leaves ownership with the field: `filter` is a member, and the editor must not
    // delete it.
    editor.setInputFilter(&filter, false);
    editor.applyFontToAllText(GetFont(0, 25.0f), true);
    editor.setJustification(juce::Justification::centred);
}

void MidiPadPanel::Value::editorHidden(juce::Label*, juce::TextEditor&) {}

void MidiPadPanel::Value::OnValueChanged(const int& v)
{
    // Sent without notification, so that showing a value doesn't come back through
    // labelTextChanged as if it had been typed.
    label.setText(juce::String(v), juce::dontSendNotification);
}

// SendButton ------------------------------------------------------------------------------------------------------

MidiPadPanel::SendButton::SendButton() : plexo::Keyless<juce::Button>(juce::String())
{
    sendTypeConnection = sendType.Changed.connect(&SendButton::OnSendTypeChanged, this);
    OnSendTypeChanged(sendType.Get());
}

void MidiPadPanel::SendButton::clicked()
{
    using T = KadraPad::MidiSendType;
    // Clicks go round from On to Off, to both, and back to On. Only the property is set: its
    // signal renews the text, and the binding made in BindFields takes the choice to the pad.
    switch (sendType.Get())
    {
        case T::On: sendType.Set(T::Off); break;
        case T::Off: sendType.Set(T::OnOff); break;
        default: sendType.Set(T::On); break;
    }
}

void MidiPadPanel::SendButton::OnSendTypeChanged(const KadraPad::MidiSendType& t)
{
    using T = KadraPad::MidiSendType;
    // The text is kept ready for painting; for both messages it reads "Send On + Off" when
    // untranslated.
    text = "Send ";
    if (t == T::On)
        text << TRANS("On");
    else if (t == T::Off)
        text << TRANS("Off");
    else if (t == T::OnOff)
        text << TRANS("On") << " + " << TRANS("Off");
    repaint();
}

void MidiPadPanel::SendButton::enablementChanged()
{
    mp::FollowEnablement(*this);
}

void MidiPadPanel::SendButton::paintButton(juce::Graphics& g, bool, bool)
{
    mp::PaintFrame(g, *this);
    g.setColour(juce::Colour(mp::accent));
    g.setFont(GetFont(0, 20.0f));
    g.drawText(text, getLocalBounds(), juce::Justification::centred, true);
}

// MidiPadPanel ----------------------------------------------------------------------------------------------------

MidiPadPanel::MidiPadPanel(TaloPlexoKadraPads& thePads)
    : pads(thePads), triggerModePanel(std::make_unique<TriggerModePanel>(thePads)),
      typeButton(std::make_unique<TypeButton>()), numberField(std::make_unique<Value>(juce::String(), 127)),
      channelField(std::make_unique<Value>(TRANS("Channel"), 16, 1)),
      onField(std::make_unique<Value>(TRANS("On"), 127)), offField(std::make_unique<Value>(TRANS("Off"), 127)),
      defaultButton(TRANS("Default")), customButton(TRANS("Custom")), sendButton(std::make_unique<SendButton>())
{
    typeButton->setClickingTogglesState(false);
    // Only these three report to buttonClicked. The fields and the send button change the pad
    // through their bindings.
    for (auto* b : { static_cast<juce::Button*>(typeButton.get()), static_cast<juce::Button*>(&defaultButton),
                     static_cast<juce::Button*>(&customButton) })
        b->addListener(this);

    juce::Component* children[] = { triggerModePanel.get(), typeButton.get(), numberField.get(), channelField.get(),
                                    onField.get(), offField.get(), &defaultButton, &customButton, sendButton.get() };
    for (auto* c : children)
        addAndMakeVisible(c);
    setOpaque(true);

    // Nothing is bound yet: the controls keep their starting values until `padBeingEdited` next
    // names a pad.
    editedConnection = pads.padBeingEdited.Changed.connect(&MidiPadPanel::OnPadBeingEditedChanged, this);
}

MidiPadPanel::~MidiPadPanel()
{
    editedConnection.disconnect();
    modeConnection.disconnect();
    customConnection.disconnect();
    // The pad belongs to `pads` and isn't destroyed with this panel, so its properties must let go
    // of the fields before these are destroyed.
    UnbindFields();
    for (auto* b : { static_cast<juce::Button*>(typeButton.get()), static_cast<juce::Button*>(&defaultButton),
                     static_cast<juce::Button*>(&customButton) })
        b->removeListener(this);
}

std::array<juce::Component*, 6> MidiPadPanel::CustomControls()
{
    // The controls that work only with custom values; the trigger mode and the two choice buttons
    // stay enabled.
    return { typeButton.get(), numberField.get(), channelField.get(), onField.get(), offField.get(), sendButton.get() };
}

void MidiPadPanel::OnPadBeingEditedChanged(const std::int32_t& index)
{
    // On closing, the connections and bindings to the last pad are kept; they are replaced when
    // the next pad is opened.
    if (index == -1)
        return;
    auto& pad = pads.GetPad(index);
    // Assigning a scoped connection drops the one it held, so the previous pad no longer reaches
    // this page.
    modeConnection = pad.midiMode.Changed.connect(&MidiPadPanel::OnMidiModeChanged, this);
    customConnection = pad.midiCustomValues.Changed.connect(&MidiPadPanel::OnMidiCustomChanged, this);
    // The signals report later changes only, so the pad's present state is applied by hand.
    OnMidiModeChanged(pad.midiMode.Get());
    OnMidiCustomChanged(pad.midiCustomValues.Get());
    BindFields(pad);
}

void MidiPadPanel::BindFields(KadraPad& pad)
{
    // Without this the fields would stay bound to the previous pad as well, and an edit would
    // reach both.
    UnbindFields();
    boundPad = &pad;
    // The pad comes first: the field takes its value, and a field change is forced back onto the pad.
    Property<int>::Bind(pad.midiNumber, numberField->value);
    Property<int>::Bind(pad.midiChannel, channelField->value);
    Property<int>::Bind(pad.midiOnValue, onField->value);
    Property<int>::Bind(pad.midiOffValue, offField->value);
    Property<KadraPad::MidiSendType>::Bind(pad.midiSend, sendButton->sendType);
}

void MidiPadPanel::UnbindFields()
{
    if (boundPad == nullptr)
        return;
    // The pairs must match those in BindFields; a property added there needs its counterpart here.
    Property<int>::Unbind(boundPad->midiNumber, numberField->value);
    Property<int>::Unbind(boundPad->midiChannel, channelField->value);
    Property<int>::Unbind(boundPad->midiOnValue, onField->value);
    Property<int>::Unbind(boundPad->midiOffValue, offField->value);
    Property<KadraPad::MidiSendType>::Unbind(boundPad->midiSend, sendButton->sendType);
    boundPad = nullptr;
}

void MidiPadPanel::OnMidiModeChanged(const KadraPad::MidiModeType& mode)
{
    typeButton->setToggleState(mode == KadraPad::MidiModeType::Control, juce::dontSendNotification);
    // Any mode but Note is titled as a control number. The title is a plain member, so the field
    // has to be repainted by hand.
    numberField->title = mode == KadraPad::MidiModeType::Note ? TRANS("Note") : TRANS("Control");
    numberField->repaint();
}

void MidiPadPanel::OnMidiCustomChanged(const bool& custom)
{
    if (custom)
        ShowChosenButton(customButton, defaultButton);
    else
        ShowChosenButton(defaultButton, customButton);
    // Disabling only blocks input and dims the controls; the pad's custom numbers are not touched.
    for (auto* c : CustomControls())
        c->setEnabled(custom);
}

void MidiPadPanel::buttonClicked(juce::Button* button)
{
    // The index goes to GetPad unchecked, so a click relies on a pad being edited.
    auto& pad = pads.GetPad(pads.padBeingEdited.Get());
    if (button == typeButton.get())
    {
        // The toggle shows the present mode and the click asks for the other: on means Control, so
        // the pad goes to Note.
        const auto mode = typeButton->getToggleState() ? KadraPad::MidiModeType::Note : KadraPad::MidiModeType::Control;
        pad.midiMode.Set(mode);
    }
    else if (button == &defaultButton)
        pad.midiCustomValues.Set(false);
    else if (button == &customButton)
        pad.midiCustomValues.Set(true);
}

void MidiPadPanel::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colour(mp::background));
    g.setColour(juce::Colours::white);
    g.setFont(GetFont(0, 15.0f));
    // At full height the heading starts at 16 + 51 = 67, which is 16 below the trigger mode panel
    // that resized ends at 51. It has to move with the gap left there.
    g.drawText(TRANS("Values"), 16, 16 + std::clamp(h - 16, 0, 51), std::max(w - 32, 0), 20,
               juce::Justification::centred, true);
}

void MidiPadPanel::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop(16);
    area = area.withTrimmedLeft(16).withTrimmedRight(16);
    if (area.getWidth() < 0)
        area.setWidth(0);
    triggerModePanel->setBounds(area.removeFromTop(35));
    // Room for the heading drawn in paint, 20 high with 16 above and below, so the row of fields
    // starts at 103.
    area.removeFromTop(16 + 20 + 16);

    auto row = area.removeFromTop(65);
    juce::Component* fields[] = { typeButton.get(), numberField.get(), channelField.get(), onField.get(),
                                  offField.get() };
    // Five fields of 70 and four gaps of 10 need 390 pixels, or a panel 422 wide with its margins.
    // In a narrower one the last fields are cut short.
    for (size_t i = 0; i < std::size(fields); ++i)
    {
        if (i > 0)
            row.removeFromLeft(mp::fieldGap);
        fields[i]->setBounds(row.removeFromLeft(mp::fieldWidth));
    }

    area.removeFromTop(16);
    defaultButton.setBounds(area.removeFromLeft(100));
    area.removeFromLeft(10);
    customButton.setBounds(area.removeFromLeft(100));
    area.removeFromLeft(10);
    // The send button takes what is left: with 390 inside the margins, 390 - 220 = 170. All three
    // buttons in this row are as high as the remaining area.
    sendButton->setBounds(area);
}
