#pragma once
// The pad editor's page for a Mixer pad: the trigger mode, a strip of action tiles and the settings panel of the
// pad's action (censor sound, fade times, or a text that explains the action).

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"
#include "pads/TaloPlexoKadraPads.h"
#include "ui/pads/TriggerModePanel.h"
#include "ui/toolkit/DraggableSelector.h"
#include "ui/toolkit/DrawnButtons.h"
#include "ui/toolkit/ToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

/** One action tile: icon above the action's name, light while chosen. */
class ActionButton : public juce::Button
{
public:
    explicit ActionButton(int action);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    const int action;
    std::unique_ptr<juce::Drawable> offIcon;
    std::unique_ptr<juce::Drawable> onIcon;
    juce::String title;
};

/** A fade time in seconds, 0 to 3 in steps of 0.03: a knob without a knob, dragged up/down or sideways. The
    pointer hides while it is held and returns to where the press began. */
class FadeControl : public juce::Slider
{
public:
    explicit FadeControl(const juce::String& title);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    /** The stored seconds as the control can show them: limited to 0-3, NaN gives 0. */
    static double ShownValue(float seconds) noexcept;

    juce::String title;
    juce::Point<int> pressPosition;
};

/**
    Works on the pad named by `padBeingEdited`: a tile click writes the pad's `mixerAction`, and the tile and
    panel on show follow that property. The censor and fade panels bind themselves to the edited pad. The tile
    set follows `deviceUID` (trash talk only without a device). Message thread.
*/
class MixerPadPanel : public juce::Component
{
public:
    /** Beep tone or a custom sound: choose, play and clear the pad's censor sound. */
    class CensorPanel : public juce::Component, public juce::Button::Listener
    {
    public:
        CensorPanel(TaloPlexoKadraPads& pads, sigslot::signal<>& chooseFileRequested);
        ~CensorPanel() override;

        void resized() override;
        void buttonClicked(juce::Button* button) override;

        void OnPadBeingEditedChanged(const std::int32_t& index);
        void OnCensorCustomChanged(const bool& custom);

        /** The censor file that Clear may delete, by the pads' own rule (plexo::CensorFileToDelete): only
            one inside the pad's own censor folder (<Sounds>/<index + 1>/Censor); none for the default pad or
            a file anywhere else. */
        static juce::File DeletableCensorFile(TaloPlexoKadraPads& pads, int index, const juce::String& path);

        TaloPlexoKadraPads& pads;
        sigslot::signal<>& chooseFileRequested;
        juce::TextButton beepToneButton;
        juce::TextButton customButton;
        ColouredDrawableButton browseButton;
        ColouredDrawableButton playButton;
        juce::TextButton clearButton;

    private:
        void AskToClear();
        void ShowEnablement();

        sigslot::scoped_connection customConnection, pathConnection;
        sigslot::scoped_connection editedConnection;
    };

    /** Fade-out and fade-in times and whether the host is left out of the fade. */
    class FadeInOutPanel : public juce::Component, public juce::Slider::Listener
    {
    public:
        explicit FadeInOutPanel(TaloPlexoKadraPads& pads);
        ~FadeInOutPanel() override;

        void resized() override;
        void sliderValueChanged(juce::Slider* slider) override;

        void OnPadBeingEditedChanged(const std::int32_t& index);

        TaloPlexoKadraPads& pads;
        std::unique_ptr<juce::Drawable> fadeGraphic;
        FadeControl fadeOutControl;
        juce::Label fadeOutUnit;
        FadeControl fadeInControl;
        juce::Label fadeInUnit;
        plexo::ToggleButton excludeHostSwitch;
        juce::TextEditor excludeHostText;

    private:
        sigslot::scoped_connection fadeInConnection, fadeOutConnection, excludeHostConnection;
        sigslot::scoped_connection editedConnection, switchConnection;
    };

    /** Explains trash talk. */
    class TrashTalkPanel : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
    };

    /** Explains back channel, in the words for the pads' host (this application or a device). */
    class BackChannelPanel : public juce::Component
    {
    public:
        explicit BackChannelPanel(Property<BaseSessionInfo::UID>& deviceUID);
        void paint(juce::Graphics& g) override;

        Property<BaseSessionInfo::UID>& deviceUID;

    private:
        sigslot::scoped_connection deviceConnection;
    };

    /** Explains ducking. */
    class DuckingPanel : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
    };

    MixerPadPanel(TaloPlexoKadraPads& pads, sigslot::signal<>& chooseFileRequested);
    ~MixerPadPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void OnDeviceChanged(const BaseSessionInfo::UID& uid);
    void OnPadBeingEditedChanged(const std::int32_t& index);
    void OnMixerActionChanged(const KadraPad::MixerActionType& action);

    Property<bool> padEdited { false };
    TaloPlexoKadraPads& pads;
    std::unique_ptr<TriggerModePanel> triggerModePanel;
    std::unique_ptr<DraggableSelector> actionSelector;
    std::unique_ptr<CensorPanel> censorPanel;
    std::unique_ptr<TrashTalkPanel> trashTalkPanel;
    std::unique_ptr<BackChannelPanel> backChannelPanel;
    std::unique_ptr<FadeInOutPanel> fadePanel;
    std::unique_ptr<DuckingPanel> duckingPanel;
    /** Selector index -> the action of the tile there. */
    std::map<int, int> actionOfTile;
    bool rebuilding = false;

private:
    sigslot::scoped_connection actionConnection, selectedConnection;
    sigslot::scoped_connection deviceConnection, editedConnection;
};
