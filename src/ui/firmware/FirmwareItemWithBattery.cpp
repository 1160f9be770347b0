/*
 * Drives the row of a device that has a battery: after each connection the row counts as checking
 * until the battery has been asked about, and then it settles. Changes of the connection, the
 * battery and the shared busy flag arrive as signals and end in UpdateBatteryPolling, which
 * decides whether the row holds a device handle and runs its timer. The timer callback makes the
 * check once enough time has passed, and paint writes the outcome over the base row.
 */
#include "ui/firmware/FirmwareItemWithBattery.h"

#include "devices/hid/HidDevices.h"
#include "devices/models/WirelessDevice.h"
#include "ui/firmware/FirmwareColours.h"
#include "ui/firmware/FirmwareTexts.h"
#include "ui/toolkit/BrandFonts.h"

namespace {

namespace ftext = plexo::firmwaretext;
using plexo::firmwarecolours::kFirmwareRed;

} // namespace

FirmwareUpdateComponent::ItemWithBattery::ItemWithBattery(HidDevices& hid_, UID uid_, const juce::String& identity_,
                                                          std::unique_ptr<juce::Drawable> picture_,
                                                          Property<bool>& busy_, const plexo::Clock& clock_)
    : Item(uid_, identity_, std::move(picture_), busy_, Checking, true, 0), hid(hid_), busy(busy_), clock(clock_)
{
    checkStart = clock.NowMs();
    batteryConnections.emplace_back(BatteryLow.Changed.connect([this](const bool&) { UpdateBatteryPolling(); }));
    batteryConnections.emplace_back(Connected.Changed.connect([this](const bool& c) { OnConnectedChanged(c); }));
    batteryConnections.emplace_back(busy.Changed.connect([this](const bool&) {
        UpdateBatteryPolling();
        repaint();
    }));
    UpdateBatteryPolling();
}

FirmwareUpdateComponent::ItemWithBattery::~ItemWithBattery()
{
    stopTimer();
}

void FirmwareUpdateComponent::ItemWithBattery::OnConnectedChanged(bool connected)
{
    if (connected)
    {
        batteryState = Checking;
        checkStart = clock.NowMs();
        BatteryLow.ForceSet(false);
        UpdateVisibility();
        repaint();
    }
    UpdateBatteryPolling();
}

// The old handle goes first, so the row holds none while it is disconnected or busy is set. A
// timer that already runs is left alone, since a restart on each signal would put its next tick
// off.
void FirmwareUpdateComponent::ItemWithBattery::UpdateBatteryPolling()
{
    handle.reset();
    if (!Connected.Get() || busy.Get())
    {
        stopTimer();
        return;
    }
    handle = std::make_unique<HidDeviceHandle>(hid, uid.commsUID);
    if (!isTimerRunning())
        startTimer(kPollMs);
}

// With ticks 500 ms apart and a wait that must exceed 1500 ms, a tick at exactly 1500 ms still
// returns and the next one, near 2000 ms, asks.
void FirmwareUpdateComponent::ItemWithBattery::timerCallback()
{
    // Only the first answer after a connection counts, so the device is asked once per connection.
    if (batteryState != Checking || clock.NowMs() - checkStart <= kCheckDelayMs)
        return;
    batteryState = Checked;
    bool low = false;
    // A failed query leaves BatteryLow as the connection set it, so the row then counts as not
    // low.
    if (QueryBatteryLow(low, hid, uid.commsUID, clock))
        BatteryLow.ForceSet(low);
    UpdateVisibility();
    repaint();
}

void FirmwareUpdateComponent::ItemWithBattery::paint(juce::Graphics& g)
{
    Item::paint(g);
    g.setFont(GetFont(0, 13.0f));
    const auto area = getLocalBounds().withTrimmedRight(20);
    if (batteryState == Checking)
    {
        g.setColour(juce::Colours::black);
        g.drawText(ftext::kCheckingBattery, area, juce::Justification::centredRight, true);
    }
    else if (BatteryLow.Get())
    {
        g.setColour(kFirmwareRed);
        g.drawText(ftext::kBatteryLow, area, juce::Justification::centredRight, true);
    }
}
