// The firmware window's look-and-feel: its buttons, scroll bar and confirmation alerts.

#include "ui/firmware/FirmwareLookAndFeel.h"

#include "ui/toolkit/BrandFonts.h"

// The thumb is laid over the track along y at the bar's full width, which suits a vertical bar;
// the orientation and mouse flags are ignored.
void FirmwareUpdateComponent::LookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y,
                                                         int width, int height, bool, int thumbStart,
                                                         int thumbSize, bool, bool)
{
    g.setColour(juce::Colour(0xFFD9D9D9u));
    g.fillRoundedRectangle(float(x), float(y), float(width), float(height), 3.0f);
    g.setColour(juce::Colour(0xFF747474u));
    g.fillRoundedRectangle(float(x), float(thumbStart), float(width), float(thumbSize), 3.0f);
}

// A disabled button keeps its colour at about half opacity (0x80 of 0xFF), and the highlight
// darkens whatever colour results, so both effects can apply at once.
void FirmwareUpdateComponent::LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                                const juce::Colour& colour, bool highlighted,
                                                                bool)
{
    auto c = !button.isEnabled() ? colour.withAlpha(std::uint8_t(0x80)) : colour;
    if (highlighted)
        c = c.darker(0.1f);
    g.setColour(c);
    g.fillRoundedRectangle(button.getLocalBounds().toFloat(), 4.0f);
}

// The font is half the button's height but at least 15: a 33 px button gets 16.5 and a 20 px one
// gets 15.
void FirmwareUpdateComponent::LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool,
                                                          bool down)
{
    auto c = button.findColour(down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (!button.isEnabled())
        c = c.withAlpha(std::uint8_t(0x80));
    g.setColour(c);
    g.setFont(GetFont(1, std::max(15.0f, float(button.getHeight()) / 2.0f)));
    g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

juce::AlertWindow* FirmwareUpdateComponent::LookAndFeel::createAlertWindow(
    const juce::String& title, const juce::String& message, const juce::String& button1, const juce::String& button2,
    const juce::String&, juce::MessageBoxIconType icon, int numberOfButtons, juce::Component* associatedComponent)
{
    auto* alert = new juce::AlertWindow(title, message, icon, associatedComponent);
    alert->setColour(juce::AlertWindow::textColourId, juce::Colours::black);
    // Set before the buttons are added, because JUCE asks the alert's look for the button height
    // and widths in each addButton. The alert does not own its look, so it must be detached if
    // this object goes first.
    alert->setLookAndFeel(this);
    // The first button answers 0 (and Escape), the second 1 (and Return); a third is never offered.
    if (numberOfButtons >= 1)
        alert->addButton(button1, 0, juce::KeyPress(juce::KeyPress::escapeKey));
    if (numberOfButtons >= 2)
        alert->addButton(button2, 1, juce::KeyPress(juce::KeyPress::returnKey));
    return alert;
}

// The 33 px of the buttons and the 10 px above the text are taken off the height: an alert 200 px
// high gives its text 157 px from y = 10. The text area that JUCE passes in is not used, and no
// icon is drawn.
void FirmwareUpdateComponent::LookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                                        const juce::Rectangle<int>&, juce::TextLayout& layout)
{
    g.fillAll(juce::Colour(0xFFC4C4C4u));
    layout.draw(g, juce::Rectangle<float>(0.0f, 10.0f, float(alert.getWidth()), float(alert.getHeight() - 33 - 10)));
}

// Besides returning 112 for each button, this also colours them, which is harmless to repeat as
// buttons are added. The red depends on the exact text "Yes"; with any other wording the button
// turns out grey.
juce::Array<int> FirmwareUpdateComponent::LookAndFeel::getWidthsForTextButtons(juce::AlertWindow&,
                                                                             const juce::Array<juce::TextButton*>& buttons)
{
    juce::Array<int> widths;
    for (auto* button : buttons)
    {
        const juce::Colour colour(button->getButtonText() == "Yes" ? 0xFFC20000u : 0xFF7A7A7Au);
        button->setColour(juce::TextButton::buttonColourId, colour);
        button->setColour(juce::TextButton::buttonOnColourId, colour);
        button->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
        button->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        widths.add(112);
    }
    return widths;
}

int FirmwareUpdateComponent::LookAndFeel::getAlertWindowButtonHeight() { return 33; }
juce::Font FirmwareUpdateComponent::LookAndFeel::getAlertWindowTitleFont() { return GetFont(1, 18.0f); }
juce::Font FirmwareUpdateComponent::LookAndFeel::getAlertWindowMessageFont() { return GetFont(0, 18.0f); }
juce::Font FirmwareUpdateComponent::LookAndFeel::getAlertWindowFont() { return GetFont(0, 18.0f); }

