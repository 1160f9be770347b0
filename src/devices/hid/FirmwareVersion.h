#pragma once
// A device's firmware version: three bytes, 255.255.255 when unknown. Versions order as
// major * 65536 + minor * 256 + patch.

#include <cstdint>

struct FirmwareVersion
{
    std::uint8_t major = 255;
    std::uint8_t minor = 255;
    std::uint8_t patch = 255;

    static constexpr FirmwareVersion Unknown() noexcept { return {}; }

    /** From a 16-bit USB release number: major = v >> 8, minor = (v >> 4) & 0xF, patch = v & 0xF. */
    static constexpr FirmwareVersion FromVersionNumber(std::uint16_t v) noexcept
    {
        return {std::uint8_t(v >> 8), std::uint8_t((v >> 4) & 0xF), std::uint8_t(v & 0xF)};
    }

    constexpr bool IsKnown() const noexcept { return !(major == 255 && minor == 255 && patch == 255); }
    constexpr std::uint32_t Number() const noexcept { return std::uint32_t(major) * 65536u + std::uint32_t(minor) * 256u + patch; }

    friend constexpr bool operator==(FirmwareVersion a, FirmwareVersion b) noexcept
    {
        return a.major == b.major && a.minor == b.minor && a.patch == b.patch;
    }
    friend constexpr bool operator!=(FirmwareVersion a, FirmwareVersion b) noexcept { return !(a == b); }
    friend constexpr bool operator<(FirmwareVersion a, FirmwareVersion b) noexcept { return a.Number() < b.Number(); }
    friend constexpr bool operator>(FirmwareVersion a, FirmwareVersion b) noexcept { return b < a; }
    friend constexpr bool operator<=(FirmwareVersion a, FirmwareVersion b) noexcept { return !(b < a); }
    friend constexpr bool operator>=(FirmwareVersion a, FirmwareVersion b) noexcept { return !(a < b); }
};
