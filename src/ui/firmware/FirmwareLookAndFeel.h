#pragma once
// The firmware window's look: grey rounded buttons, a thin grey scroll bar, and the grey confirmation alerts
// (no icon, "No" grey and "Yes" red) that the component shows as their associated component. Its code is in
// FirmwareRows.cpp.

#include "ui/firmware/FirmwareUpdateComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FirmwareUpdateComponent::LookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType icon,
                                         int numberOfButtons, juce::Component* associatedComponent) override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& layout) override;
    juce::Array<int> getWidthsForTextButtons(juce::AlertWindow& alert,
                                             const juce::Array<juce::TextButton*>& buttons) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                       bool vertical, int thumbStart, int thumbSize, bool over, bool down) override;
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                              bool highlighted, bool down) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
};
