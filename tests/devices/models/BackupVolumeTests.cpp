#include "BackupTestSupport.h"
#include "platform/volumes/LinuxVolumeService.h"

namespace {
constexpr std::int64_t kSize = kVolumeSize;
} // namespace

// The volume search shares the backup fixture's suite; it uses none of its parts.

TEST_F(Backup, VolumeUuidOfSerialAndSizeMatchesFixture)
{
    const auto expected = plexo::test::Fixture("backup/uuid.txt").loadFileAsString().trim();
    EXPECT_EQ(ToString(plexo::ExpectedVolumeUuid("1A2B", kSize, kTestNamespace)), expected);
    // Lower-case hex, as the device session passes it, names the same volume.
    EXPECT_EQ(ToString(plexo::ExpectedVolumeUuid("1a2b", kSize, kTestNamespace)), expected);
}

TEST_F(Backup, VolumeSerialWithoutHexDigitsHashesAsZero)
{
    EXPECT_EQ(plexo::ExpectedVolumeUuid("ZZ-ZZ", kSize, kTestNamespace), MakeVolumeUuid(kTestNamespace, 0, 2048000));
    EXPECT_EQ(plexo::ExpectedVolumeUuid("", kSize, kTestNamespace), MakeVolumeUuid(kTestNamespace, 0, 2048000));
}

TEST_F(Backup, VolumeDiskNameFromMountSource)
{
    const std::pair<const char*, const char*> cases[] = {
        {"msdos://disk4s1/NAME", "disk4s1"},
        {"/dev/disk4s1", "disk4s1"},
        {"/dev/sdb1", "sdb1"},
        {"msdos:", ""},            // shorter than the 8 characters dropped
        {"msdos://", ""},
        {"msdos://disk4s1", ""},   // no "/" after the name
        {"msdos:///NAME", ""},     // "/" comes first
        {"/dev/", ""},
        {"abc", ""},
        {"", ""},
    };
    for (const auto& [source, name] : cases)
        EXPECT_EQ(plexo::DiskNameFromMountSource(source), juce::String(name)) << source;
}

TEST_F(Backup, VolumeSearchPicksOnlyTheMatchingWirelessVolume)
{
    FakeVolumeService volumes;
    // A source too short to hold a disk name is skipped, not read past its end.
    volumes.AddMount({"/media/u/Wireless 0", "msdos:"}, "", DiskDescription {});
    // A transmitter volume of another storage identifier.
    volumes.AddFatMount("/media/u/Wireless 1", "msdos://disk4s1/Wireless", "disk4s1", 0xBEEF, kSize, kTestNamespace);
    // The right identifier, but not under a transmitter's mount name.
    volumes.AddFatMount("/media/u/Recorder", "/dev/sdc1", "sdc1", 0x1A2B, kSize, kTestNamespace);
    // A disk that cannot be described.
    volumes.AddMount({"/media/u/Quizo 1", "/dev/sdd1"}, "sdd1", std::nullopt);

    EXPECT_EQ(plexo::FindDeviceVolumeOn("1A2B", volumes, kTestNamespace), "");
    EXPECT_EQ(plexo::FindDeviceVolumeOn("beef", volumes, kTestNamespace), "/media/u/Wireless 1");

    volumes.AddFatMount("/media/u/Quizo", "/dev/sde1", "sde1", 0x1A2B, kSize, kTestNamespace);
    EXPECT_EQ(plexo::FindDeviceVolumeOn("1A2B", volumes, kTestNamespace), "/media/u/Quizo");

    // The namespace is part of the identifier.
    auto other = kTestNamespace;
    other[0] ^= 1;
    EXPECT_EQ(plexo::FindDeviceVolumeOn("1A2B", volumes, other), "");
}

TEST_F(Backup, VolumeSearchOnTheLinuxFixtureTree)
{
    const auto root = plexo::test::Fixture("backup");
    LinuxVolumeService::Locations where;
    where.mountInfo = root.getChildFile("mountinfo.txt");
    where.byUuid = root.getChildFile("dev/disk/by-uuid");
    where.blockClass = root.getChildFile("sys/class/block");
    const LinuxVolumeService service(where, kTestNamespace);

    EXPECT_EQ(plexo::FindDeviceVolumeOn("1A2B", service, kTestNamespace), "/media/user/Wireless");
    EXPECT_EQ(plexo::FindDeviceVolumeOn("0000beef", service, kTestNamespace), "/media/user/Wireless 2");
    EXPECT_EQ(plexo::FindDeviceVolumeOn("6B5E10C2", service, kTestNamespace), ""); // a FAT stick not named Wireless
}

TEST_F(Backup, VolumeSearchNeedsAConfiguredNamespace)
{
    FakeVolumeService volumes;
    volumes.AddFatMount("/media/u/Wireless", "/dev/sdb1", "sdb1", 0x1A2B, kSize, kTestNamespace);
    ScopedVolumeService use(volumes);

    const auto previous = SetVolumeNamespace(std::nullopt);
    EXPECT_EQ(FindDeviceVolume("1A2B"), "");
    SetVolumeNamespace(kTestNamespace);
    EXPECT_EQ(FindDeviceVolume("1A2B"), "/media/u/Wireless");
    SetVolumeNamespace(previous);
}
