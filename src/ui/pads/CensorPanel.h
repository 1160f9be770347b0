#pragma once
// The censor panel of the pad editor's Mixer page.

#include "ui/pads/MixerPadPanel.h"
#include "ui/toolkit/KeyboardFocus.h"

#include "core/Signals.h"
#include "ui/toolkit/DrawnButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** Beep tone or a custom sound: choose, play and clear the pad's censor sound. */
class MixerPadPanel::CensorPanel : public juce::Component, public juce::Button::Listener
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
    plexo::Keyless<juce::TextButton> beepToneButton;
    plexo::Keyless<juce::TextButton> customButton;
    ColouredDrawableButton browseButton;
    ColouredDrawableButton playButton;
    plexo::Keyless<juce::TextButton> clearButton;

private:
    void AskToClear();
    void ShowEnablement();

    sigslot::scoped_connection customConnection, pathConnection;
    sigslot::scoped_connection editedConnection;
};
