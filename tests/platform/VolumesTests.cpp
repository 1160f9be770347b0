/*
 * Checks how mounted volumes are listed, described and given stable identifiers. Most Linux cases
 * read a fixture tree in place of the system's mount table and device folders, so exact counts and
 * sizes can be expected. A FAT volume's UUID is derived from a namespace, an id and a sector
 * count, and the tests use one shared namespace so that their results can be compared. The fake
 * service takes its time from a hand-driven clock, so delayed mounts need no waiting.
 */
#include "Fixtures.h"
#include "core/Clock.h"
#include "platform/volumes/FakeVolumeService.h"
#include "platform/volumes/LinuxVolumeService.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

using namespace plexo::volumes;

namespace {

// Dereferenced during static initialisation without a check, so the text must stay valid: 32 hex
// digits.
const VolumeUuid kTestNamespace = *ParseVolumeNamespace("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

LinuxVolumeService FixtureService(std::optional<VolumeUuid> ns = kTestNamespace)
{
    const auto root = plexo::test::Fixture("backup");
    LinuxVolumeService::Locations where;
    where.mountInfo = root.getChildFile("mountinfo.txt");
    where.byUuid = root.getChildFile("dev/disk/by-uuid");
    where.blockClass = root.getChildFile("sys/class/block");
    return LinuxVolumeService(where, ns);
}

} // namespace

TEST(Backup, VolumeLinuxParsesMountinfoFixture)
{
    const auto service = FixtureService();
    const auto mounts = service.ListMounts();
    ASSERT_EQ(mounts.size(), 40u);
    EXPECT_EQ(mounts.front().mountPoint, "/");
    EXPECT_EQ(mounts.front().source, "/dev/nvme0n1p2");
    EXPECT_EQ(mounts[20].mountPoint, "/media/user/Wireless 2"); // octal escape undone
    EXPECT_EQ(mounts[20].source, "/dev/sdc1");
    EXPECT_EQ(mounts.back().mountPoint, "/media/user/Wireless");

    const auto disk = service.DescribeDisk("sdb1");
    ASSERT_TRUE(disk.has_value());
    // The media size is in bytes, 2048000 sectors of 512 or 1048576000, but the UUID below is made
    // from the sector count.
    EXPECT_EQ(disk->mediaSize, 2048000LL * 512);
    EXPECT_EQ(disk->volumeUuid, MakeVolumeUuid(kTestNamespace, 0x1A2B, 2048000));

    // A volume with a full UUID keeps it.
    const auto ext4 = service.DescribeDisk("nvme0n1p2");
    ASSERT_TRUE(ext4.has_value());
    EXPECT_EQ(ToString(ext4->volumeUuid), "0c9f3a64-5d1e-4a55-9f0b-2d3b1c7e8a11");
}

TEST(Backup, VolumeLinuxRefusesUnsafeOrUnknownDisks)
{
    const auto service = FixtureService();
    // The empty, dotted and slashed names would walk the folder tree if appended to a path instead
    // of naming a disk; sdz9 and loop0 are plain names that still get no description.
    for (const char* name : {"", ".", "..", "../backup", "sdb1/../sdc1", "sdz9", "loop0"})
        EXPECT_FALSE(service.DescribeDisk(name).has_value()) << name;

    // Without a namespace a FAT volume has no identifier.
    EXPECT_FALSE(FixtureService(std::nullopt).DescribeDisk("sdb1").has_value());
}

TEST(Backup, VolumeLinuxSkipsMalformedMountinfoLines)
{
    // The second line stops after the dash, with no type or source, so it is dropped like the
    // garbage. In the third, \040 is octal for a space and takes exactly three digits, so \0402
    // reads as a space and then 2.
    const auto mounts = LinuxVolumeService::ParseMountInfo(
        "garbage\n"
        "1 2 3:4 / /a rw - \n"
        "36 35 98:0 /mnt1 /mnt\\0402 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
        "37 35 98:0 / /m rw - vfat msdos://disk4s1/NAME rw\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mountPoint, "/mnt 2");
    EXPECT_EQ(mounts[0].source, "/dev/root");
    EXPECT_EQ(mounts[1].source, "msdos://disk4s1/NAME");
}

TEST(Backup, VolumeFatIdsAndNamespaces)
{
    // The two groups are the high and low halves of one 32-bit number, in either letter case.
    EXPECT_EQ(LinuxVolumeService::ParseFatId("1A2B-3C4D"), std::optional<std::uint32_t>(0x1A2B3C4Du));
    EXPECT_EQ(LinuxVolumeService::ParseFatId("0000-beef"), std::optional<std::uint32_t>(0xBEEFu));
    for (const char* bad : {"1A2B3C4D", "1A2B-3C4", "1A2G-3C4D", "", "0c9f3a64-5d1e-4a55-9f0b-2d3b1c7e8a11"})
        EXPECT_FALSE(LinuxVolumeService::ParseFatId(bad).has_value()) << bad;

    EXPECT_TRUE(ParseVolumeNamespace("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0").has_value());
    // 31 digits, 34 digits and a character that is not hex: the length must be exact, while dashes
    // are optional.
    for (const char* bad : {"", "0f1e2d3c4b5a69788796a5b4c3d2e1f", "0f1e2d3c4b5a69788796a5b4c3d2e1f0aa",
                            "zf1e2d3c4b5a69788796a5b4c3d2e1f0"})
        EXPECT_FALSE(ParseVolumeNamespace(bad).has_value()) << bad;
}

TEST(Backup, VolumeUuidHasVersionThreeAndVariantBits)
{
    const auto uuid = MakeVolumeUuid(kTestNamespace, 0x1A2B, 2048000);
    // The version is the high four bits of byte 6, and the variant is the top two bits of byte 8,
    // binary 10.
    EXPECT_EQ(uuid[6] >> 4, 3);
    EXPECT_EQ(uuid[8] >> 6, 2);
    EXPECT_NE(uuid, MakeVolumeUuid(kTestNamespace, 0x1A2C, 2048000));
    EXPECT_NE(uuid, MakeVolumeUuid(kTestNamespace, 0x1A2B, 2048001));
}

TEST(Backup, VolumeFakeMountsAppearAfterTheirDelay)
{
    plexo::ManualClock clock(100.0);
    FakeVolumeService volumes(clock);
    volumes.AddFatMount("/media/u/Wireless", "/dev/sdb1", "sdb1", 0x1A2B, 1048576000, kTestNamespace, 1500.0);
    EXPECT_TRUE(volumes.ListMounts().empty());
    EXPECT_FALSE(volumes.DescribeDisk("sdb1").has_value());

    // The clock goes from 100 to 1600, exactly the delay, so a mount must show as soon as its
    // delay is reached.
    clock.Advance(1500.0);
    ASSERT_EQ(volumes.ListMounts().size(), 1u);
    EXPECT_EQ(volumes.DescribeDisk("sdb1")->mediaSize, 1048576000);

    volumes.RemoveMount("/media/u/Wireless");
    EXPECT_TRUE(volumes.ListMounts().empty());
    // Three ListMounts calls were made above; the DescribeDisk calls do not count.
    EXPECT_EQ(volumes.ListCount(), 3);
}

TEST(VolumeFreeBytes, LinuxReadsTheNearestExistingFolderAndZeroWhenNone)
{
    plexo::volumes::LinuxVolumeService service;
    const auto temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // None of the three folders exists, so the figure has to come from the temporary folder above
    // them.
    EXPECT_GT(service.BytesFree(temp.getChildFile("not/yet/made")), 0u);
    EXPECT_EQ(service.BytesFree(juce::File()), 0u); // no folder at all
}

