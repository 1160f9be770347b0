#pragma once
// The channel palette and the choice of a new channel's colour.

#include "session/SessionData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace plexo {

/** The twelve channel colours, ARGB, in the order new channels take them. */
constexpr std::array<std::uint32_t, 12> kChannelPalette {
    0xFFFF0000u, 0xFFFF7A00u, 0xFFFFB800u, 0xFFFAFF00u, 0xFF9EFF00u, 0xFF00EF18u,
    0xFF00FFA3u, 0xFF00D1FFu, 0xFF0066FFu, 0xFF6100FFu, 0xFFCC00FFu, 0xFFFF00B8u,
};

/** The sounds channel's colour, always palette entry 4. */
constexpr std::uint32_t kSoundsChannelColour = kChannelPalette[4];

/** The first palette entry not among the colours in use (exact ARGB comparison); transparent black (0) when
    every entry is taken. */
std::uint32_t PickUnusedColour(const std::vector<std::uint32_t>& inUse,
                               const std::array<std::uint32_t, 12>& palette = kChannelPalette);

/** A channel of one of the two virtual devices (commsUID 4 or 5). */
bool IsVirtualDeviceUID(const ChannelUID& uid);

/** The wireless receivers, whose channel counts are fixed (2 inputs, no outputs). */
bool IsReceiverProduct(std::uint16_t product);

/** The maker's USB microphones (types 15 to 23), which have a headphone output. */
bool IsUsbMicrophoneType(int type);

} // namespace plexo
