#pragma once
// Whether a device must get new firmware before the program may use it.

#include "core/Clock.h"
#include "devices/session/FirmwareOffer.h"

#include <list>

class HidDevices;

/**
    True when the target waits in update mode, when its firmware is older than its product's offer, for the
    first-generation wireless products 30 and 31, and when a wireless device says so over the updater
    commands (products 41, 42, 45, 46, 68, 70, 86, 88, 95, 97, 99). False for an absent target.

    The wireless exchanges run on the calling thread, each with a 2 s limit: up to 6 s (8 s for product 99)
    for a device that never answers. Reads the process-wide offer list.
*/
bool IsFirmwareUpdateRequired(int target, HidDevices& hid);

namespace plexo {

constexpr int kUpdateCheckExchangeTimeoutMs = 2000;

/** As above, with the offer list and the clock of the exchanges given. */
bool IsFirmwareUpdateRequired(int target, HidDevices& hid, const std::list<FirmwareOffer>& offers,
                              const Clock& clock);

/** Products whose update need is asked of the device itself. */
bool AsksDeviceForUpdateNeed(std::uint16_t productId) noexcept;

} // namespace plexo
