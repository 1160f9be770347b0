#pragma once
// The pad editor's page for a MIDI pad: the trigger mode, the default mapping or the pad's own (message type,
// number, channel, On and Off values, what is sent). The page only stores the values in the pad.

#include "core/Property.h"
#include "core/Signals.h"
#include "pads/TaloPlexoKadraPads.h"
#include "ui/pads/TriggerModePanel.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** Lets only digits into a MIDI field's editor, and no more than three characters in all. */
class MidiValueFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override;
};

/**
    Holds no MIDI state: the fields and the send button are bound both ways to the edited pad's properties,
    the other controls write the pad and follow it. Follows `padBeingEdited` from the first pad on; at -1 it
    keeps its bindings until the next pad. Message thread.
*/
class MidiPadPanel : public juce::Component, public juce::Button::Listener
{
public:
    /** CC or Note: its toggle state is true for CC. A click does not toggle it; the page does. */
    class TypeButton : public plexo::Keyless<juce::Button>
    {
    public:
        TypeButton();
        void enablementChanged() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    };

    /** A number between a lower and an upper bound: typed after a double click, dragged or wheeled. */
    class Value : public juce::Component, public juce::Label::Listener
    {
    public:
        Value(const juce::String& title, int maximum, int minimum = 0);
        ~Value() override;

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        void enablementChanged() override;
        void paint(juce::Graphics& g) override;
        void resized() override;
        void labelTextChanged(juce::Label* label) override;
        void editorShown(juce::Label* label, juce::TextEditor& editor) override;
        void editorHidden(juce::Label* label, juce::TextEditor& editor) override;

        void OnValueChanged(const int& v);
        /** v limited to [minimum, maximum]. */
        int Clamp(int v) const noexcept;

        Property<int> value { 0 };
        juce::String title;
        juce::Label label;
        MidiValueFilter filter;
        const int maximum;
        const int minimum;
        int dragStartValue = 0;

    private:
        sigslot::scoped_connection valueConnection;
    };

    /** "Send " and the type's name; a click steps On -> Off -> On + Off -> On. */
    class SendButton : public plexo::Keyless<juce::Button>
    {
    public:
        SendButton();
        void clicked() override;
        void enablementChanged() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
        void OnSendTypeChanged(const KadraPad::MidiSendType& t);

        Property<KadraPad::MidiSendType> sendType { KadraPad::MidiSendType::On };
        juce::String text;

    private:
        sigslot::scoped_connection sendTypeConnection;
    };

    explicit MidiPadPanel(TaloPlexoKadraPads& pads);
    ~MidiPadPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    void OnPadBeingEditedChanged(const std::int32_t& index);
    void OnMidiModeChanged(const KadraPad::MidiModeType& mode);
    void OnMidiCustomChanged(const bool& custom);

    TaloPlexoKadraPads& pads;
    std::unique_ptr<TriggerModePanel> triggerModePanel;
    std::unique_ptr<TypeButton> typeButton;
    std::unique_ptr<Value> numberField;
    std::unique_ptr<Value> channelField;
    std::unique_ptr<Value> onField;
    std::unique_ptr<Value> offField;
    plexo::Keyless<juce::TextButton> defaultButton;
    plexo::Keyless<juce::TextButton> customButton;
    std::unique_ptr<SendButton> sendButton;

private:
    /** The six controls of the pad's own mapping. */
    std::array<juce::Component*, 6> CustomControls();

    /** Binds the four fields and the send button to the pad, after undoing the bindings to the previous one. */
    void BindFields(KadraPad& pad);
    void UnbindFields();

    sigslot::scoped_connection modeConnection, customConnection;
    /** The pad the fields are bound to; pads live as long as the bank, which outlives the editor. */
    KadraPad* boundPad = nullptr;
    sigslot::scoped_connection editedConnection;
};
