#include "ui/main/StandIns.h"

#include "ui/mixer/Strip.h"
#include "ui/toolkit/BrandFonts.h"

namespace plexo::standin {

Window::Window(const juce::String& name, int width, int height)
    : juce::DocumentWindow(name, GetUIColour(10), juce::DocumentWindow::closeButton)
{
    setComponentID("SettingsWindow");
    setUsingNativeTitleBar(false);
    setSize(width, height);
}

void Window::closeButtonPressed()
{
    if (onClose)
        onClose();
}

SessionEditWindow::SessionEditWindow(HidDevices&, GenericFirmwareUpdater&, FirmwareWatcher&, TaloPlexoSession&,
                                     TaloPlexoKadraPads&, Property<juce::String>&, Property<bool>&)
    : Window("Session", 800, 500)
{
    shownConnection = shown.Changed.connect([this](const bool& on) {
        if (on)
            currentStep.Set(firstStep.Get());
    });
    onClose = [this] {
        if (firstStep.Get() != 0)
            shown.Set(false);
        else if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    };
}

ShowDetailsOverlay::ShowDetailsOverlay(TaloPlexoSession&, Mixer&)
{
    setInterceptsMouseClicks(false, false);
}

NamedView::NamedView(const juce::String& name) : juce::Component(name) {}

void NamedView::paint(juce::Graphics& g)
{
    g.setColour(GetUIColour(14));
    g.setFont(GetFont(0, 16.0f));
    g.drawText(getName(), getLocalBounds(), juce::Justification::centred);
}

KadraPadsPanel::KadraPadsPanel(Mixer&, MultiTrackRecorder&, TaloPlexoSession&, TaloPlexoKadraPads&, SoundPadAssigner&,
                               juce::AudioFormatManager&)
    : dimOverlay(std::make_unique<FillComponent>(juce::Colour(0x80000000u), 0, 3.0f)),
      bank(std::make_unique<juce::Component>())
{
    addAndMakeVisible(*bank);
    addChildComponent(*dimOverlay);
}

KadraPadsPanel::~KadraPadsPanel() = default;

void KadraPadsPanel::paint(juce::Graphics& g)
{
    g.setColour(GetUIColour(10));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
}

void KadraPadsPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    dimOverlay->setBounds(146, 0, std::max(w - 146, 0), h);
    bank->setBounds(151, 5, std::max(w - 156, 0), std::max(h - 10, 0));
}

} // namespace plexo::standin
