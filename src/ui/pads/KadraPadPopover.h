#pragma once
// The editor of one pad: mode tabs, name, colour and the page of the pad's mode, shown in a call-out box
// beside the pads column while the pads' `padBeingEdited` names a pad.

#include "core/Property.h"
#include "core/Signals.h"
#include "pads/SoundPadAssigner.h"
#include "pads/TaloPlexoKadraPads.h"
#include "ui/pads/EffectsPadPanel.h"
#include "ui/pads/MidiPadPanel.h"
#include "ui/pads/MixerPadPanel.h"
#include "ui/pads/SoundPadPanel.h"
#include "ui/pads/UnsupportedPadPanel.h"
#include "ui/toolkit/ColourPicker.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class TaloPlexoSession;

/** One mode tab: the mode's icon above its name, light while the pad has that mode. */
class PadModeButton : public plexo::Keyless<juce::Button>
{
public:
    explicit PadModeButton(int type);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    std::unique_ptr<juce::Drawable> icon;
    int type;
};

/**
    Built once by the pad bank and never its child: each opening places it in a fresh call-out box in the
    application's first top-level window, and it outlives the box. Opening and closing follow only
    `padBeingEdited`; every way of closing ends with it at -1. Message thread.
*/
class KadraPadPopover : public juce::Component,
                        public juce::Button::Listener,
                        public juce::Label::Listener,
                        public juce::ComponentListener
{
public:
    /** The tabs that switch the edited pad's mode. A press anywhere on them stops the pad first. */
    class ModeSelector : public juce::Component
    {
    public:
        ModeSelector(TaloPlexoKadraPads& pads);
        ~ModeSelector() override;

        void mouseDown(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;
        void resized() override;

        void OnDeviceChanged(const BaseSessionInfo::UID& uid);
        void OnPadBeingEditedChanged(const std::int32_t& index);
        void OnModeChanged(const KadraPad::ModeType& mode);

        TaloPlexoKadraPads& pads;
        /** Sound, Effects, Mixer, MIDI. */
        std::array<std::unique_ptr<PadModeButton>, 4> tabs;

    private:
        sigslot::scoped_connection modeConnection;
    };

    /** Asks the user for one sound file matching the patterns; blocks; juce::File() when cancelled. */
    using FileChooserFunction = std::function<juce::File(const juce::String& patterns)>;

    KadraPadPopover(TaloPlexoSession& session, TaloPlexoKadraPads& pads, SoundPadAssigner& assigner,
                    juce::AudioFormatManager& formatManager);
    ~KadraPadPopover() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void labelTextChanged(juce::Label* label) override;
    void editorShown(juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden(juce::Label* label, juce::TextEditor& editor) override;
    void componentBeingDeleted(juce::Component& component) override;

    void OnPadBeingEditedChanging(const std::int32_t& index);
    void OnPadBeingEditedChanged(const std::int32_t& index);
    void OnColourIndexChanged(const int& index);
    void OnChooseFile();
    void OnClose();
    void OnNameChanged(const juce::String& name);
    void UpdatePage();

    /** The call-out box that holds the editor, while it is open. */
    juce::CallOutBox* GetBox() const { return box.getComponent(); }
    /** The window area the last box was aimed at, in the window's coordinates. */
    juce::Rectangle<int> GetBoxTarget() const { return boxTarget; }

    Property<int> colourIndex { 0 };
    sigslot::signal<> chooseFileRequested;
    sigslot::signal<> closeRequested;
    /** The sound-file chooser; the default runs JUCE's blocking open dialog in the documents folder. */
    FileChooserFunction chooseSoundFile;

    TaloPlexoKadraPads& pads;
    SoundPadAssigner& assigner;
    std::unique_ptr<ModeSelector> modeSelector;
    juce::Label nameLabel;
    plexo::Keyless<juce::DrawableButton> editNameButton { "editNameButton", juce::DrawableButton::ImageFitted };
    plexo::Keyless<juce::DrawableButton> deleteButton { "deleteButton", juce::DrawableButton::ImageFitted };
    std::unique_ptr<ColourPicker> colourPicker;
    std::unique_ptr<SoundPadPanel> soundPage;
    std::unique_ptr<EffectsPadPanel> effectsPage;
    std::unique_ptr<MixerPadPanel> mixerPage;
    std::unique_ptr<MidiPadPanel> midiPage;
    std::unique_ptr<UnsupportedPadPanel> unsupportedPage;
    juce::String soundFilePatterns;

private:
    KadraPad& EditedPad();
    /** Places the editor in a new call-out box in the first top-level window; none when there is no window. */
    void OpenBox();
    /** Stops following the box and takes the editor out of it (the box deletes only its own container). */
    void LeaveBox();
    void AskToDelete();

    juce::Component::SafePointer<juce::CallOutBox> box;
    /** The box listened to; cleared as it is deleted (its safe pointer may already read null by then). */
    juce::Component* watchedBox = nullptr;
    juce::Rectangle<int> boxTarget;
    sigslot::scoped_connection nameConnection, modeConnection, supportedConnection;
    sigslot::scoped_connection changingConnection, changedConnection, colourConnection, chooseConnection,
        closeConnection, deviceConnection, selectorDeviceConnection, selectorEditedConnection,
        effectsDeviceConnection, effectsEditedConnection;
};
