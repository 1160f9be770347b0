/*
 * Edits the fade times and the host exclusion of the pad being edited, and keeps the controls in
 * step with that pad. User input goes straight into the pad's properties; the properties' change
 * signals come back and set the controls silently, so no loop arises. Each change of the edited
 * pad drops the three connections to the old pad, makes new ones and fills the controls once by
 * hand. The slider class used for both times and the label styling are defined here as well.
 */
#include "ui/pads/FadeInOutPanel.h"

#include "ui/pads/MixerPadLook.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/PointerDrag.h"

#include <algorithm>
#include <cmath>

namespace mixer_pad_page {

/** Eight bars shrinking towards the middle and growing again. */
const char* const fadeGraphicSvg = PLEXO_MIXER_SVG(84, 25)
    "<rect x='0' y='0' width='6' height='25' rx='2' fill='#45CCEA'/>"
    "<rect x='11' y='3' width='6' height='19' rx='2' fill='#45CCEA'/>"
    "<rect x='22' y='6' width='6' height='13' rx='2' fill='#45CCEA'/>"
    "<rect x='33' y='9' width='6' height='7' rx='2' fill='#45CCEA'/>"
    "<rect x='45' y='9' width='6' height='7' rx='2' fill='#45CCEA'/>"
    "<rect x='56' y='6' width='6' height='13' rx='2' fill='#45CCEA'/>"
    "<rect x='67' y='3' width='6' height='19' rx='2' fill='#45CCEA'/>"
    "<rect x='78' y='0' width='6' height='25' rx='2' fill='#45CCEA'/></svg>";

void StyleUnitLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(GetFont(0, 14.0f));
    label.setJustificationType(juce::Justification::centred);
}

} // namespace mixer_pad_page

namespace xp = mixer_pad_page;

// FadeControl -----------------------------------------------------------------------------------------------------

FadeControl::FadeControl(const juce::String& theTitle)
    : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), title(theTitle)
{
    // A step of 0.03 gives 101 positions. The user can reach 0.99 or 1.02 but not exactly 1.0;
    // paint() rounds to one decimal, so both read "1.0".
    setRange(0.0, 3.0, 0.03);
    setValue(0.0, juce::dontSendNotification);
}

double FadeControl::ShownValue(float seconds) noexcept
{
    if (std::isnan(seconds))
        return 0.0;
    return std::clamp(static_cast<double>(seconds), 0.0, 3.0);
}

void FadeControl::mouseDown(const juce::MouseEvent& e)
{
    juce::Slider::mouseDown(e);
    // The position is kept until mouseUp(), which needs it to put the pointer back, so the two
    // calls have to stay paired.
    pressPosition = plexo::HidePointerForDrag(*this);
}

void FadeControl::mouseUp(const juce::MouseEvent& e)
{
    juce::Slider::mouseUp(e);
    // The base class ends its drag first, so the pointer's jump back comes after the value is
    // settled.
    plexo::ReturnPointerAfterDrag(*this, pressPosition);
}

void FadeControl::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.setColour(juce::Colour(0xff828282u));
    // The half-pixel inset puts the one-pixel outline on whole pixels; the lower limit of 0 keeps
    // a tiny control from getting a negative size.
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(float(W) - 1.0f, 0.0f), std::max(float(H) - 1.0f, 0.0f), 4.0f,
                           1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(GetFont(0, 14.0f));
    g.drawText(title, 0, 0, W, std::min(H, 20), juce::Justification::centred, true);
    g.setFont(GetFont(0, 25.0f));
    // The number gets what is left below the 20-pixel title, at most 26: a height of 55 gives y 20
    // to 46, a height of 30 leaves it 10.
    g.drawText(juce::String::formatted("%.1f", getValue()), 0, std::min(H, 20), W, std::clamp(H - 20, 0, 26),
               juce::Justification::centred, true);
}

// FadeInOutPanel --------------------------------------------------------------------------------------------------

