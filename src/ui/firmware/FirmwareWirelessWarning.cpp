/*
 * Runs a two-page question shown over the firmware rows before wireless devices are updated. Shown
 * and Mode hold the state: the buttons change them, and the handlers connected in the constructor
 * turn each change into visibility and a repaint. The Ask page leads straight on or to the Warn
 * page, which either continues or closes the question.
 */
#include "ui/firmware/FirmwareWirelessWarning.h"

#include "ui/firmware/FirmwareArtwork.h"
#include "ui/firmware/FirmwareColours.h"
#include "ui/firmware/FirmwareTexts.h"
#include "ui/toolkit/BrandFonts.h"

#include <algorithm>

namespace {

namespace ftext = plexo::firmwaretext;
using plexo::firmwarecolours::kFirmwareWindowGrey;

} // namespace

FirmwareUpdateComponent::WirelessWarning::WirelessWarning()
    : banner(plexo::firmwareart::CreateBannerPicture()), sign(plexo::firmwareart::CreateWarningPicture())
{
    // Holds the button by reference, so the by-value loop below still sets up the member buttons
    // themselves.
    struct Face
    {
        juce::TextButton& button;
        const char* label;
        std::uint32_t colour;
        juce::Colour text;
    };
    for (auto face : { Face { readyButton, ftext::kWarningReady, 0xFF5394F6u, juce::Colours::white },
                       Face { notReadyButton, ftext::kWarningNotReady, 0xFF7A7A7Au, juce::Colours::white },
                       Face { goBackButton, ftext::kWarningGoBack, 0xFF7A7A7Au, juce::Colours::black },
                       Face { continueButton, ftext::kWarningContinue, 0xFFC20000u, juce::Colours::white } })
    {
        face.button.setButtonText(face.label);
        face.button.setColour(juce::TextButton::buttonColourId, juce::Colour(face.colour));
        face.button.setColour(juce::TextButton::textColourOffId, face.text);
        face.button.addListener(this);
        addChildComponent(face.button);
    }
    connections.emplace_back(Mode.Changed.connect([this](const ModeType& m) { OnModeChanged(m); }));
    connections.emplace_back(Shown.Changed.connect([this](const bool& on) { OnVisibleChanged(on); }));
    // Connecting a slot does not call it, and addChildComponent leaves the buttons hidden, so this
    // direct call gives the first page its buttons.
    OnModeChanged(Ask);
}

FirmwareUpdateComponent::WirelessWarning::~WirelessWarning() = default;

void FirmwareUpdateComponent::WirelessWarning::OnVisibleChanged(bool shown)
{
    // "Go back" clears Shown but leaves Mode at Warn; resetting it here, before the page appears,
    // makes each new showing start with the question.
    if (shown)
        Mode.Set(Ask);
    setVisible(shown);
}

void FirmwareUpdateComponent::WirelessWarning::OnModeChanged(ModeType mode)
{
    readyButton.setVisible(mode == Ask);
    notReadyButton.setVisible(mode == Ask);
    goBackButton.setVisible(mode == Warn);
    continueButton.setVisible(mode == Warn);
    repaint();
}

void FirmwareUpdateComponent::WirelessWarning::buttonClicked(juce::Button* button)
{
    // Being ready on the first page and continuing from the second take the same path, so the
    // warning only adds a step.
    if (button == &readyButton || button == &continueButton)
        Continue();
    else if (button == &notReadyButton)
        Mode.Set(Warn);
    else if (button == &goBackButton)
        Shown.Set(false);
}

void FirmwareUpdateComponent::WirelessWarning::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(kFirmwareWindowGrey);
    // The text hangs below the banner, which shrinks when the page is lower than 127 pixels.
    const int bannerBottom = std::min(h, 127);
    if (banner != nullptr)
        banner->drawWithin(g, juce::Rectangle<float>(0.0f, 0.0f, float(w), float(bannerBottom)),
                           juce::RectanglePlacement::centred, 1.0f);
    g.setColour(juce::Colours::black);
    if (Mode.Get() == Ask)
    {
        g.setFont(GetFont(0, 14.0f));
        // At the component's 350 pixel height the band starts at 152 and the hint spans 199 to
        // 231, clear of the upper button at 250.
        const int band = bannerBottom + 25;
        g.drawMultiLineText(ftext::kWarningAskText, (w - 400) / 2, band + 15, 400, juce::Justification::centred);
        g.drawText(ftext::kWarningAskHint, 0, band + 32 + 15, w, 32, juce::Justification::centred, true);
        return;
    }
    // Leaves the 39 pixel margin, the 57 pixel sign and a 31 pixel gap on the left; at width 445
    // the text starts at 127, is 279 wide and ends 39 pixels from the right edge.
    const int textX = 39 + 57 + 31, textWidth = w - 78 - 57 - 31;
    const int titleY = bannerBottom + 21;
    if (sign != nullptr)
        sign->drawWithin(g, juce::Rectangle<float>(39.0f, float(bannerBottom + 34), float(std::min(w - 78, 57)), 50.0f),
                         juce::RectanglePlacement::centred, 1.0f);
    g.setColour(juce::Colours::black);
    g.setFont(GetFont(1, 14.0f));
    g.drawText(ftext::kWarningTitle, textX, titleY, textWidth, 20, juce::Justification::centredLeft, true);
    g.setFont(GetFont(0, 12.0f));
    g.drawMultiLineText(ftext::kWarningText, textX, titleY + 13 + 20 + 10, textWidth, juce::Justification::left, 3.0f);
}

void FirmwareUpdateComponent::WirelessWarning::resized()
{
    const int w = getWidth(), h = getHeight();
    // Each mode shows one button per slot, so the pairs can share bounds. With a height of 350 the
    // lower slot starts at 295 and the upper at 250, leaving 6 pixels between them.
    const juce::Rectangle<int> lower(39, h - 16 - 39, w - 78, 39);
    const auto upper = lower.translated(0, -6 - 39);
    notReadyButton.setBounds(lower);
    goBackButton.setBounds(lower);
    readyButton.setBounds(upper);
    continueButton.setBounds(upper);
}

