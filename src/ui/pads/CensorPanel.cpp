/*
 * Lets the user pick between the beep tone and a custom censor sound for the pad being edited, and
 * browse for, play or clear that sound. Clicks only write to the pad's properties or raise a
 * request; the look of the buttons follows from the properties' change signals, so changes made
 * elsewhere show up in the same way. Whenever another pad is edited, the panel drops its
 * connections to the old pad, connects to the new one and shows its current values. Clearing waits
 * for the user's answer, so it runs later than the click and may outlive the panel.
 */
#include "ui/pads/CensorPanel.h"

#include "pads/PadFiles.h"
#include "ui/pads/ChoiceButtons.h"
#include "ui/pads/MixerPadLook.h"
#include "ui/pads/PadPictures.h"
#include "ui/toolkit/AlertOver.h"

#include <algorithm>

namespace mixer_pad_page {

/** A play triangle with a white, light grey, white vertical gradient. */
const char* const playSvg = PLEXO_MIXER_SVG(17, 18)
    "<defs><linearGradient id='g' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#FFFFFF'/>"
    "<stop offset='0.5' stop-color='#E3E3E3'/><stop offset='1' stop-color='#FFFFFF'/></linearGradient></defs>"
    "<path d='M1 1.5v15a1 1 0 0 0 1.5.9l13.5-7.5a1 1 0 0 0 0-1.8L2.5.6A1 1 0 0 0 1 1.5z' fill='url(#g)'/></svg>";

// Both state colours are the same, so the fill does not depend on the toggle state.
void StyleIconButton(ColouredDrawableButton& button, std::unique_ptr<juce::Drawable> icon)
{
    button.setOpaque(true);
    button.setImages(icon.get());
    button.edgeIndentFactor = 0.07f;
    button.offColour = juce::Colour(darkFill);
    button.onColour = juce::Colour(darkFill);
    button.backgroundColour = juce::Colour(background);
    button.shape = 0;
}

} // namespace mixer_pad_page

namespace xp = mixer_pad_page;

// CensorPanel -----------------------------------------------------------------------------------------------------

MixerPadPanel::CensorPanel::CensorPanel(TaloPlexoKadraPads& thePads, sigslot::signal<>& chooseRequest)
    : pads(thePads), chooseFileRequested(chooseRequest), beepToneButton(TRANS("BEEP_TONE")),
      customButton(TRANS("CUSTOM")), browseButton("browseButton", juce::Colours::transparentBlack),
      playButton("playButton", juce::Colours::transparentBlack), clearButton(TRANS("CLEAR"))
{
    xp::StyleIconButton(browseButton, pad_pictures::Make(pad_pictures::Picture::ChooseFile, juce::Colours::white));
    xp::StyleIconButton(playButton, xp::MakeDrawable(xp::playSvg));
    clearButton.setColour(juce::TextButton::buttonColourId, juce::Colour(xp::darkFill));
    clearButton.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    // The casts give the list one element type; the buttons are of different classes, and a braced
    // list in a range-for needs a common one.
    for (juce::Button* b : { static_cast<juce::Button*>(&beepToneButton), static_cast<juce::Button*>(&customButton),
                             static_cast<juce::Button*>(&browseButton), static_cast<juce::Button*>(&playButton),
                             static_cast<juce::Button*>(&clearButton) })
    {
        addAndMakeVisible(*b);
        b->addListener(this);
    }
    editedConnection = pads.padBeingEdited.Changed.connect(&CensorPanel::OnPadBeingEditedChanged, this);
    // Gives the two choice buttons their colours before the first change of edited pad arrives.
    OnCensorCustomChanged(false);
}

MixerPadPanel::CensorPanel::~CensorPanel()
{
    // The buttons hold this panel as a plain listener pointer, so it is taken off while they and
    // the panel are still whole.
    for (juce::Button* b : { static_cast<juce::Button*>(&beepToneButton), static_cast<juce::Button*>(&customButton),
                             static_cast<juce::Button*>(&browseButton), static_cast<juce::Button*>(&playButton),
                             static_cast<juce::Button*>(&clearButton) })
        b->removeListener(this);
}

