/*
 * Plays back scripted mounts and disks from one list of entries. Adding a mount stamps it with the
 * clock time from which it shows, and the listing and describing calls skip entries whose time has
 * not come, so a test makes a volume appear by advancing its clock. One mutex guards the entries,
 * the list counter and the free-space figure.
 */
#include "platform/volumes/FakeVolumeService.h"

#include <algorithm>

namespace plexo::volumes {

void FakeVolumeService::AddMount(MountedVolume mount, const juce::String& diskName,
                                 std::optional<DiskDescription> description, double delayMs)
{
    const double visibleFrom = clock.NowMs() + delayMs;
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back({std::move(mount), diskName, description, visibleFrom});
}

void FakeVolumeService::AddFatMount(const juce::String& mountPoint, const juce::String& source,
                                    const juce::String& diskName, std::uint32_t fatId, std::int64_t sizeBytes,
                                    const VolumeUuid& ns, double delayMs)
{
    DiskDescription description;
    description.mediaSize = sizeBytes;
    // The same recipe as the Linux service, with the size in 512-byte sectors: 1048576000 bytes
    // give 2048000.
    description.volumeUuid = MakeVolumeUuid(ns, fatId, std::uint32_t(sizeBytes / 512));
    AddMount({mountPoint, source}, diskName, description, delayMs);
}

void FakeVolumeService::RemoveMount(const juce::String& mountPoint)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Drops each entry with this mount point, including those not visible yet.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return e.mount.mountPoint == mountPoint; }),
                  entries.end());
}

int FakeVolumeService::ListCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return listCount;
}

std::vector<MountedVolume> FakeVolumeService::ListMounts() const
{
    const double now = clock.NowMs();
    std::lock_guard<std::mutex> lock(mutex);
    // Counted even when no mount is visible yet, so a test can see how often a caller polled.
    ++listCount;
    std::vector<MountedVolume> mounts;
    for (const auto& e : entries)
        if (now >= e.visibleFromMs)
            mounts.push_back(e.mount);
    return mounts;
}

std::optional<DiskDescription> FakeVolumeService::DescribeDisk(const juce::String& diskName) const
{
    const double now = clock.NowMs();
    std::lock_guard<std::mutex> lock(mutex);
    // The first visible entry with the name decides, even if it has no description; an unknown
    // disk gives the same empty result.
    for (const auto& e : entries)
        if (now >= e.visibleFromMs && e.diskName == diskName)
            return e.description;
    return std::nullopt;
}

void FakeVolumeService::SetBytesFree(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(mutex);
    bytesFree = bytes;
}

std::uint64_t FakeVolumeService::BytesFree(const juce::File&) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return bytesFree;
}

} // namespace plexo::volumes
