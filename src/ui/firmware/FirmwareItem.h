#pragma once
// One device's row of the firmware window, 363 x 55: the device's picture and name, its firmware version
// with the newest one offered, and on the right the tick, the update buttons or the progress bar. The
// queue's view of the device (FirmwareUpdateQueue::Device) holds how its jobs went. The rows' code is in
// FirmwareRows.cpp.

#include "ui/firmware/FirmwareUpdateComponent.h"
#include "ui/toolkit/KeyboardFocus.h"

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/FirmwareVersion.h"
#include "updates/engines/FirmwareUpdateQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class FirmwareUpdateComponent::Tick : public juce::Component
{
public:
    void paint(juce::Graphics& g) override;
};

class FirmwareUpdateComponent::Item : public juce::Component, public FirmwareUpdateQueue::Device
{
public:
    enum BatteryState { None = 0, Checking = 1, Checked = 2 };

    Item(UID uid, const juce::String& identity, std::unique_ptr<juce::Drawable> picture,
         Property<bool>& busy, BatteryState state, bool updatable, int indent);
    ~Item() override;

    Property<juce::String> Name;
    Property<FirmwareVersion> CurrentVersion;
    Property<FirmwareVersion> LatestVersion;
    Property<bool> BatteryLow { false };
    Property<bool> UpdateRequired { false };
    Property<bool> Connected { false };
    Property<bool> OffersBackUp { false };
    sigslot::signal_st<UID> UpdateRequested;
    sigslot::signal_st<UID> EraseRequested;
    sigslot::signal_st<UID> BackUpRequested;

    void UpdateVisibility();
    void UpdateVersionTexts();

    void paint(juce::Graphics& g) override;
    void resized() override;

    BatteryState GetBatteryState() const noexcept { return batteryState; }
    bool IsUpdatable() const noexcept { return updatable; }
    const juce::String& CurrentVersionText() const noexcept { return currentText; }
    const juce::String& LatestVersionText() const noexcept { return latestText; }
    /** The colour the current version is drawn in. */
    juce::Colour CurrentVersionColour() const;

    plexo::Keyless<juce::TextButton> updateButton, retryButton, eraseButton, backUpButton;
    Tick tick;
    juce::ProgressBar progressBar { progressValue };

protected:
    /** Draws the connect-by-USB plug in its place at the row's right. */
    void DrawPlug(juce::Graphics& g) const;

    BatteryState batteryState;

private:
    juce::String currentText, latestText;
    std::unique_ptr<juce::Drawable> plug;
    std::unique_ptr<juce::Drawable> picture;
    double progressValue = 0.0;
    bool updatable;
    int indent;
    std::vector<sigslot::scoped_connection> connections;
    sigslot::scoped_connection busyConnection;
};
