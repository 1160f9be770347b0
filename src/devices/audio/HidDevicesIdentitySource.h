#pragma once
// The HID transport as the input-gain control's identity source: a target's product id and serial text as
// the transport's scan found them.

#include "devices/audio/HidIdentitySource.h"

class HidDevices;

namespace plexo {

class HidDevicesIdentitySource final : public HidIdentitySource
{
public:
    explicit HidDevicesIdentitySource(HidDevices& hid) : hid(hid) {}

    std::optional<HidIdentity> GetIdentity(int target) const override;

private:
    HidDevices& hid;
};

} // namespace plexo
