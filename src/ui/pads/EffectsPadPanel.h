#pragma once
// The pad editor's page for an Effects pad: the trigger mode, the device channels the effects work on (or,
// while a device hosts the pads, three sync switches) and the six voice effects, each opening the effects
// popover on its plate with a click and switching the effect with a half-second hold.

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"
#include "pads/TaloPlexoKadraPads.h"
#include "ui/pads/EffectsPopover.h"
#include "ui/pads/TriggerModePanel.h"
#include "ui/toolkit/DrawnButtons.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/ToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>

class TaloPlexoSession;

/**
    Holds no state beyond its widgets: every control writes the edited pad (the default pad while none is
    edited) and shows the pad through its change signals while it is bound to it. Its owner connects
    OnDeviceChanged to the bank's `deviceUID` and OnPadBeingEditedChanged to `padBeingEdited`. Message thread.
*/
class EffectsPadPanel : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int cellSize = 68;
    static constexpr int effectButtonSize = 62;

    /** A 68 x 68 cell of the input row: a white frame around its tile, or a dashed outline while it has none;
        dimmed while off. */
    class InputCell : public plexo::Keyless<juce::Button>
    {
    public:
        InputCell();

        void paintOverChildren(juce::Graphics& g) override;
        void resized() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        std::unique_ptr<ChannelButton> icon;
    };

    /** One input channel: the channel's tile, or an empty cell. */
    class FxInputButton : public InputCell
    {
    public:
        explicit FxInputButton(TaloPlexoSession& session);

        void OnChannelTypeChanged(const int& type);

        /** The device channel shown (its mixer channel type, 0 to 3); -1 none. */
        Property<int> channelType { -1 };
        TaloPlexoSession& session;

    private:
        void ShowImage();

        sigslot::scoped_connection typeConnection, colourConnection, productConnection, nonTaloConnection;
    };

    /** One bit of the pad's `fxInputMask`, shown as a white frame. */
    class FxInputSyncButton : public InputCell
    {
    public:
        explicit FxInputSyncButton(int id);

        const int id;
    };

    EffectsPadPanel(TaloPlexoSession& session, TaloPlexoKadraPads& pads);
    ~EffectsPadPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    void OnDeviceChanged(const BaseSessionInfo::UID& uid);
    void OnPadBeingEditedChanged(const std::int32_t& index);
    /** Fills the input buttons from the left with the connected device channels in mixer order. */
    void RefreshChannels();
    /** The input and sync buttons' on states from the edited pad. */
    void RefreshSelection();

    plexo::ToggleButton& EffectButton(EffectsPopover::EffectType k) { return *effectButtons[static_cast<size_t>(k)]; }

    TaloPlexoSession& session;
    TaloPlexoKadraPads& pads;
    std::unique_ptr<TriggerModePanel> triggerModePanel;
    std::array<std::unique_ptr<FxInputButton>, 4> inputButtons;
    std::array<std::unique_ptr<FxInputSyncButton>, 3> syncButtons;
    /** In effect order: reverb, echo, voice disguise, pitch shift, robot, megaphone. */
    std::array<std::unique_ptr<plexo::ToggleButton>, EffectsPopover::numEffects> effectButtons;
    std::unique_ptr<EffectsPopover> effectsPopover;

private:
    KadraPad& EditedPad();

    sigslot::scoped_connection layoutConnection;
    std::array<sigslot::scoped_connection, 5> inputConnections;
    std::array<sigslot::scoped_connection, EffectsPopover::numEffects> effectConnections;
    std::array<sigslot::scoped_connection, EffectsPopover::numEffects> clickConnections, holdConnections;
};
