/*
 * Reduces the transport's device info to product id and serial text, with an empty result passed
 * on as empty.
 */
#include "devices/audio/HidDevicesIdentitySource.h"

#include "devices/hid/HidDevices.h"

namespace plexo {

std::optional<HidIdentity> HidDevicesIdentitySource::GetIdentity(int target) const
{
    if (target == -1)
        return std::nullopt;
    const auto info = hid.GetDeviceInfo(target);
    if (!info)
        return std::nullopt;
    return HidIdentity { info->productId, info->serialNumber };
}

} // namespace plexo