MixerPadPanel::FadeInOutPanel::FadeInOutPanel(TaloPlexoKadraPads& thePads)
    : pads(thePads), fadeGraphic(xp::MakeDrawable(xp::fadeGraphicSvg)), fadeOutControl(TRANS("FADE_OUT")),
      fadeInControl(TRANS("FADE_IN")), excludeHostSwitch(0xffffffffu, 0xff202020u, nullptr)
{
    xp::StyleUnitLabel(fadeOutUnit, TRANS("SECONDS"));
    xp::StyleUnitLabel(fadeInUnit, TRANS("SECONDS"));
    excludeHostSwitch.mode = 1;
    excludeHostText.setText(TRANS("EXCLUDE_HOST"), false);
    excludeHostText.setReadOnly(true);
    // The editor serves as a caption, so clicks pass through it.
    excludeHostText.setInterceptsMouseClicks(false, false);
    excludeHostText.setFont(GetFont(0, 14.0f));
    // setFont() affects text inserted later; the caption is already in place and needs this call
    // to change.
    excludeHostText.applyFontToAllText(GetFont(0, 14.0f), true);
    excludeHostText.setJustification(juce::Justification::centredLeft);
    excludeHostText.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    excludeHostText.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    excludeHostText.setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xff000000u));

    addAndMakeVisible(fadeOutControl);
    addAndMakeVisible(fadeOutUnit);
    addAndMakeVisible(*fadeGraphic);
    addAndMakeVisible(fadeInControl);
    addAndMakeVisible(fadeInUnit);
    addAndMakeVisible(excludeHostSwitch);
    addAndMakeVisible(excludeHostText);
    fadeOutControl.addListener(this);
    fadeInControl.addListener(this);
    // The click flips the pad's flag and not the switch, which follows through showExclude. The
    // pad is looked up at click time, so this one connection serves whichever pad is edited.
    switchConnection = excludeHostSwitch.clicked.connect([this] {
        auto& pad = pads.GetPad(pads.padBeingEdited.Get());
        pad.fadeExcludeHost.Set(!pad.fadeExcludeHost.Get());
    });
    editedConnection = pads.padBeingEdited.Changed.connect(&FadeInOutPanel::OnPadBeingEditedChanged, this);
}

MixerPadPanel::FadeInOutPanel::~FadeInOutPanel()
{
    fadeOutControl.removeListener(this);
    fadeInControl.removeListener(this);
}

void MixerPadPanel::FadeInOutPanel::OnPadBeingEditedChanged(const std::int32_t& index)
{
    // The old pad is let go before the -1 check, so with no pad edited the controls keep their
    // last values and nothing moves them.
    fadeInConnection.disconnect();
    fadeOutConnection.disconnect();
    excludeHostConnection.disconnect();
    if (index == -1)
        return;
    auto& pad = pads.GetPad(index);
    // The controls show the pad without writing back: the control's steps would otherwise round a stored
    // 1.0 to 0.99. Only the user's turns write the pad.
    const auto showIn = [this](const float& s) {
        fadeInControl.setValue(FadeControl::ShownValue(s), juce::dontSendNotification);
        fadeInControl.repaint();
    };
    const auto showOut = [this](const float& s) {
        fadeOutControl.setValue(FadeControl::ShownValue(s), juce::dontSendNotification);
        fadeOutControl.repaint();
    };
    const auto showExclude = [this](const bool& on) {
        excludeHostSwitch.setToggleState(on, juce::dontSendNotification);
    };
    fadeInConnection = pad.fadeInSeconds.Changed.connect(showIn);
    fadeOutConnection = pad.fadeOutSeconds.Changed.connect(showOut);
    excludeHostConnection = pad.fadeExcludeHost.Changed.connect(showExclude);
    // The same lambdas serve the signals and this first fill, since connecting alone reports no
    // current value.
    showIn(pad.fadeInSeconds.Get());
    showOut(pad.fadeOutSeconds.Get());
    showExclude(pad.fadeExcludeHost.Get());
}

void MixerPadPanel::FadeInOutPanel::sliderValueChanged(juce::Slider* slider)
{
    auto& pad = pads.GetPad(pads.padBeingEdited.Get());
    if (slider == &fadeInControl)
        pad.fadeInSeconds.Set(static_cast<float>(fadeInControl.getValue()));
    else if (slider == &fadeOutControl)
        pad.fadeOutSeconds.Set(static_cast<float>(fadeOutControl.getValue()));
}

void MixerPadPanel::FadeInOutPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // Narrows a width to the space right of x: in a panel 250 wide, the fade-in control at 186
    // gets 64 instead of 95.
    const auto clampWidth = [W](int x, int w) { return std::clamp(w, 0, std::max(W - x, 0)); };
    const int t = std::min(H, 15);
    const int h = std::clamp(H - t, 0, 55);
    fadeOutControl.setBounds(0, t, clampWidth(0, 95), h);
    // A Drawable is placed by a transform here, not by setBounds. The picture is centred in the 91
    // pixels between the two controls: x is 95 + 3 = 98, and at full height y is 15 + 15 = 30.
    fadeGraphic->setTransformToFit(juce::Rectangle<int>(95 + (91 - 84) / 2, t + (h - 24) / 2, 84, 24).toFloat(),
                                   juce::RectanglePlacement::centred);
    fadeInControl.setBounds(186, t, clampWidth(186, 95), h);
    excludeHostSwitch.setBounds(300, t + (h - 40) / 2, clampWidth(300, 40), 40);
    // The caption reaches 10 pixels beyond the controls above and below, which keeps its middle
    // level with theirs.
    excludeHostText.setBounds(340, t - 10, clampWidth(340, W - 340), h + 20);
    fadeOutUnit.setBounds(0, t + h, clampWidth(0, 95), std::max(H - t - h, 0));
    fadeInUnit.setBounds(186, t + h, clampWidth(186, 95), std::max(H - t - h, 0));
}
