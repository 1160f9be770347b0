/*
 * Holds the fixed table of virtual devices and, for each pair, a pointer to whatever stands in for
 * its applications. A device index is checked, mapped through the table to its pair, and that
 * number picks the slot to store or load. Both devices of a pair therefore share one slot.
 */
#include "platform/audio/VirtualAudioDriver.h"

#include <atomic>
#include <cstring>

namespace plexo {
namespace {

// Indexed by a spec's pair value, so slots 0 to 2 are the ones used. Not owned.
std::array<std::atomic<VirtualAudioApplications*>, 6> applicationsOfPair {};

bool IsVirtualIndex(int index) noexcept { return index >= 0 && index < (int) VirtualAudioDevices().size(); }

} // namespace

const std::array<VirtualAudioDeviceSpec, 6>& VirtualAudioDevices()
{
    static const std::array<VirtualAudioDeviceSpec, 6> devices { {
        { "TaloPlexoAudioDevice_UID", "TALO Plexo Virtual 1", 2, 2, 0 },
        { "TaloPlexoAudioDevice_UID_2", "TALO Plexo Virtual 2", 2, 2, 1 },
        { "TaloPlexoAudioDevice_UID_3", "TALO Plexo Stream In", 2, 0, 2 },
        { "TaloPlexoAudioDevice_UID_4", "TALO Plexo Virtual 4", 2, 2, 0 },
        { "TaloPlexoAudioDevice_UID_5", "TALO Plexo Virtual 5", 2, 2, 1 },
        { "TaloPlexoAudioDevice_UID_6", "TALO Plexo Stream Out", 0, 2, 2 },
    } };
    return devices;
}

int FindVirtualAudioDevice(const char* uid)
{
    // A linear scan with an exact comparison; uid must not be null.
    const auto& devices = VirtualAudioDevices();
    for (size_t i = 0; i < devices.size(); ++i)
        if (std::strcmp(devices[i].uid, uid) == 0)
            return (int) i;
    return -1;
}

bool IsConsoleSideVirtualDevice(int index) noexcept
{
    // Index 3 has pair 0, so true; index 0 is its own pair, so false.
    return IsVirtualIndex(index) && VirtualAudioDevices()[(size_t) index].pair != index;
}

void ConnectVirtualAudioApplications(int index, VirtualAudioApplications* applications) noexcept
{
    if (IsVirtualIndex(index))
        applicationsOfPair[(size_t) VirtualAudioDevices()[(size_t) index].pair].store(applications,
                                                                                     std::memory_order_release);
}

VirtualAudioApplications* VirtualAudioApplicationsOf(int index) noexcept
{
    if (!IsVirtualIndex(index))
        return nullptr;
    // Pairs with the release store, so a reader that sees the pointer also sees the object as set
    // up before it was connected.
    return applicationsOfPair[(size_t) VirtualAudioDevices()[(size_t) index].pair].load(std::memory_order_acquire);
}

} // namespace plexo
