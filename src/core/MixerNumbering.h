#pragma once
// The mixer's numbering: its channels, the channels of its input table and its mixes.
// Plain 4-byte enumerations; maps keyed by them iterate in ascending numeric order.

#include <cstdint>

enum MixerChannelTypePlexo : std::int32_t
{
    kDeviceChannel1 = 0,
    kDeviceChannel2 = 1,
    kDeviceChannel3 = 2,
    kDeviceChannel4 = 3,
    kVirtualChannel1 = 4,
    kVirtualChannel2 = 5,
    kStreamOutput = 6, ///< also "no own channel" for a mix-minus output
    kMonitorOutput = 7,
    kSoundsChannel = 8,
};

enum InputSourceSlotPlexo : std::int32_t
{
    kInputNone = -1,
    kInputDevice1Left = 0,
    kInputDevice1Right = 1,
    kInputDevice2Left = 2,
    kInputDevice2Right = 3,
    kInputDevice3Left = 4,
    kInputDevice3Right = 5,
    kInputDevice4Left = 6,
    kInputDevice4Right = 7,
    kInputVirtual1Left = 8,
    kInputVirtual1Right = 9,
    kInputVirtual2Left = 10,
    kInputVirtual2Right = 11,
    kInputPadsLeft = 12,
    kInputPadsRight = 13,
};

enum MixTypePlexo : std::int32_t
{
    kStreamMix = 0,
    kMix1 = 1,
    kMix2 = 2,
    kMix3 = 3,
    kMix4 = 4,
    kMix5 = 5,
    kMix6 = 6,
};

namespace plexo {

/** Number of slots in the mixer's input table. */
constexpr int kNumInputSlots = 14;
/** Number of mix buses. */
constexpr int kNumMixes = 7;

/** The channels that have a strip, in the mixer's order. */
constexpr MixerChannelTypePlexo kStripChannels[] = { kDeviceChannel1, kDeviceChannel2, kDeviceChannel3,
                                                     kDeviceChannel4, kVirtualChannel1, kVirtualChannel2,
                                                     kSoundsChannel };

constexpr bool IsDeviceChannel(MixerChannelTypePlexo c) noexcept { return c >= kDeviceChannel1 && c <= kDeviceChannel4; }
constexpr bool IsVirtualChannel(MixerChannelTypePlexo c) noexcept { return c == kVirtualChannel1 || c == kVirtualChannel2; }
constexpr bool HasStrip(MixerChannelTypePlexo c) noexcept { return (c >= kDeviceChannel1 && c <= kVirtualChannel2) || c == kSoundsChannel; }

/** Left input slot a strip gets at creation: twice the channel's position among the strip channels. */
constexpr InputSourceSlotPlexo DefaultLeftSlot(MixerChannelTypePlexo c) noexcept
{
    for (int i = 0; i < 7; ++i)
        if (kStripChannels[i] == c)
            return static_cast<InputSourceSlotPlexo>(2 * i);
    return kInputNone;
}

/** Right input slot at creation: left + 1 for the virtual and sounds channels, none for device channels. */
constexpr InputSourceSlotPlexo DefaultRightSlot(MixerChannelTypePlexo c) noexcept
{
    if (IsDeviceChannel(c) || !HasStrip(c))
        return kInputNone;
    return static_cast<InputSourceSlotPlexo>(DefaultLeftSlot(c) + 1);
}

} // namespace plexo
