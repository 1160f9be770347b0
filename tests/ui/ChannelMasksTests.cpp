// The channel choices of another maker's input device, and what other device channels leave free.

#include "MixerViewRig.h"
#include "ui/mixer/ChannelMasks.h"

namespace plexo::test {
namespace {

class ChannelMasksTest : public MixerViewRig
{
};

using Masks = std::vector<unsigned int>;

TEST_F(ChannelMasksTest, ChoicesPerChannelCount)
{
    const std::vector<AudioIODevices::DeviceInfo> list { { "One", "u1", 1 }, { "Four", "u4", 4 },
                                                         { "Wide", "u33", 33 }, { "Silent", "u0", 0 } };
    struct Case
    {
        const char* uid;
        Masks mono, stereo;
    };
    const Case cases[] = { { "u1", { 1 }, {} },
                           { "u4", { 1, 2, 4, 8 }, { 3, 6, 12 } },
                           { "u0", {}, {} },
                           { "gone", {}, {} } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uid);
        const auto m = GetDeviceChannelMasks(c.uid, list);
        EXPECT_EQ(m.mono, c.mono);
        EXPECT_EQ(m.stereo, c.stereo);
    }

    // Past 32 channels nothing is shifted out of the mask: 32 mono choices, the last pair is channels 31 and 32.
    const auto wide = GetDeviceChannelMasks("u33", list);
    ASSERT_EQ(wide.mono.size(), 32u);
    EXPECT_EQ(wide.mono.back(), 0x80000000u);
    ASSERT_EQ(wide.stereo.size(), 31u);
    EXPECT_EQ(wide.stereo.back(), 3u << 30);
}

TEST_F(ChannelMasksTest, ChannelsOfOtherStripsOnTheSameDeviceAreTaken)
{
    const std::vector<AudioIODevices::DeviceInfo> list { { "Four", "u4", 4 }, { "Two", "u2", 2 } };
    auto& first = PlaceDevice(0, 0, 0, 0);
    first.nonTaloDeviceUID.Set("u4");
    first.nonTaloChannelsMask.Set(3);
    auto& second = PlaceDevice(1, 1, 1, 0);
    second.nonTaloDeviceUID.Set("u4");
    // A TALO channel never counts, whatever its leftover fields say.
    auto& talo = PlaceDevice(2, 2, 7, 15);
    talo.nonTaloDeviceUID.Set("u4");
    talo.nonTaloChannelsMask.Set(8);

    const auto forSecond = GetFreeChannelMasks("u4", Session(), list, second.uid.Get());
    EXPECT_EQ(forSecond.mono, (Masks { 4, 8 }));
    EXPECT_EQ(forSecond.stereo, (Masks { 12 }));

    // The first strip does not block itself; another device is untouched; an unlisted one offers nothing.
    const auto forFirst = GetFreeChannelMasks("u4", Session(), list, first.uid.Get());
    EXPECT_EQ(forFirst.mono, (Masks { 1, 2, 4, 8 }));
    EXPECT_EQ(GetFreeChannelMasks("u2", Session(), list, ChannelUID {}).stereo, (Masks { 3 }));
    EXPECT_TRUE(GetFreeChannelMasks("gone", Session(), list, ChannelUID {}).mono.empty());
}

TEST_F(ChannelMasksTest, MaskTexts)
{
    const std::pair<unsigned int, const char*> cases[] = {
        { 1u, "CH 1" }, { 3u, "CH 1 & CH 2" }, { 0x80000000u, "CH 32" }, { 0u, "" }, { 0x5u, "CH 1 & CH 3" }
    };
    for (const auto& [mask, text] : cases)
        EXPECT_EQ(FormatChannelsMask(mask), juce::String(text)) << mask;
}

} // namespace
} // namespace plexo::test
