/*
 * Puts the transport on the fake bus, logs its target signals as events and follows a plug or
 * unplug with a scan, which the caller can leave out to group several changes.
 */
#include "sim/HidTestRig.h"

#include "devices/hid/DeviceKey.h"

namespace plexo::sim {

HidTestRig::HidTestRig(const Clock& clock) : bus(clock)
{
    devices = std::make_unique<HidDevices>(bus);
    devices->stopTimer();
    added = devices->TargetAdded.connect([this](int t) { events.push_back({TargetEvent::Kind::Added, t}); });
    removed = devices->TargetRemoved.connect([this](int t) { events.push_back({TargetEvent::Kind::Removed, t}); });
}

// The handlers capture this and append to events, so they are disconnected before the transport is
// destroyed.
HidTestRig::~HidTestRig()
{
    added.disconnect();
    removed.disconnect();
    devices.reset();
}

void HidTestRig::Plug(const std::shared_ptr<FakeHidDevice>& device, bool scan)
{
    bus.Plug(device);
    if (scan)
        Scan();
}

void HidTestRig::Unplug(const std::shared_ptr<FakeHidDevice>& device, bool scan)
{
    bus.Unplug(device);
    if (scan)
        Scan();
}

int HidTestRig::TargetOf(const FakeHidDevice& device) const
{
    const auto p = device.Properties();
    return MakeDeviceKey(p.vendorId, p.productId, HidDevice::SerialText(p));
}

} // namespace plexo::sim
