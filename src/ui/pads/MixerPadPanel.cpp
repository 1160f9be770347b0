#include "ui/pads/MixerPadPanel.h"

#include "pads/PadFiles.h"
#include "ui/pads/KadraPadButton.h"
#include "ui/pads/PadPictures.h"
#include "ui/pads/ChoiceButtons.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/PointerDrag.h"

#include <algorithm>
#include <cmath>

namespace mixer_pad_page {

using Action = KadraPad::MixerActionType;

constexpr juce::uint32 background = 0xff171717u;
constexpr juce::uint32 darkFill = 0xff2d2d2du;
constexpr int tileWidth = 133;
constexpr int actionCount = 5;

#define PLEXO_MIXER_SVG(w, h) \
    "<svg xmlns='http://www.w3.org/2000/svg' width='" #w "' height='" #h "' viewBox='0 0 " #w " " #h "'>"

// The tiles' pictures. LIPS, BUBBLE, BIN, SIGNS, MAIN and MARK stand for colours filled in per state.

const char* const censorSvg = PLEXO_MIXER_SVG(61, 43)
    // lips
    "<path d='M1 27c4-6 8-9 11-9 2 0 3 1 4 2 1-1 2-2 4-2 3 0 7 3 11 9-4 5-9 8-15 8S5 32 1 27z' fill='LIPS'/>"
    "<path d='M3 27h26' stroke='SIGNS' stroke-width='1.5'/>"
    // speech bubble with censored swearing
    "<path d='M30 2h27a4 4 0 0 1 4 4v16a4 4 0 0 1-4 4H41l-6 6v-6h-5a4 4 0 0 1-4-4V6a4 4 0 0 1 4-4z' fill='BUBBLE'/>"
    "<path d='M33 9v10M36 9v10M31.5 12h6M31.5 16h6' stroke='SIGNS' stroke-width='1.6'/>"
    "<circle cx='44' cy='14' r='4' fill='none' stroke='SIGNS' stroke-width='1.6'/>"
    "<path d='M46 14v2.5' stroke='SIGNS' stroke-width='1.6'/>"
    "<path d='M53 8v8' stroke='SIGNS' stroke-width='2.2' stroke-linecap='round'/>"
    "<circle cx='53' cy='20' r='1.3' fill='SIGNS'/></svg>";

const char* const trashTalkSvg = PLEXO_MIXER_SVG(63, 39)
    // bin
    "<path d='M2 12h22' stroke='BIN' stroke-width='2.5' stroke-linecap='round'/>"
    "<path d='M9 12V9h8v3' fill='none' stroke='BIN' stroke-width='2'/>"
    "<path d='M4 15h18l-2 23H6z' fill='BIN'/>"
    "<path d='M10 19v15M16 19v15' stroke='SIGNS' stroke-width='1.6'/>"
    // speech bubble with an exclamation mark
    "<path d='M33 1h26a4 4 0 0 1 4 4v17a4 4 0 0 1-4 4H44l-7 6v-6h-4a4 4 0 0 1-4-4V5a4 4 0 0 1 4-4z' fill='BUBBLE'/>"
    "<path d='M46 6v10' stroke='SIGNS' stroke-width='3' stroke-linecap='round'/>"
    "<circle cx='46' cy='21' r='1.8' fill='SIGNS'/></svg>";

const char* const backChannelSvg = PLEXO_MIXER_SVG(60, 40)
    // a headset with its microphone
    "<path d='M6 24v-6a16 16 0 0 1 32 0v6' fill='none' stroke='MAIN' stroke-width='3'/>"
    "<rect x='2' y='21' width='9' height='14' rx='3' fill='MAIN'/>"
    "<rect x='33' y='21' width='9' height='14' rx='3' fill='MAIN'/>"
    "<path d='M37 35c0 3-4 4-12 4' fill='none' stroke='MAIN' stroke-width='2'/>"
    "<circle cx='23' cy='39' r='1' fill='MAIN'/>"
    // a small private bubble
    "<path d='M47 2h10a3 3 0 0 1 3 3v7a3 3 0 0 1-3 3h-5l-4 4v-4h-1a3 3 0 0 1-3-3V5a3 3 0 0 1 3-3z' fill='MARK'/>"
    "</svg>";

const char* const fadeSvg = PLEXO_MIXER_SVG(60, 30)
    "<rect x='0' y='0' width='5' height='30' rx='1.5' fill='MAIN'/>"
    "<rect x='8' y='5' width='5' height='20' rx='1.5' fill='MAIN'/>"
    "<rect x='16' y='9' width='5' height='12' rx='1.5' fill='MAIN'/>"
    "<rect x='24' y='12' width='5' height='6' rx='1.5' fill='MARK'/>"
    "<rect x='31' y='12' width='5' height='6' rx='1.5' fill='MARK'/>"
    "<rect x='39' y='9' width='5' height='12' rx='1.5' fill='MAIN'/>"
    "<rect x='47' y='5' width='5' height='20' rx='1.5' fill='MAIN'/>"
    "<rect x='55' y='0' width='5' height='30' rx='1.5' fill='MAIN'/></svg>";

const char* const duckingSvg = PLEXO_MIXER_SVG(56, 38)
    // the host's level stays up, the others go down
    "<rect x='0' y='2' width='9' height='36' rx='2' fill='MAIN'/>"
    "<rect x='15' y='24' width='9' height='14' rx='2' fill='MAIN'/>"
    "<rect x='29' y='27' width='9' height='11' rx='2' fill='MAIN'/>"
    "<rect x='43' y='25' width='9' height='13' rx='2' fill='MAIN'/>"
    "<path d='M33 2v13' stroke='MARK' stroke-width='3' stroke-linecap='round'/>"
    "<path d='M27 11l6 7 6-7' fill='none' stroke='MARK' stroke-width='3' stroke-linecap='round' "
    "stroke-linejoin='round'/></svg>";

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

/** A play triangle with a white, light grey, white vertical gradient. */
const char* const playSvg = PLEXO_MIXER_SVG(17, 18)
    "<defs><linearGradient id='g' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#FFFFFF'/>"
    "<stop offset='0.5' stop-color='#E3E3E3'/><stop offset='1' stop-color='#FFFFFF'/></linearGradient></defs>"
    "<path d='M1 1.5v15a1 1 0 0 0 1.5.9l13.5-7.5a1 1 0 0 0 0-1.8L2.5.6A1 1 0 0 0 1 1.5z' fill='url(#g)'/></svg>";

#undef PLEXO_MIXER_SVG

std::unique_ptr<juce::Drawable> MakeDrawable(juce::String svg)
{
    std::unique_ptr<juce::Drawable> drawable;
    if (auto xml = juce::parseXML(svg))
        drawable = juce::Drawable::createFromSVG(*xml);
    if (drawable == nullptr)
        drawable = std::make_unique<juce::DrawableComposite>();
    return drawable;
}

struct TilePicture
{
    const char* svg;
    /** Colour names and their values: off tile, on tile. */
    const char* names[3];
    const char* off[3];
    const char* on[3];
};

const TilePicture* PictureOf(int action)
{
    static const TilePicture pictures[] = {
        { censorSvg, { "LIPS", "BUBBLE", "SIGNS" }, { "#FFFFFF", "#FFFFFF", "#353535" },
          { "#930000", "#BB4F00", "#FFFFFF" } },
        { trashTalkSvg, { "BIN", "BUBBLE", "SIGNS" }, { "#FFFFFF", "#FFFFFF", "#353535" },
          { "#696969", "#F8C032", "#FFFFFF" } },
        { backChannelSvg, { "MAIN", "MARK", "" }, { "#FFFFFF", "#FFFFFF", "" }, { "#555555", "#45CCEA", "" } },
        { fadeSvg, { "MAIN", "MARK", "" }, { "#FFFFFF", "#FFFFFF", "" }, { "#555555", "#45CCEA", "" } },
        { duckingSvg, { "MAIN", "MARK", "" }, { "#FFFFFF", "#FFFFFF", "" }, { "#555555", "#F8C032", "" } },
    };
    return action >= 0 && action < actionCount ? &pictures[action] : nullptr;
}

std::unique_ptr<juce::Drawable> MakeTileIcon(int action, bool on)
{
    const auto* picture = PictureOf(action);
    if (picture == nullptr)
        return nullptr;
    juce::String svg(picture->svg);
    for (int i = 0; i < 3; ++i)
        if (*picture->names[i] != 0)
            svg = svg.replace(picture->names[i], on ? picture->on[i] : picture->off[i]);
    return MakeDrawable(svg);
}

const char* TitleKey(int action)
{
    static const char* const keys[] = { "CENSOR", "TRASH_TALK", "BACK_CHANNEL", "FADE_IN_OUT", "DUCKING" };
    return action >= 0 && action < actionCount ? keys[action] : "";
}

/** The settings text of a panel: white, height 14, at most three lines, centred between side margins. */
void PaintExplanation(juce::Graphics& g, const juce::Component& c, int margin, const juce::String& text)
{
    const int W = c.getWidth(), H = c.getHeight();
    g.setColour(juce::Colours::white);
    g.setFont(GetFont(0, 14.0f));
    g.drawFittedText(text, margin, 0, std::max(W - 2 * margin, 0), H, juce::Justification::centred, 3, 1.0f);
}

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

void StyleUnitLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(GetFont(0, 14.0f));
    label.setJustificationType(juce::Justification::centred);
}

} // namespace mixer_pad_page

