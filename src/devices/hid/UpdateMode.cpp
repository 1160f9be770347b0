/*
 * Matches a device's vendor and product ids against the update-mode ids of the current supported
 * list.
 */
#include "devices/hid/UpdateMode.h"

#include "devices/hid/KnownProducts.h"

namespace plexo {

bool IsInUpdateMode(const HidDeviceInfo& info)
{
    // The sign test guards the cast, which would turn a row's -1 into 65535, a possible product
    // id.
    for (const auto& row : SupportedDevices())
        if (row.vendorId == info.vendorId && row.updateProductId >= 0 && std::uint16_t(row.updateProductId) == info.productId)
            return true;
    return false;
}

} // namespace plexo
