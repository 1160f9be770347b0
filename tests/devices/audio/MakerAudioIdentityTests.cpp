/*
 * Pins the texts and counts that product ids turn into for audio. A product id and serial build a
 * CoreAudio UID, a product id alone gives default channel counts, and the readers take names, UIDs
 * and channel counts from an audio HAL. The last test joins these: the built UID must find the
 * fixture card, whose own properties are then read back.
 */
#include "devices/audio/MakerDeviceAudio.h"
#include "platform/audio/FakeAudioHal.h"
#include "platform/audio/LinuxAudioHal.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

namespace {

struct UidCase
{
    std::uint16_t product;
    const char* serial;
    const char* uid;
};

TEST(MakerAudioIdentity, BuildsTheDriverUIDFromTheProductRule)
{
    // The serial sits between the product name and the number list, so the empty serial of product
    // 8 leaves two colons side by side. Products 30 and 31 share one name and list. An id with no
    // rule, such as 99, gives an empty UID, not a partial one.
    const UidCase cases[] = {
        { 21, "A1B2C3D4", "AppleUSBAudioEngine:TALO Microphones:TALO Cardino:A1B2C3D4:1,2" },
        { 30, "S1", "AppleUSBAudioEngine:TALO:Wexo II RX:S1:2" },
        { 31, "S1", "AppleUSBAudioEngine:TALO:Wexo II RX:S1:2" },
        { 35, "E", "AppleUSBAudioEngine:TALO:TALO Embrelo:E:2,3" },
        { 48, "V", "AppleUSBAudioEngine:TALO:Vestaron:V:4,5" },
        { 85, "Q", "AppleUSBAudioEngine:TALO:Quillon:Q:1,2" },
        { 84, "F", "AppleUSBAudioEngine:TALO:TALO Farovin:F:1" },
        { 97, "P", "AppleUSBAudioEngine:TALO:Prova RX:P:2" },
        { 8, "", "AppleUSBAudioEngine:TALO Microphones:TALO Halvex v2::1,2" },
        { 99, "X", "" },
        { 0, "X", "" },
        { 65535, "X", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetCoreAudioDeviceUID(c.product, c.serial), juce::String(c.uid)) << "product " << c.product;
}

TEST(MakerAudioIdentity, DefaultChannelCountsPerProduct)
{
    struct Case
    {
        std::uint16_t product;
        int in, out;
    };
    // Product 99 has counts although the UID rule gives it nothing, so one lookup says nothing
    // about the other. An id without counts gives 0 both ways.
    const Case cases[] = { { 21, 1, 2 }, { 99, 2, 0 }, { 30, 2, 0 }, { 35, 2, 2 }, { 56, 2, 2 }, { 48, 16, 2 },
                           { 60, 1, 0 }, { 84, 1, 0 }, { 85, 9, 4 }, { 10, 0, 0 }, { 0, 0, 0 }, { 1000, 0, 0 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetDefaultDeviceChannelCount(c.product, true), c.in) << "product " << c.product;
        EXPECT_EQ(GetDefaultDeviceChannelCount(c.product, false), c.out) << "product " << c.product;
    }
}

TEST(MakerAudioIdentity, ReadersGiveEmptyAndZeroOnFailure)
{
    plexo::FakeAudioHal hal;
    // No input buffers and two output buffers of 2 and 6 channels, so the output count is their
    // sum, 8.
    plexo::FakeAudioHal::Device d { "uid-1", "Mic", {}, { 2, 6 } };
    d.failName = true;
    const auto id = hal.AddDevice(d);
    EXPECT_EQ(GetAudioObjectStringProperty(hal, id, plexo::kAudioPropertyName), "");
    EXPECT_EQ(GetAudioObjectStringProperty(hal, id, plexo::kAudioPropertyDeviceUID), "uid-1");
    EXPECT_EQ(GetAudioDeviceChannelCount(hal, id, true), 0u);
    EXPECT_EQ(GetAudioDeviceChannelCount(hal, id, false), 8u);
    EXPECT_EQ(GetAudioDeviceChannelCount(hal, plexo::kNoAudioObject, false), 0u);
    // 0 stands for a failed read as well as for no channels: the same device gave 8 just before.
    hal.Modify(id, [](auto& dev) { dev.failConfiguration = true; });
    EXPECT_EQ(GetAudioDeviceChannelCount(hal, id, false), 0u);
}

TEST(MakerAudioIdentity, FixtureCardIsListedUnderExactlyTheBuiltUID)
{
    plexo::LinuxAudioHal::Options options;
    options.root = plexo::test::Fixture("sysfs");
    options.useAlsaMixer = false;
    plexo::LinuxAudioHal hal(options);
    // 0x0015 is 21, so this is the UID in the first row of the table above.
    const auto uid = GetCoreAudioDeviceUID(0x0015, "A1B2C3D4");
    const auto id = hal.TranslateUIDToDevice(uid);
    ASSERT_NE(id, plexo::kNoAudioObject);
    EXPECT_EQ(GetAudioObjectStringProperty(hal, id, plexo::kAudioPropertyDeviceUID), uid);
    EXPECT_EQ(GetAudioDeviceChannelCount(hal, id, true), 1u);
    EXPECT_EQ(GetAudioDeviceChannelCount(hal, id, false), 2u);
}

} // namespace