namespace xp = mixer_pad_page;

// ActionButton ----------------------------------------------------------------------------------------------------

ActionButton::ActionButton(int theAction)
    : juce::Button({}), action(theAction), offIcon(xp::MakeTileIcon(theAction, false)),
      onIcon(xp::MakeTileIcon(theAction, true)), title(TRANS(xp::TitleKey(theAction)))
{
}

void ActionButton::paintButton(juce::Graphics& g, bool, bool)
{
    const int W = getWidth(), H = getHeight();
    const bool on = getToggleState();
    g.setGradientFill(juce::ColourGradient(juce::Colour(on ? 0xffddddddu : 0xff2d2d2du), 0.0f, 0.0f,
                                           juce::Colour(on ? 0xffffffffu : 0xff424242u), 0.0f, float(H), false));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);

    g.setColour(juce::Colour(on ? 0xff555555u : 0xffffffffu));
    g.setFont(GetFont(0, 14.0f));
    g.drawText(title, 0, H - std::min(H, 29), W, std::min(H, 29), juce::Justification::centred, true);

    if (auto* icon = on ? onIcon.get() : offIcon.get())
        icon->drawWithin(g, juce::Rectangle<int>(0, 5, W, std::max(H - 29 - 5, 0)).toFloat(),
                         juce::RectanglePlacement::centred, 1.0f);
}

