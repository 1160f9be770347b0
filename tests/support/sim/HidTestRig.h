#pragma once
// The usual set-up of a test that talks to simulated devices: a fake HID bus, the transport on it (with its
// HID thread delivering input reports) and a log of its target signals. Scans run only when the test asks
// (Scan, Plug, Unplug); the 250 ms timer is stopped.
//
//     plexo::sim::HidTestRig rig;                       // or rig(manualClock)
//     auto mic = rig.PlugNew<plexo::sim::SimulatedHidDevice>(plexo::sim::MakeSimulatedProperties(76, "S1"));
//     const int target = rig.TargetOf(*mic);
//     HidDeviceHandle handle(rig.Devices(), target);
//     rig.Devices().Write(target, 9, data, 27);                // mic->OutputReports() shows the wire bytes
//     rig.Unplug(mic);                                         // rig.Events() ends with {Removed, target}

#include "core/Clock.h"
#include "devices/hid/HidDevices.h"
#include "platform/hid/FakeHidBackend.h"
#include "sim/SimulatedHidDevice.h"

#include <memory>
#include <vector>

namespace plexo::sim {

struct TargetEvent
{
    enum class Kind { Added, Removed } kind;
    int target;

    friend bool operator==(const TargetEvent& a, const TargetEvent& b) { return a.kind == b.kind && a.target == b.target; }
};

class HidTestRig
{
public:
    explicit HidTestRig(const Clock& clock = Clock::System());
    ~HidTestRig();

    FakeHidBackend& Bus() noexcept { return bus; }
    HidDevices& Devices() noexcept { return *devices; }

    /** Plugs a device and scans. */
    void Plug(const std::shared_ptr<FakeHidDevice>& device, bool scan = true);
    /** Builds a device, plugs it and scans. */
    template <typename Device = SimulatedHidDevice, typename... Args>
    std::shared_ptr<Device> PlugNew(Args&&... args)
    {
        auto device = std::make_shared<Device>(std::forward<Args>(args)...);
        Plug(device);
        return device;
    }
    /** Unplugs a device and scans. */
    void Unplug(const std::shared_ptr<FakeHidDevice>& device, bool scan = true);
    void Scan() { devices->Scan(); }

    /** The target id the transport gives the device (whether present or not). */
    int TargetOf(const FakeHidDevice& device) const;

    /** Target signals seen since construction or the last ClearEvents. */
    const std::vector<TargetEvent>& Events() const noexcept { return events; }
    void ClearEvents() { events.clear(); }

    /** Waits (bounded, real time) for the HID thread to deliver every input report that is due. */
    bool WaitForInput(int timeoutMs = 2000) { return bus.WaitUntilDelivered(timeoutMs); }

private:
    FakeHidBackend bus;
    std::unique_ptr<HidDevices> devices;
    std::vector<TargetEvent> events;
    sigslot::scoped_connection added, removed;
};

} // namespace plexo::sim
