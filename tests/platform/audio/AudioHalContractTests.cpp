// One table of expectations run on the in-memory layer and on the Linux layer over the fixture tree.

#include "platform/audio/FakeAudioHal.h"
#include "platform/audio/LinuxAudioHal.h"
#include "platform/audio/VirtualAudioDriver.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace plexo {
namespace {

const char* const kCardinoUID = "AppleUSBAudioEngine:TALO Microphones:TALO Cardino:A1B2C3D4:1,2";

/** The fixture tree's machine, scripted into the fake. */
std::unique_ptr<AudioHal> MakeFake()
{
    auto hal = std::make_unique<FakeAudioHal>();
    hal->AddDevice({ "alsa:PCH", "HDA Intel PCH", { 2 }, { 2 } });
    hal->AddDevice({ kCardinoUID, "TALO Cardino", { 1 }, { 2 } });
    hal->AddDevice({ "alsa-usb:1234:5678:XYZ123", "Studio Interface", { 2, 2 }, { 2 } });
    FakeAudioHal::Device nameless { "alsa:Broken", "", {}, { 2 } };
    nameless.failName = true;
    hal->AddDevice(nameless);
    for (const auto& v : VirtualAudioDevices())
    {
        FakeAudioHal::Device d { v.uid, v.name, {}, {} };
        if (v.inputs > 0)
            d.inputStreams.push_back(v.inputs);
        if (v.outputs > 0)
            d.outputStreams.push_back(v.outputs);
        hal->AddDevice(d);
    }
    return hal;
}

std::unique_ptr<AudioHal> MakeLinux()
{
    LinuxAudioHal::Options options;
    options.root = test::Fixture("sysfs");
    options.useAlsaMixer = false;
    return std::make_unique<LinuxAudioHal>(options);
}

struct HalCase
{
    const char* name;
    std::function<std::unique_ptr<AudioHal>()> make;
};

void PrintTo(const HalCase& c, std::ostream* os) { *os << c.name; }

class AudioHalContract : public ::testing::TestWithParam<HalCase>
{
protected:
    void SetUp() override { hal = GetParam().make(); }

    juce::String Text(AudioObjectID id, AudioObjectPropertySelector selector)
    {
        return hal->GetStringProperty(id, selector).value_or("");
    }

    std::unique_ptr<AudioHal> hal;
};

TEST_P(AudioHalContract, EnumeratesCardsThenVirtualDevicesInOrder)
{
    juce::StringArray uids;
    for (auto id : hal->GetDevices())
        uids.add(Text(id, kAudioPropertyDeviceUID));
    juce::StringArray expected { "alsa:PCH", kCardinoUID, "alsa-usb:1234:5678:XYZ123", "alsa:Broken" };
    for (const auto& v : VirtualAudioDevices())
        expected.add(v.uid);
    EXPECT_EQ(uids, expected);
}

TEST_P(AudioHalContract, TranslatesKnownUIDsAndGivesZeroForUnknownOnes)
{
    const auto cardino = hal->TranslateUIDToDevice(kCardinoUID);
    ASSERT_NE(cardino, kNoAudioObject);
    EXPECT_EQ(Text(cardino, kAudioPropertyName), "TALO Cardino");
    EXPECT_EQ(hal->TranslateUIDToDevice("no such device"), kNoAudioObject);
    EXPECT_EQ(hal->TranslateUIDToDevice(""), kNoAudioObject);
    EXPECT_EQ(hal->TranslateUIDToDevice("../../etc/passwd"), kNoAudioObject);
}

TEST_P(AudioHalContract, ChannelCountIsTheSumOverStreams)
{
    const auto id = hal->TranslateUIDToDevice("alsa-usb:1234:5678:XYZ123");
    EXPECT_EQ(TotalChannels(hal->GetStreamConfiguration(id, AudioScope::input)), 4u);
    EXPECT_EQ(TotalChannels(hal->GetStreamConfiguration(id, AudioScope::output)), 2u);
    const auto stream = hal->TranslateUIDToDevice("TaloPlexoAudioDevice_UID_6");
    EXPECT_EQ(TotalChannels(hal->GetStreamConfiguration(stream, AudioScope::input)), 0u);
    EXPECT_EQ(TotalChannels(hal->GetStreamConfiguration(stream, AudioScope::output)), 2u);
    EXPECT_EQ(TotalChannels(hal->GetStreamConfiguration(987654, AudioScope::output)), 0u);
}

TEST_P(AudioHalContract, FailedStringReadsGiveNothing)
{
    const auto broken = hal->TranslateUIDToDevice("alsa:Broken");
    ASSERT_NE(broken, kNoAudioObject);
    EXPECT_FALSE(hal->GetStringProperty(broken, kAudioPropertyName).has_value());
    EXPECT_EQ(Text(987654, kAudioPropertyName), "");
    EXPECT_EQ(Text(987654, kAudioPropertyDeviceUID), "");
}

TEST_P(AudioHalContract, AggregateIsListedWithFullAndActiveSubDevicesUntilDestroyed)
{
    AggregateDescription description;
    description.name = "TALO Plexo";
    description.uid = "com.Talo.TaloPlexo";
    description.masterUID = kVirtualDriverBaseUID;
    for (const char* uid : { kCardinoUID, "absent device", "TaloPlexoAudioDevice_UID_6" })
        description.subDevices.push_back({ uid, true, 64 });

    const auto aggregate = hal->CreateAggregateDevice(description);
    ASSERT_NE(aggregate, kNoAudioObject);
    const auto listed = hal->GetDevices();
    ASSERT_NE(std::find(listed.begin(), listed.end(), aggregate), listed.end());
    EXPECT_EQ(Text(aggregate, kAudioPropertyName), "TALO Plexo");
    EXPECT_EQ(hal->TranslateUIDToDevice("com.Talo.TaloPlexo"), aggregate);

    const auto full = hal->GetAggregateFullSubDeviceList(aggregate);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(*full, (std::vector<juce::String> { kCardinoUID, "absent device", "TaloPlexoAudioDevice_UID_6" }));
    const auto active = hal->GetAggregateActiveSubDeviceList(aggregate);
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(*active, (std::vector<AudioObjectID> { hal->TranslateUIDToDevice(kCardinoUID),
                                                     hal->TranslateUIDToDevice("TaloPlexoAudioDevice_UID_6") }));
    EXPECT_EQ(TotalChannels(hal->GetStreamConfiguration(aggregate, AudioScope::input)), 1u);
    EXPECT_EQ(TotalChannels(hal->GetStreamConfiguration(aggregate, AudioScope::output)), 4u);

    EXPECT_TRUE(hal->DestroyAggregateDevice(aggregate));
    const auto after = hal->GetDevices();
    EXPECT_EQ(std::find(after.begin(), after.end(), aggregate), after.end());
    EXPECT_EQ(hal->TranslateUIDToDevice("com.Talo.TaloPlexo"), kNoAudioObject);
    EXPECT_FALSE(hal->GetAggregateFullSubDeviceList(aggregate).has_value());
}

INSTANTIATE_TEST_SUITE_P(Layers, AudioHalContract,
                         ::testing::Values(HalCase { "Fake", MakeFake }, HalCase { "LinuxOverFixtures", MakeLinux }),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace plexo
