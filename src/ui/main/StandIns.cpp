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

NamedView::NamedView(const juce::String& name) : juce::Component(name) {}

void NamedView::paint(juce::Graphics& g)
{
    g.setColour(GetUIColour(14));
    g.setFont(GetFont(0, 16.0f));
    g.drawText(getName(), getLocalBounds(), juce::Justification::centred);
}

} // namespace plexo::standin
