#pragma once
// The firmware offer list: per product, the firmware version offered at start-up. Start-up fills the
// process-wide list before the device session exists; the list does not change while the session lives.

#include "devices/hid/FirmwareVersion.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <list>

struct FirmwareOffer
{
    std::uint16_t productCode = 0;
    FirmwareVersion availableVersion {};
    juce::String name;
    FirmwareVersion requiredVersion {};
    bool hasRequiredVersion = false;
};

namespace plexo {

/** The process-wide firmware offer list (empty until start-up fills it). Message thread. */
std::list<FirmwareOffer>& FirmwareOfferList();

/** The first offer for the product; null when there is none. */
const FirmwareOffer* FindFirmwareOffer(const std::list<FirmwareOffer>& offers, std::uint16_t productCode);

/** A version packed major | minor << 8 | patch << 16, as the package fetcher reports it. */
constexpr FirmwareVersion UnpackFirmwareVersion(std::uint32_t packed) noexcept
{
    return { std::uint8_t(packed & 0xFF), std::uint8_t((packed >> 8) & 0xFF), std::uint8_t((packed >> 16) & 0xFF) };
}

} // namespace plexo
