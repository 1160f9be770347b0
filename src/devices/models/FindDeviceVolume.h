#pragma once
// The search for a wireless transmitter's mass-storage volume among the mounted file systems.
//
// Only mounts whose mount point holds "Wireless" or "Quizo" are looked at. A transmitter names its volume
// with the version-3 UUID of (namespace, storage identifier, size in 512-byte sectors); the mount whose disk
// carries exactly the UUID expected for the given identifier is the transmitter's. Keeps no state; any
// thread.

#include "platform/volumes/VolumeService.h"

#include <juce_core/juce_core.h>

/** The mount point of the volume of the transmitter whose storage identifier is `serial` (hex digits read
    in order, other characters skipped), on the installed volume service with the configured namespace;
    empty when none matches or no namespace is configured. The transmitter backup searches with it unless
    given another search; its shape is the device session's `Services::findDeviceVolume`. */
juce::String FindDeviceVolume(const juce::String& serial);

namespace plexo {

/** The same search on a given service and namespace. */
juce::String FindDeviceVolumeOn(const juce::String& serial, const volumes::VolumeService& volumes,
                                const volumes::VolumeUuid& ns);

/** The disk name in a mount source: "msdos://disk4s1/NAME" gives "disk4s1" (the text after the first 8
    characters, up to its first "/"), "/dev/disk4s1" gives "disk4s1" (the text after the first 5). Empty
    when the source is too short or no name stands there. */
juce::String DiskNameFromMountSource(const juce::String& source);

/** The identifier a transmitter's volume must carry. */
volumes::VolumeUuid ExpectedVolumeUuid(const juce::String& serial, std::int64_t mediaSize,
                                       const volumes::VolumeUuid& ns);

} // namespace plexo