// FadeControl -----------------------------------------------------------------------------------------------------

FadeControl::FadeControl(const juce::String& theTitle)
    : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), title(theTitle)
{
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
    pressPosition = plexo::HidePointerForDrag(*this);
}

void FadeControl::mouseUp(const juce::MouseEvent& e)
{
    juce::Slider::mouseUp(e);
    plexo::ReturnPointerAfterDrag(*this, pressPosition);
}

void FadeControl::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.setColour(juce::Colour(0xff828282u));
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(float(W) - 1.0f, 0.0f), std::max(float(H) - 1.0f, 0.0f), 4.0f,
                           1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(GetFont(0, 14.0f));
    g.drawText(title, 0, 0, W, std::min(H, 20), juce::Justification::centred, true);
    g.setFont(GetFont(0, 25.0f));
    g.drawText(juce::String::formatted("%.1f", getValue()), 0, std::min(H, 20), W, std::clamp(H - 20, 0, 26),
               juce::Justification::centred, true);
}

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
    for (juce::Button* b : { static_cast<juce::Button*>(&beepToneButton), static_cast<juce::Button*>(&customButton),
                             static_cast<juce::Button*>(&browseButton), static_cast<juce::Button*>(&playButton),
                             static_cast<juce::Button*>(&clearButton) })
    {
        addAndMakeVisible(*b);
        b->addListener(this);
    }
    editedConnection = pads.padBeingEdited.Changed.connect(&CensorPanel::OnPadBeingEditedChanged, this);
    OnCensorCustomChanged(false);
}

MixerPadPanel::CensorPanel::~CensorPanel()
{
    for (juce::Button* b : { static_cast<juce::Button*>(&beepToneButton), static_cast<juce::Button*>(&customButton),
                             static_cast<juce::Button*>(&browseButton), static_cast<juce::Button*>(&playButton),
                             static_cast<juce::Button*>(&clearButton) })
        b->removeListener(this);
}

