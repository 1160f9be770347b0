/*
 * Finds a transmitter's mount by working out the UUID its volume should carry and comparing it
 * with the one the disk has. The mount list leads to a disk name, the volume service describes
 * that disk, and its size goes into the expected UUID, so the comparison is made afresh per disk.
 * The first match wins.
 */
#include "devices/models/FindDeviceVolume.h"

namespace plexo {

juce::String DiskNameFromMountSource(const juce::String& source)
{
    if (source.contains("msdos"))
    {
        if (source.length() <= 8)
            return {};
        const auto rest = source.substring(8);
        const int slash = rest.indexOfChar('/');
        return slash > 0 ? rest.substring(0, slash) : juce::String();
    }
    return source.length() > 5 ? source.substring(5) : juce::String();
}

volumes::VolumeUuid ExpectedVolumeUuid(const juce::String& serial, std::int64_t mediaSize,
                                       const volumes::VolumeUuid& ns)
{
    // The size counts in whole 512-byte sectors: 1,073,741,824 bytes enter as 2,097,152.
    return volumes::MakeVolumeUuid(ns, std::uint32_t(serial.getHexValue32()), std::uint32_t(mediaSize / 512));
}

} // namespace plexo

juce::String FindDeviceVolume(const juce::String& serial)
{
    const auto ns = plexo::volumes::GetVolumeNamespace();
    if (!ns)
        return {};
    return plexo::FindDeviceVolumeOn(serial, plexo::volumes::GetVolumeService(), *ns);
}

juce::String plexo::FindDeviceVolumeOn(const juce::String& serial, const volumes::VolumeService& volumes,
                                       const volumes::VolumeUuid& ns)
{
    for (const auto& mount : volumes.ListMounts())
    {
        if (!mount.mountPoint.contains("Wireless") && !mount.mountPoint.contains("Quizo"))
            continue;
        const auto diskName = DiskNameFromMountSource(mount.source);
        if (diskName.isEmpty())
            continue;
        const auto disk = volumes.DescribeDisk(diskName);
        if (!disk)
            continue;
        if (ExpectedVolumeUuid(serial, disk->mediaSize, ns) == disk->volumeUuid)
            return mount.mountPoint;
    }
    return {};
}
