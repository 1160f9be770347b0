#pragma once
// Scripted mounts for tests: each mount has a disk name and description and may appear only after a time
// on a clock, as a volume does some seconds after a device switched to mass storage. Thread-safe.
//
//     plexo::volumes::FakeVolumeService volumes(clock);
//     volumes.AddFatMount("/media/u/Wireless", "/dev/sdb1", "sdb1", 0x1A2B, 1048576000, ns, 1500.0);
//     plexo::volumes::ScopedVolumeService use(volumes);

#include "core/Clock.h"
#include "platform/volumes/VolumeService.h"

#include <mutex>

namespace plexo::volumes {

class FakeVolumeService final : public VolumeService
{
public:
    explicit FakeVolumeService(const Clock& clock = Clock::System()) : clock(clock) {}

    /** A mount whose disk `diskName` has `description` (none: the disk cannot be described), visible
        from `delayMs` after now on the clock. */
    void AddMount(MountedVolume mount, const juce::String& diskName, std::optional<DiskDescription> description,
                  double delayMs = 0.0);

    /** A FAT volume described as the Linux service describes it: its identifier made from the FAT id and
        the size in sectors. */
    void AddFatMount(const juce::String& mountPoint, const juce::String& source, const juce::String& diskName,
                     std::uint32_t fatId, std::int64_t sizeBytes, const VolumeUuid& ns, double delayMs = 0.0);

    void RemoveMount(const juce::String& mountPoint);

    /** How often the mounts were listed. */
    int ListCount() const;

    std::vector<MountedVolume> ListMounts() const override;
    std::optional<DiskDescription> DescribeDisk(const juce::String& diskName) const override;

    /** The free bytes every path reports (0 at start, as an unreadable figure). */
    void SetBytesFree(std::uint64_t bytes);
    std::uint64_t BytesFree(const juce::File& path) const override;

private:
    struct Entry
    {
        MountedVolume mount;
        juce::String diskName;
        std::optional<DiskDescription> description;
        double visibleFromMs = 0.0;
    };

    const Clock& clock;
    mutable std::mutex mutex;
    std::vector<Entry> entries;
    mutable int listCount = 0;
    std::uint64_t bytesFree = 0;
};

} // namespace plexo::volumes