void MixerPadPanel::CensorPanel::OnPadBeingEditedChanged(const std::int32_t& index)
{
    customConnection.disconnect();
    pathConnection.disconnect();
    if (index == -1)
        return;
    auto& pad = pads.GetPad(index);
    customConnection = pad.censorCustom.Changed.connect(&CensorPanel::OnCensorCustomChanged, this);
    pathConnection = pad.censorPath.Changed.connect([this](const juce::String&) { ShowEnablement(); });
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

void MixerPadPanel::CensorPanel::ShowEnablement()
{
    auto& pad = pads.GetPad(pads.padBeingEdited.Get());
    const bool custom = pad.censorCustom.Get();
    const bool hasFile = custom && pad.censorPath.Get().isNotEmpty();
    browseButton.setEnabled(custom);
    playButton.setEnabled(hasFile);
    clearButton.setEnabled(hasFile);
}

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
    const int index = pads.padBeingEdited.Get();
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::NoIcon)
                       .withTitle(TRANS("CLEAR") + " " + pads.GetPad(index).name.Get())
                       .withMessage({})
                       .withButton(TRANS("CANCEL"))
                       .withButton(TRANS("CLEAR"))
                       .withAssociatedComponent(this);
    juce::AlertWindow::showAsync(options, [self = juce::Component::SafePointer<CensorPanel>(this), index](int result) {
        if (self == nullptr || result != 1)
            return;
        auto& pad = self->pads.GetPad(index);
        const auto path = pad.censorPath.Get();
        pad.censorPath.Set({});
        plexo::DeleteCensorFile(self->pads.GetSoundsFolder(), index, self->pads.range.Get().padCount, path);
    });
}

void MixerPadPanel::CensorPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int B = std::min(W, 132);
    const auto clampWidth = [W](int x, int w) { return std::clamp(w, 0, std::max(W - x, 0)); };
    beepToneButton.setBounds(0, std::min(H, 15), B, 30);
    customButton.setBounds(0, H - 30, B, 30);
    browseButton.setBounds(B + 5, H - 31, clampWidth(B + 5, 85), 32);
    playButton.setBounds(B + 94, H - 31, clampWidth(B + 94, 85), 32);
    clearButton.setBounds(B + 184, H - 30, clampWidth(B + 184, 83), 30);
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
    excludeHostText.setInterceptsMouseClicks(false, false);
    excludeHostText.setFont(GetFont(0, 14.0f));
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
    const auto clampWidth = [W](int x, int w) { return std::clamp(w, 0, std::max(W - x, 0)); };
    const int t = std::min(H, 15);
    const int h = std::clamp(H - t, 0, 55);
    fadeOutControl.setBounds(0, t, clampWidth(0, 95), h);
    fadeGraphic->setTransformToFit(juce::Rectangle<int>(95 + (91 - 84) / 2, t + (h - 24) / 2, 84, 24).toFloat(),
                                   juce::RectanglePlacement::centred);
    fadeInControl.setBounds(186, t, clampWidth(186, 95), h);
    excludeHostSwitch.setBounds(300, t + (h - 40) / 2, clampWidth(300, 40), 40);
    excludeHostText.setBounds(340, t - 10, clampWidth(340, W - 340), h + 20);
    fadeOutUnit.setBounds(0, t + h, clampWidth(0, 95), std::max(H - t - h, 0));
    fadeInUnit.setBounds(186, t + h, clampWidth(186, 95), std::max(H - t - h, 0));
}

// Text panels -----------------------------------------------------------------------------------------------------

void MixerPadPanel::TrashTalkPanel::paint(juce::Graphics& g)
{
    xp::PaintExplanation(g, *this, 50, TRANS("TRASH_TALK_MESSAGE_PLEXO"));
}

MixerPadPanel::BackChannelPanel::BackChannelPanel(Property<BaseSessionInfo::UID>& uid) : deviceUID(uid)
{
    deviceConnection = deviceUID.Changed.connect([this](const BaseSessionInfo::UID&) { repaint(); });
}

void MixerPadPanel::BackChannelPanel::paint(juce::Graphics& g)
{
    const auto text = KadraPadButton::IsNoDevice(deviceUID.Get())
                          ? TRANS("BACK_CHANNEL_MESSAGE")
                          : TRANS("While pressed, all microphone inputs and Chat channel will be removed from the "
                                  "stream output, allowing communication to not be heard by the audience.");
    xp::PaintExplanation(g, *this, 20, text);
}

void MixerPadPanel::DuckingPanel::paint(juce::Graphics& g)
{
    xp::PaintExplanation(g, *this, 30, TRANS("DUCKING_MESSAGE"));
}

// MixerPadPanel ---------------------------------------------------------------------------------------------------

