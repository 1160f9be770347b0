#pragma once
// The application as ApplicationEngineFixture starts it, over a fake HID bus the test plugs simulated devices
// into (the transport scans it on its own tick, as it scans the system's).

#include "ApplicationEngineFixture.h"

#include "devices/hid/DeviceKey.h"
#include "devices/hid/HidDevice.h"
#include "platform/hid/FakeHidBackend.h"

namespace plexo::test {

class FakeBusApplicationFixture : public ApplicationEngineFixture
{
protected:
    TaloPlexoEngine::Services EngineServices() override
    {
        TaloPlexoEngine::Services s;
        s.hidBackend = &bus;
        return s;
    }

    /** The target id the transport gives a device of the bus. */
    static int TargetOf(const FakeHidDevice& device)
    {
        const auto p = device.Properties();
        return MakeDeviceKey(p.vendorId, p.productId, HidDevice::SerialText(p));
    }

    FakeHidBackend bus;
};

} // namespace plexo::test
