/*
 * Turns clicks on two text buttons into writes to a pad's trigger mode and colours the buttons
 * from that property. One connection follows which pad is being edited; the other is remade for
 * each newly edited pad and follows its mode. A click changes no colour itself: the change comes
 * back through OnTriggerModeChanged.
 */
#include "ui/pads/TriggerModePanel.h"

#include "ui/pads/ChoiceButtons.h"

#include <algorithm>

TriggerModePanel::TriggerModePanel(TaloPlexoKadraPads& p)
    : pads(p), momentaryButton(TRANS("MOMENTARY")), latchingButton(TRANS("LATCHING"))
{
    for (auto* b : { &momentaryButton, &latchingButton })
    {
        b->addListener(this);
        addAndMakeVisible(*b);
    }
    editedConnection = pads.padBeingEdited.Changed.connect(&TriggerModePanel::OnPadBeingEditedChanged, this);
    // Built while a pad is open: follow it at once. Otherwise show the default pad's mode until one opens.
    const int index = pads.padBeingEdited.Get();
    // OnPadBeingEditedChanged returns early for -1, so the other branch colours the buttons
    // directly and makes no connection.
    if (index != -1)
        OnPadBeingEditedChanged(index);
    else
        OnTriggerModeChanged(pads.GetPad(index).triggerMode.Get());
}

TriggerModePanel::~TriggerModePanel() = default;

void TriggerModePanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // A width of 227 gives two buttons of 100, at 0 and 127; the clamp keeps a panel narrower than
    // the gap from getting negative widths.
    const int half = std::max(0, (W - gap) / 2);
    const int width = std::min(W, half);
    momentaryButton.setBounds(0, 0, width, H);
    latchingButton.setBounds(W - width, 0, width, H);
}

void TriggerModePanel::buttonClicked(juce::Button* button)
{
    auto& pad = pads.GetPad(pads.padBeingEdited.Get());
    if (button == &momentaryButton)
        pad.triggerMode.Set(KadraPad::TriggerModeType::Momentary);
    else if (button == &latchingButton)
        pad.triggerMode.Set(KadraPad::TriggerModeType::Latching);
}

void TriggerModePanel::OnPadBeingEditedChanged(const std::int32_t& index)
{
    // Cut the old pad first, or with -1 its later mode changes would still recolour the buttons.
    triggerModeConnection.disconnect();
    if (index == -1)
        return;
    auto& pad = pads.GetPad(index);
    triggerModeConnection = pad.triggerMode.Changed.connect(&TriggerModePanel::OnTriggerModeChanged, this);
    OnTriggerModeChanged(pad.triggerMode.Get());
}

void TriggerModePanel::OnTriggerModeChanged(const KadraPad::TriggerModeType& mode)
{
    const bool momentary = mode == KadraPad::TriggerModeType::Momentary;
    const bool latching = mode == KadraPad::TriggerModeType::Latching;
    SetTextButtonColours(momentaryButton, juce::Colour(momentary ? litButtonColour : unlitButtonColour),
                         juce::Colour(momentary ? litTextColour : unlitTextColour));
    SetTextButtonColours(latchingButton, juce::Colour(latching ? litButtonColour : unlitButtonColour),
                         juce::Colour(latching ? litTextColour : unlitTextColour));
}
