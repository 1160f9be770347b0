#pragma once
// The pad editor's page for a Mixer pad: the trigger mode, a strip of action tiles and the settings panel of the
// pad's action (censor sound, fade times, or a text that explains the action). The tiles (ActionButton) and
// the censor and fade panels have files of their own; the panels that only explain their action follow below.

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"
#include "pads/TaloPlexoKadraPads.h"
#include "ui/pads/TriggerModePanel.h"
#include "ui/toolkit/DraggableSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

/**
    Works on the pad named by `padBeingEdited`: a tile click writes the pad's `mixerAction`, and the tile and
    panel on show follow that property. The censor and fade panels bind themselves to the edited pad. The tile
    set follows `deviceUID` (trash talk only without a device). Message thread.
*/
class MixerPadPanel : public juce::Component
{
public:
    /** Beep tone or a custom sound (CensorPanel.h). */
    class CensorPanel;
    /** Fade times and whether the host is left out (FadeInOutPanel.h). */
    class FadeInOutPanel;
    /** The panels that only explain their action, below. */
    class TrashTalkPanel;
    class BackChannelPanel;
    class DuckingPanel;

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

/** Explains trash talk. */
class MixerPadPanel::TrashTalkPanel : public juce::Component
{
public:
    void paint(juce::Graphics& g) override;
};

/** Explains back channel, in the words for the pads' host (this application or a device). */
class MixerPadPanel::BackChannelPanel : public juce::Component
{
public:
    explicit BackChannelPanel(Property<BaseSessionInfo::UID>& deviceUID);
    void paint(juce::Graphics& g) override;

    Property<BaseSessionInfo::UID>& deviceUID;

private:
    sigslot::scoped_connection deviceConnection;
};

/** Explains ducking. */
class MixerPadPanel::DuckingPanel : public juce::Component
{
public:
    void paint(juce::Graphics& g) override;
};
