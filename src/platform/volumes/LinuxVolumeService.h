#pragma once
// Mounts and disks on Linux, read from the kernel's files without a shell:
//  * mounts from /proc/self/mountinfo (mount point and source, octal escapes undone);
//  * a disk's size from /sys/class/block/<disk>/size (512-byte sectors);
//  * its volume identifier from the /dev/disk/by-uuid link that points at it. A FAT volume has only a
//    32-bit id there ("1A2B-3C4D"); its 16-byte identifier is made from that id and the sector count by the
//    transmitters' recipe (MakeVolumeUuid with the configured namespace), so a transmitter's volume matches
//    exactly when its FAT id is the transmitter's storage identifier. A volume with a full UUID keeps it.
//
// Every file is read with a bound; names are checked before they become paths.

#include "platform/volumes/VolumeService.h"

namespace plexo::volumes {

class LinuxVolumeService final : public VolumeService
{
public:
    /** Where the kernel's files are; tests point them at a fixture tree. */
    struct Locations
    {
        juce::File mountInfo {"/proc/self/mountinfo"};
        juce::File byUuid {"/dev/disk/by-uuid"};
        juce::File blockClass {"/sys/class/block"};
    };

    /** The system's files, with the configured namespace. */
    LinuxVolumeService();
    /** `ns`, when given, overrides the configured namespace. */
    explicit LinuxVolumeService(Locations locations, std::optional<VolumeUuid> ns = std::nullopt);

    std::vector<MountedVolume> ListMounts() const override;
    std::optional<DiskDescription> DescribeDisk(const juce::String& diskName) const override;
    std::uint64_t BytesFree(const juce::File& path) const override;

    /** The mounts of mountinfo text; malformed lines are skipped. */
    static std::vector<MountedVolume> ParseMountInfo(const std::string& text);

    /** A FAT id of the form "1A2B-3C4D" as a number; empty for other texts. */
    static std::optional<std::uint32_t> ParseFatId(const juce::String& text);

    /** Longest mountinfo read; the rest is ignored. */
    static constexpr std::size_t kMaxMountInfoBytes = 4 * 1024 * 1024;

private:
    Locations locations;
    std::optional<VolumeUuid> namespaceOverride;
};

} // namespace plexo::volumes
