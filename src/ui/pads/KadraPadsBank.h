#pragma once
// One bank of eight pads with its paging strip, or the synchronisation text while the pads are busy.

#include "pads/TaloPlexoKadraPads.h"
#include "ui/pads/KadraPadButton.h"
#include "ui/pads/KadraPadPopover.h"
#include "ui/toolkit/DrawnButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class TaloPlexoSession;

/**
    Shows the pads of bank `bankIndex` as buttons, rebuilt whenever the bank, the range or the lock changes and
    never on a pad's own changes. Paging skips empty banks (the first empty bank after a used one stays
    reachable) and wraps. A click on a pad decides whether it opens the pad editor (`padBeingEdited`), which
    the bank owns.
    Message thread.
*/
class KadraPadsBank : public juce::Component, public juce::Button::Listener
{
public:
    KadraPadsBank(TaloPlexoSession& session, TaloPlexoKadraPads& pads, SoundPadAssigner& assigner,
                  juce::AudioFormatManager& formatManager);
    ~KadraPadsBank() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    void RefreshBank();
    void OnStateChanged(const KadraPads::StateType& state);
    void OnPadBeingEditedChanged(const std::int32_t& index);
    /** Says why an import could not complete (one box at a time: a failure while one is open adds none). */
    void OnImportFailed(SoundPadAssigner::ErrorType why, const juce::String& fileName);
    /** The message of that box: the reason, then the file's name on a line of its own. */
    static juce::String ImportFailureText(SoundPadAssigner::ErrorType why, const juce::String& fileName);

    Property<juce::Colour> background { juce::Colour(0x00000000u) };
    Property<bool> dimmed { false };
    TaloPlexoKadraPads& pads;
    SoundPadAssigner& assigner;
    juce::AudioFormatManager& formatManager;
    ColouredDrawableButton previousButton { "previousButton", juce::Colour(0xff3f4245u) };
    ColouredDrawableButton nextButton { "nextButton", juce::Colour(0xff3f4245u) };
    juce::Label bankLabel, syncLabel;
    double syncProgressValue = -1.0;
    juce::ProgressBar syncProgress { syncProgressValue };
    std::vector<std::unique_ptr<KadraPadButton>> buttons;
    /** The pad editor; never a child of the bank (it opens in a call-out box of its own). */
    std::unique_ptr<KadraPadPopover> popover;

private:
    /** The bank that paging in direction (-1 or +1) shows next; the current bank when none qualifies. */
    std::int32_t PageFrom(int direction);
    bool BankInUse(int bank);

    bool importBoxOpen = false;
    sigslot::scoped_connection stateConnection, deviceConnection, editModeConnection, bankConnection,
        rangeConnection, editedConnection, lockedConnection, backgroundConnection, importFailedConnection;
};
