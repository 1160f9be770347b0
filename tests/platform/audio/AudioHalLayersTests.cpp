// Behaviour particular to one layer: the fake's scripted delays, the Linux layer's handling of its tree.

#include "platform/audio/FakeAudioHal.h"
#include "platform/audio/LinuxAudioHal.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace plexo {
namespace {

TEST(AudioHalContractFake, DelayedAggregateAppearsAfterTheScriptedListReads)
{
    FakeAudioHal hal;
    hal.DelayNewAggregates(2);
    const auto id = hal.CreateAggregateDevice({ "TALO Plexo", "com.Talo.TaloPlexo", {}, "", true });
    ASSERT_NE(id, kNoAudioObject);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(hal.GetDevices().empty());
    EXPECT_EQ(hal.GetDevices(), std::vector<AudioObjectID> { id });
    EXPECT_EQ(hal.CreatedAggregates().size(), 1u);
    EXPECT_EQ(hal.CreatedAggregates().front().name, "TALO Plexo");
}

TEST(AudioHalContractLinux, DefaultsAreReadAsNoneAndNeverChanged)
{
    LinuxAudioHal::Options options;
    options.root = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("none", "");
    options.useAlsaMixer = false;
    LinuxAudioHal hal(options);
    EXPECT_EQ(hal.GetDefaultDevice(AudioScope::input), kNoAudioObject);
    const auto base = hal.TranslateUIDToDevice(kVirtualDriverBaseUID);
    EXPECT_NE(base, kNoAudioObject);
    EXPECT_FALSE(hal.SetDefaultDevice(AudioScope::output, base));
    EXPECT_EQ(hal.GetDefaultDevice(AudioScope::output), kNoAudioObject);
}

TEST(AudioHalContractLinux, SysfsLinkLeavingTheRootIsNotFollowed)
{
    namespace fs = std::filesystem;
    juce::TemporaryFile tempRoot;
    const fs::path base = tempRoot.getFile().getFullPathName().toStdString();
    const fs::path root = base / "root";
    const fs::path outside = base / "outside" / "usb" / "1-1:1.0";
    fs::create_directories(root / "proc/asound/card0");
    fs::create_directories(root / "sys/class/sound/card0");
    fs::create_directories(outside);
    juce::File((root / "proc/asound/cards").string()).replaceWithText(" 0 [Mic            ]: USB-Audio - Some Mic\n");
    juce::File((root / "proc/asound/card0/usbid").string()).replaceWithText("1111:2222\n");
    juce::File((outside.parent_path() / "serial").string()).replaceWithText("LEAKED\n");
    fs::create_directory_symlink(outside, root / "sys/class/sound/card0/device");

    LinuxAudioHal::Options options;
    options.root = juce::File(root.string());
    options.useAlsaMixer = false;
    LinuxAudioHal hal(options);
    EXPECT_EQ(hal.TranslateUIDToDevice("alsa-usb:1111:2222:LEAKED"), kNoAudioObject);
    EXPECT_NE(hal.TranslateUIDToDevice("alsa-usb:1111:2222:Mic"), kNoAudioObject);
    fs::remove_all(base);
}

} // namespace
} // namespace plexo
