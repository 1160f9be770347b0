#pragma once
// The page that covers the firmware window before a wireless device is updated: it asks whether every
// wireless device is connected and, when not, warns of the consequences. Its code is in
// FirmwareUpdateComponent.cpp.

#include "ui/firmware/FirmwareUpdateComponent.h"
#include "ui/toolkit/KeyboardFocus.h"

#include "core/Property.h"
#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class FirmwareUpdateComponent::WirelessWarning : public juce::Component, public juce::Button::Listener
{
public:
    enum ModeType { Ask = 0, Warn = 1 };

    WirelessWarning();
    ~WirelessWarning() override;

    /** The device the warning is for; {-1, 0} for all devices. */
    Property<UID> Target { UID { -1, 0 } };
    Property<ModeType> Mode { Ask };
    Property<bool> Shown { false };
    sigslot::signal_st<> Continue;

    void OnVisibleChanged(bool shown);
    void OnModeChanged(ModeType mode);
    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    plexo::Keyless<juce::TextButton> readyButton, notReadyButton, goBackButton, continueButton;

private:
    std::unique_ptr<juce::Drawable> banner, sign;
    std::vector<sigslot::scoped_connection> connections;
};