MixerPadPanel::MixerPadPanel(TaloPlexoKadraPads& thePads, sigslot::signal<>& chooseFileRequested)
    : pads(thePads), triggerModePanel(std::make_unique<TriggerModePanel>(thePads)),
      actionSelector(std::make_unique<DraggableSelector>(padEdited, xp::tileWidth, false)),
      censorPanel(std::make_unique<CensorPanel>(pads, chooseFileRequested)),
      trashTalkPanel(std::make_unique<TrashTalkPanel>()),
      backChannelPanel(std::make_unique<BackChannelPanel>(pads.deviceUID)),
      fadePanel(std::make_unique<FadeInOutPanel>(pads)), duckingPanel(std::make_unique<DuckingPanel>())
{
    // A thin scroll bar leaves the tiles most of the strip's height.
    actionSelector->viewport.setScrollBarThickness(5);
    addAndMakeVisible(*triggerModePanel);
    addAndMakeVisible(*actionSelector);
    for (juce::Component* panel : { static_cast<juce::Component*>(censorPanel.get()),
                                    static_cast<juce::Component*>(trashTalkPanel.get()),
                                    static_cast<juce::Component*>(backChannelPanel.get()),
                                    static_cast<juce::Component*>(fadePanel.get()),
                                    static_cast<juce::Component*>(duckingPanel.get()) })
        addChildComponent(panel);
    setOpaque(true);

    deviceConnection = pads.deviceUID.Changed.connect(&MixerPadPanel::OnDeviceChanged, this);
    editedConnection = pads.padBeingEdited.Changed.connect(&MixerPadPanel::OnPadBeingEditedChanged, this);
    OnDeviceChanged(pads.deviceUID.Get());
}

MixerPadPanel::~MixerPadPanel()
{
    actionConnection.disconnect();
    selectedConnection.disconnect();
}

void MixerPadPanel::OnDeviceChanged(const BaseSessionInfo::UID& uid)
{
    const bool wasRebuilding = rebuilding;
    rebuilding = true;
    actionSelector->selected.Set(-1);
    actionSelector->RemoveAllItems();
    actionOfTile.clear();
    const bool noDevice = KadraPadButton::IsNoDevice(uid);
    for (int action = 0; action < xp::actionCount; ++action)
    {
        if (action == static_cast<int>(xp::Action::TRASH_TALK) && !noDevice)
            continue;
        actionOfTile[static_cast<int>(actionOfTile.size())] = action;
        actionSelector->AddItem(std::make_unique<ActionButton>(action));
    }
    // With or without a device there are more tiles than the strip shows: it keeps its scroll bar (shown
    // when needed) and drag scrolling.
    actionSelector->resized();
    rebuilding = wasRebuilding;
}

void MixerPadPanel::OnPadBeingEditedChanged(const std::int32_t& index)
{
    actionConnection.disconnect();
    selectedConnection.disconnect();
    padEdited.Set(index != -1);
    if (index == -1)
        return;
    auto& pad = pads.GetPad(index);
    if (!pad.supported.Get())
        return;
    actionConnection = pad.mixerAction.Changed.connect(&MixerPadPanel::OnMixerActionChanged, this);
    OnMixerActionChanged(pad.mixerAction.Get());
    selectedConnection = actionSelector->selected.Changed.connect([this, &pad](const int& i) {
        if (rebuilding)
            return;
        const auto found = actionOfTile.find(i);
        if (found != actionOfTile.end())
            pad.mixerAction.Set(static_cast<KadraPad::MixerActionType>(found->second));
    });
}

void MixerPadPanel::OnMixerActionChanged(const KadraPad::MixerActionType& action)
{
    const int wanted = static_cast<int>(action);
    const auto found = std::find_if(actionOfTile.begin(), actionOfTile.end(),
                                    [wanted](const auto& entry) { return entry.second == wanted; });
    if (found == actionOfTile.end())
        return;
    actionSelector->selected.Set(found->first);
    censorPanel->setVisible(wanted == 0);
    trashTalkPanel->setVisible(wanted == 1);
    backChannelPanel->setVisible(wanted == 2);
    fadePanel->setVisible(wanted == 3);
    duckingPanel->setVisible(wanted == 4);
}

void MixerPadPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(xp::background));
}

void MixerPadPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    auto area = getLocalBounds();
    area.removeFromTop(std::min(H, 16));
    triggerModePanel->setBounds(16, area.getY(), std::max(W - 32, 0), std::min(area.getHeight(), 35));
    area.removeFromTop(35);
    area.removeFromTop(19);
    actionSelector->setBounds(11, area.getY(), std::max(W - 22, 0), std::min(area.getHeight(), 75));
    area.removeFromTop(75);
    for (juce::Component* panel : { static_cast<juce::Component*>(censorPanel.get()),
                                    static_cast<juce::Component*>(trashTalkPanel.get()),
                                    static_cast<juce::Component*>(backChannelPanel.get()),
                                    static_cast<juce::Component*>(fadePanel.get()),
                                    static_cast<juce::Component*>(duckingPanel.get()) })
        panel->setBounds(11, area.getY(), std::max(W - 22, 0), area.getHeight());
}
