#pragma once
// The firmware window's row of a wireless transmitter or receiver on USB: it checks the battery before it
// offers an update. The first answer after a connection decides; the row shows "Checking Battery" until then.
// Its code is with the other rows' in FirmwareRows.cpp.

#include "ui/firmware/FirmwareItem.h"

#include "core/Clock.h"

#include <memory>
#include <vector>

class HidDeviceHandle;
class HidDevices;

class FirmwareUpdateComponent::ItemWithBattery : public Item, public juce::Timer
{
public:
    ItemWithBattery(HidDevices& hid, UID uid, const juce::String& identity, std::unique_ptr<juce::Drawable> picture,
                    Property<bool>& busy, const plexo::Clock& clock = plexo::Clock::System());
    ~ItemWithBattery() override;

    void OnConnectedChanged(bool connected);
    void UpdateBatteryPolling();
    void timerCallback() override;
    void paint(juce::Graphics& g) override;

    static constexpr int kPollMs = 500;
    static constexpr double kCheckDelayMs = 1500.0;

private:
    HidDevices& hid;
    Property<bool>& busy;
    const plexo::Clock& clock;
    std::unique_ptr<HidDeviceHandle> handle;
    double checkStart = 0.0;
    std::vector<sigslot::scoped_connection> batteryConnections;
};
