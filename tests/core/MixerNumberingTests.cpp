/*
 * Pins the numbers of the mixer's channels, inputs and mixes, then checks the code that builds on
 * them. The static assertions stop the build when a number, size or sign changes. The tests that
 * run cover the default input slots and a pair of bound properties.
 */
#include "core/MixerNumbering.h"
#include "core/Property.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

namespace {

// Signedness matters because kInputNone is -1.
static_assert(sizeof(MixerChannelTypePlexo) == 4 && std::is_signed_v<std::underlying_type_t<MixerChannelTypePlexo>>);
static_assert(sizeof(InputSourceSlotPlexo) == 4 && std::is_signed_v<std::underlying_type_t<InputSourceSlotPlexo>>);
static_assert(sizeof(MixTypePlexo) == 4 && std::is_signed_v<std::underlying_type_t<MixTypePlexo>>);

// The numbers are stored in session files and sent to devices; maps keyed by them iterate in numeric order.
static_assert(kDeviceChannel1 == 0 && kDeviceChannel2 == 1 && kDeviceChannel3 == 2 && kDeviceChannel4 == 3
              && kVirtualChannel1 == 4 && kVirtualChannel2 == 5 && kStreamOutput == 6 && kMonitorOutput == 7
              && kSoundsChannel == 8);
static_assert(kStreamMix == 0 && kMix1 == 1 && kMix2 == 2 && kMix3 == 3 && kMix4 == 4 && kMix5 == 5 && kMix6 == 6);
// The slots run from 0 without a gap, so their count is the last one plus 1, 14.
static_assert(kInputNone == -1 && kInputDevice1Left == 0 && kInputPadsRight == 13
              && plexo::kNumInputSlots == kInputPadsRight + 1);
static_assert(std::less<MixerChannelTypePlexo> {}(kVirtualChannel2, kSoundsChannel)
              && std::less<MixTypePlexo> {}(kStreamMix, kMix1));

TEST(MixerNumbering, DefaultInputSlots)
{
    // A device channel starts at twice its number and has no right slot: kDeviceChannel3 is 2, so
    // its left slot is 4. Outputs have neither.
    const std::vector<std::pair<MixerChannelTypePlexo, std::pair<int, int>>> expected {
        { kDeviceChannel1, { 0, -1 } }, { kDeviceChannel2, { 2, -1 } }, { kDeviceChannel3, { 4, -1 } },
        { kDeviceChannel4, { 6, -1 } }, { kVirtualChannel1, { 8, 9 } }, { kVirtualChannel2, { 10, 11 } },
        { kSoundsChannel, { 12, 13 } }, { kStreamOutput, { -1, -1 } }, { kMonitorOutput, { -1, -1 } },
    };
    for (auto& [c, slots] : expected)
    {
        EXPECT_EQ(plexo::DefaultLeftSlot(c), slots.first) << c;
        EXPECT_EQ(plexo::DefaultRightSlot(c), slots.second) << c;
    }
}

TEST(MixerNumbering, PropertiesBindAndCompareAsIntegers)
{
    Property<MixTypePlexo> session(kMix1), mixer(kStreamMix);
    // Binding hands the first property's value to the second, so mixer gives up kStreamMix.
    Property<MixTypePlexo>::Bind(session, mixer);
    EXPECT_EQ(mixer.Get(), kMix1);
    int calls = 0;
    sigslot::scoped_connection c = mixer.Changed.connect([&] { ++calls; });
    // Setting the value already held must not raise Changed.
    session.Set(kMix1);
    EXPECT_EQ(calls, 0);
    session.Set(kMix6);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mixer.Get(), kMix6);
}

} // namespace
