#pragma once
// The wizard's welcome step: a heading, the application's logo and the request to connect every audio device
// before starting. It has no controls of its own.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SessionEditWellcome : public juce::Component
{
public:
    SessionEditWellcome();

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Where the logo is drawn for a page of width w. */
    static juce::Rectangle<float> LogoArea(int w) { return { float(w - 290) * 0.5f, 146.0f, 290.0f, 62.0f }; }

    juce::Label heading;
    juce::TextEditor message;
    std::unique_ptr<juce::Drawable> logo;
};
