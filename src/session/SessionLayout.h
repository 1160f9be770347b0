#pragma once
// The channel palette and the choice of a new channel's colour.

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

} // namespace plexo
