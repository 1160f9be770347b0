#include "core/MixerNumbering.h"
#include "core/Property.h"

#include <gtest/gtest.h>

#include <map>
#include <type_traits>
#include <vector>

namespace {

static_assert(sizeof(MixerChannelTypePlexo) == 4 && std::is_signed_v<std::underlying_type_t<MixerChannelTypePlexo>>);
static_assert(sizeof(InputSourceSlotPlexo) == 4 && std::is_signed_v<std::underlying_type_t<InputSourceSlotPlexo>>);
static_assert(sizeof(MixTypePlexo) == 4 && std::is_signed_v<std::underlying_type_t<MixTypePlexo>>);

TEST(MixerNumbering, ValuesAndMapOrder)
{
    std::map<MixerChannelTypePlexo, int> channels;
    for (auto c : { kSoundsChannel, kVirtualChannel2, kDeviceChannel1, kDeviceChannel4, kVirtualChannel1,
                    kDeviceChannel3, kDeviceChannel2 })
        channels[c] = 0;
    std::vector<int> keys;
    for (auto& [k, v] : channels)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int>{ 0, 1, 2, 3, 4, 5, 8 }));
    EXPECT_EQ(channels.count(kStreamOutput) + channels.count(kMonitorOutput), 0u);

    std::map<MixTypePlexo, int> mixes;
    for (int m = 6; m >= 0; --m)
        mixes[static_cast<MixTypePlexo>(m)] = m;
    std::vector<int> mixKeys;
    for (auto& [k, v] : mixes)
        mixKeys.push_back(k);
    EXPECT_EQ(mixKeys, (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(kInputNone, -1);
    EXPECT_EQ(kInputPadsRight, 13);
}

TEST(MixerNumbering, DefaultInputSlots)
{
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
    Property<MixTypePlexo>::Bind(session, mixer);
    EXPECT_EQ(mixer.Get(), kMix1);
    int calls = 0;
    sigslot::scoped_connection c = mixer.Changed.connect([&] { ++calls; });
    session.Set(kMix1);
    EXPECT_EQ(calls, 0);
    session.Set(kMix6);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mixer.Get(), kMix6);
}

} // namespace
