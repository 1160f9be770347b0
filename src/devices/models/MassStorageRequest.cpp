/*
 * Builds one fixed report and writes it while holding a reference to the target; a null HidDevices
 * returns false before anything is opened.
 */
#include "devices/models/MassStorageRequest.h"

#include "devices/models/DeviceExchange.h"

#include <array>

bool SendMassStorageRequest(int target, HidDevices* hidDevices, bool on)
{
    if (hidDevices == nullptr)
        return false;
    HidTargetRef open(*hidDevices, target);
    const std::array<std::uint8_t, 8> request {'Q', std::uint8_t(on ? 0 : 1), 0, 0, 0, 0, 0, 0};
    return plexo::ExchangeReport(*hidDevices, target, 1, request.data(), std::uint16_t(request.size()), nullptr, 0, 0);
}
