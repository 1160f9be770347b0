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

#include <functional>
#include <memory>
#include <vector>

namespace plexo::sim {

/** A fake bus and the scan that follows a change of it: a test rig's, or the one an application's own
    transport scans on its timer (the scan then runs it at once). */
struct BusAccess
{
    FakeHidBackend& bus;
    std::function<void()> scan;

    void Plug(const std::shared_ptr<FakeHidDevice>& device) const
    {
        bus.Plug(device);
        scan();
    }
    void Unplug(const std::shared_ptr<FakeHidDevice>& device) const
    {
        bus.Unplug(device);
        scan();
    }
    /** The bus's own pointer to a plugged device; null when it is not plugged. */
    std::shared_ptr<FakeHidDevice> Find(const FakeHidDevice& device) const
    {
        for (const auto& present : bus.Devices())
            if (present.get() == &device)
                return present;
        return nullptr;
    }
};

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
    BusAccess Access() { return { bus, [this] { Scan(); } }; }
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
