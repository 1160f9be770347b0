#pragma once
// Mounted file systems and the disks under them: the platform service behind the search for a wireless
// transmitter's mass-storage volume.
//
// The search lists the mounts (mount point and source text), turns a mount's source into a disk name and
// asks for that disk's size and volume identifier. Transmitters name their FAT volume with a name-based
// (MD5, version 3) UUID made from a namespace of the firmware's and the transmitter's storage identifier and
// size; MakeVolumeUuid is that recipe. The namespace is a setting of the application (32 hex digits),
// configured here once at start-up; without it no volume ever matches.

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace plexo::volumes {

/** 16 bytes of a UUID, in the order RFC 4122 writes them. */
using VolumeUuid = std::array<std::uint8_t, 16>;

/** One mounted file system. */
struct MountedVolume
{
    juce::String mountPoint; // where it is mounted
    juce::String source;     // what is mounted, as the system names it ("/dev/sdb1", "msdos://disk4s1/NAME")
};

/** What the system knows of one disk. */
struct DiskDescription
{
    std::int64_t mediaSize = 0; // bytes
    VolumeUuid volumeUuid {};
};

class VolumeService
{
public:
    virtual ~VolumeService() = default;

    /** The mounted file systems, in the system's order. Empty when they cannot be listed. */
    virtual std::vector<MountedVolume> ListMounts() const = 0;

    /** The size and volume identifier of a disk by its name ("sdb1", "disk4s1"); empty when the disk is
        unknown, its name is not a plain name, or it has no identifier. */
    virtual std::optional<DiskDescription> DescribeDisk(const juce::String& diskName) const = 0;

    /** Bytes an unprivileged writer may still use on the volume that holds the path (the nearest existing
        folder above it when it does not exist yet); 0 when that cannot be read. */
    virtual std::uint64_t BytesFree(const juce::File& path) const = 0;
};

/** The service in use: the Linux one unless a test installed another. Any thread. */
VolumeService& GetVolumeService();

/** Installs a service (not owned); nullptr restores the Linux one. Returns the one installed before. */
VolumeService* SetVolumeService(VolumeService* service);

/** Installs a service for the life of the object, then restores the previous one. */
class ScopedVolumeService
{
public:
    explicit ScopedVolumeService(VolumeService& service) : previous(SetVolumeService(&service)) {}
    ~ScopedVolumeService() { SetVolumeService(previous); }
    ScopedVolumeService(const ScopedVolumeService&) = delete;
    ScopedVolumeService& operator=(const ScopedVolumeService&) = delete;

private:
    VolumeService* previous;
};

/** The key of the application setting that holds the namespace. */
inline constexpr const char* kNamespaceSettingKey = "wirelessVolumeNamespace";

/** The namespace of 32 hex digits (dashes and spaces ignored); empty for any other text. */
std::optional<VolumeUuid> ParseVolumeNamespace(const juce::String& text);

/** The configured namespace; empty until configured. Any thread. */
std::optional<VolumeUuid> GetVolumeNamespace();

/** Configures the namespace (empty clears it). Returns the previous one. */
std::optional<VolumeUuid> SetVolumeNamespace(const std::optional<VolumeUuid>& ns);

/** The name-based version-3 UUID of a transmitter volume: MD5 over the namespace, the storage identifier
    (4 bytes, least significant first) and the size in 512-byte sectors (4 bytes, least significant first),
    with the version and variant bits set. */
VolumeUuid MakeVolumeUuid(const VolumeUuid& ns, std::uint32_t identifier, std::uint32_t sectors);

/** The UUID as 32 lower-case hex digits in 8-4-4-4-12 groups. */
juce::String ToString(const VolumeUuid& uuid);

} // namespace plexo::volumes
