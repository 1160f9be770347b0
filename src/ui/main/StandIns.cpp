#include "ui/main/StandIns.h"

#include "ui/toolkit/BrandFonts.h"

namespace plexo::standin {

ScalableWindow::ScalableWindow(const juce::String& name, juce::Colour background, int requiredButtons)
    : juce::DocumentWindow(name, background, requiredButtons)
{
}

ScalableWindow::~ScalableWindow()
{
    clearContentComponent();
}

void ScalableWindow::SetScaledContent(juce::Component* content)
{
    setContentNonOwned(content, true);
}

LookAndFeel::LookAndFeel(Property<juce::String>&)
{
    setUsingNativeAlertWindows(true);
    setDefaultSansSerifTypefaceName(GetFontFamilyName(0, UILanguageCode));
}

MainComponent::MainComponent(KeyListenerModel& e, ApplicationSettings&, TaloPlexoKeyListener&, Property<bool>&,
                             sigslot::signal_st<>&, sigslot::signal_st<>&)
    : engine(e)
{
    setSize(990, 519);
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(10));
    g.setColour(GetUIColour(14));
    g.setFont(GetFont(0, 16.0f));
    g.drawText("TALO Plexo", getLocalBounds(), juce::Justification::centred);
}

} // namespace plexo::standin
