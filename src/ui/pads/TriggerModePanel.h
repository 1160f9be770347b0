#pragma once
// The MOMENTARY / LATCHING switch of the effects, mixer-action and MIDI pad pages: two text buttons that set
// the edited pad's `triggerMode` and light the one it holds.

#include "core/Signals.h"
#include "pads/TaloPlexoKadraPads.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/**
    Follows the pad named by `padBeingEdited` (the default pad for an index at or above the pad count; for -1
    it keeps what it showed). A click writes the edited pad's `triggerMode` (the default pad's while none is
    edited); the buttons' look follows the property. Message thread.
*/
class TriggerModePanel : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr juce::uint32 litButtonColour = 0xffd9d9d9u;
    static constexpr juce::uint32 litTextColour = 0xff000000u;
    /** 0xff808080 darkened by 0.2. */
    static constexpr juce::uint32 unlitButtonColour = 0xff6a6a6au;
    static constexpr juce::uint32 unlitTextColour = 0x80ffffffu;
    /** The space between the two buttons (one more for an odd width). */
    static constexpr int gap = 27;

    explicit TriggerModePanel(TaloPlexoKadraPads& pads);
    ~TriggerModePanel() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    void OnPadBeingEditedChanged(const std::int32_t& index);
    void OnTriggerModeChanged(const KadraPad::TriggerModeType& mode);

    TaloPlexoKadraPads& pads;
    plexo::Keyless<juce::TextButton> momentaryButton;
    plexo::Keyless<juce::TextButton> latchingButton;

private:
    sigslot::scoped_connection triggerModeConnection, editedConnection;
};
