#pragma once
// The firmware window's row of a wireless transmitter or receiver on USB: it checks the battery before it
// offers an update. The first answer after a connection decides; the row shows "Checking Battery" until then.
// The device is asked on a thread of the row's own, never on the window's: a device that answers slowly, or
// whose exchanges wait behind another thread's, holds nothing of the window.
// Its code is with the other rows' in FirmwareRows.cpp.

#include "ui/firmware/FirmwareItem.h"

#include "core/Clock.h"
#include "devices/audio/AudioQueries.h"

#include <atomic>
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
    bool asking = false; // an ask is under way; its answer decides the check it was made for
    int connection = 0;  // counts the connections: an answer for an earlier one is dropped
    std::vector<sigslot::scoped_connection> batteryConnections;
    std::atomic<bool> gone { false }; // the row goes: an ask under way is called off
    plexo::AudioQueries asks { "Battery asks", 5000 }; // last: ends first, with the work that refers to the row
};
