#pragma once
// The maker's known USB products, the supported-device list the HID scan matches against, and the
// product-to-device-type table.

#include "devices/hid/BaseSessionInfo.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** One known product. */
struct KnownDevice
{
    std::uint16_t vendorId = 0;       // always 61605
    std::uint16_t productId = 0;      // in normal operation
    std::int16_t updateProductId = -1; // shown while waiting for a firmware image; -1 when none
    juce::String name;
};

/** True exactly for the transmitters of the wireless systems: 30, 41, 45, 68, 86, 95, 99 and 105. */
bool IsWirelessTransmitterProduct(std::uint16_t productId);

/** True exactly for the receivers of the wireless systems: 31, 42, 46, 70, 88, 97 and 106. */
bool IsWirelessReceiverProduct(std::uint16_t productId);

/** The device identifier of a product: its type from the product table with commsUID set to `target`;
    {target, 0} for products without a type or outside 21..106. */
BaseSessionInfo::UID GetSessionUID(std::uint16_t productId, int target);

namespace plexo {

/** The 39-row known-product table, in its fixed order. */
const std::vector<KnownDevice>& KnownProducts();

/** The supported-device list: a copy of the whole known-product table until start-up rebuilds it.
    Rebuilt only during start-up, before the transport exists; read on the message thread. */
const std::vector<KnownDevice>& SupportedDevices();

/** Clears the supported-device list and appends, for each product id in order, the first known-product row
    with that product id (not update-mode id); ids without a row add nothing. */
void RebuildSupportedDevices(const std::vector<std::uint16_t>& catalogueProductIds);

/** Puts the supported-device list back to the whole known-product table. */
void ResetSupportedDevices();

/** The first supported row whose vendor id matches and whose product id or update-mode id equals
    `productId`; null when none. */
const KnownDevice* FindSupportedDevice(std::uint16_t vendorId, std::uint16_t productId);

} // namespace plexo
