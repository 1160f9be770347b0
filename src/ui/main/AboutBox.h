#pragma once
// The about box: the maker's logo, the application's version, a link to the release notes and the
// copyright lines. It draws no background of its own; the call-out box around it shows through.

#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AboutBox : public juce::Component
{
public:
    /** The link shows linkText; an empty address leaves the link disabled. */
    AboutBox(const juce::String& linkText, const juce::URL& releaseNotes);
    ~AboutBox() override;

    /** Rebuilds the logo from the embedded black word mark, drawn in white. */
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The release-notes address on an update host ("" when there is no host). */
    static juce::String ReleaseNotesAddress(const juce::String& updateServerHost);

    const juce::Drawable* GetLogo() const noexcept { return logo.get(); }
    juce::HyperlinkButton& GetLink() noexcept { return link; }

    static constexpr int defaultWidth = 260;
    static constexpr int defaultHeight = 165;

private:
    std::unique_ptr<juce::Drawable> logo;
    plexo::Keyless<juce::HyperlinkButton> link;
};