void MixerPadPanel::CensorPanel::OnPadBeingEditedChanged(const std::int32_t& index)
{
    // The old pad's connections go first, even when no pad follows; otherwise a change to the pad
    // edited before would still restyle these buttons. With index -1 the buttons keep their last
    // look.
    customConnection.disconnect();
    pathConnection.disconnect();
    if (index == -1)
        return;
    auto& pad = pads.GetPad(index);
    customConnection = pad.censorCustom.Changed.connect(&CensorPanel::OnCensorCustomChanged, this);
    // A new path cannot alter which choice is lit, only which buttons can be used, so this skips
    // the recolouring.
    pathConnection = pad.censorPath.Changed.connect([this](const juce::String&) { ShowEnablement(); });
    // The connections report later changes only, so the current value is shown by hand.
    OnCensorCustomChanged(pad.censorCustom.Get());
}

void MixerPadPanel::CensorPanel::OnCensorCustomChanged(const bool& custom)
{
    if (custom)
        ShowChosenButton(customButton, beepToneButton);
    else
        ShowChosenButton(beepToneButton, customButton);
    ShowEnablement();
}

// With the beep tone chosen, browse, play and clear are all disabled, even if a path is still
// stored. With custom chosen, browse is enabled at once, and play and clear only when there is a
// path.
void MixerPadPanel::CensorPanel::ShowEnablement()
{
    auto& pad = pads.GetPad(pads.padBeingEdited.Get());
    const bool custom = pad.censorCustom.Get();
    const bool hasFile = custom && pad.censorPath.Get().isNotEmpty();
    browseButton.setEnabled(custom);
    playButton.setEnabled(hasFile);
    clearButton.setEnabled(hasFile);
}

// Nothing is recoloured here: setting censorCustom comes back through OnCensorCustomChanged. Play
// flips the pad's active state, so a second click switches off what the first switched on.
void MixerPadPanel::CensorPanel::buttonClicked(juce::Button* button)
{
    auto& pad = pads.GetPad(pads.padBeingEdited.Get());
    if (button == &beepToneButton)
        pad.censorCustom.Set(false);
    else if (button == &customButton)
        pad.censorCustom.Set(true);
    else if (button == &browseButton)
        chooseFileRequested();
    else if (button == &playButton)
        pad.active.Set(!pad.active.Get());
    else if (button == &clearButton)
        AskToClear();
}

juce::File MixerPadPanel::CensorPanel::DeletableCensorFile(TaloPlexoKadraPads& pads, int index,
                                                           const juce::String& path)
{
    return plexo::CensorFileToDelete(pads.GetSoundsFolder(), index, pads.range.Get().padCount, path);
}

void MixerPadPanel::CensorPanel::AskToClear()
{
    // The index is fixed when the question is asked, so the answer applies to the pad named in the
    // title even if another pad is being edited by then.
    const int index = pads.padBeingEdited.Get();
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::NoIcon)
                       .withTitle(TRANS("CLEAR") + " " + pads.GetPad(index).name.Get())
                       .withMessage({})
                       .withButton(TRANS("CANCEL"))
                       .withButton(TRANS("CLEAR"));
    // The callback may run after the panel is gone, hence the SafePointer, tested before any
    // member is touched. Any result but 1 leaves the pad as it was.
    plexo::ShowAlertOver(*this, options, [self = juce::Component::SafePointer<CensorPanel>(this), index](int result) {
        if (self == nullptr || result != 1)
            return;
        auto& pad = self->pads.GetPad(index);
        // This is a copy, read before the property is emptied, because the deletion below still
        // needs the old path. It is read at answer time, so it is the path the pad has then.
        const auto path = pad.censorPath.Get();
        pad.censorPath.Set({});
        plexo::DeleteCensorFile(self->pads.GetSoundsFolder(), index, self->pads.range.Get().padCount, path);
    });
}

void MixerPadPanel::CensorPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The text buttons are up to 132 wide, and the other three are placed from their right edge.
    // The full row needs 132 + 184 + 83 = 399 pixels.
    const int B = std::min(W, 132);
    // Cuts a button off at the panel's right edge. At W = 300 the play button starts at 226 and
    // gets 74 of its 85 pixels, and the clear button at 316 gets 0. The inner max keeps the upper
    // limit from going below 0, which std::clamp does not allow.
    const auto clampWidth = [W](int x, int w) { return std::clamp(w, 0, std::max(W - x, 0)); };
    beepToneButton.setBounds(0, std::min(H, 15), B, 30);
    customButton.setBounds(0, H - 30, B, 30);
    browseButton.setBounds(B + 5, H - 31, clampWidth(B + 5, 85), 32);
    playButton.setBounds(B + 94, H - 31, clampWidth(B + 94, 85), 32);
    clearButton.setBounds(B + 184, H - 30, clampWidth(B + 184, 83), 30);
}
