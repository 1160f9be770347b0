#include "platform/audio/VirtualAudioDriver.h"

#include <cstring>

namespace plexo {

const std::array<VirtualAudioDeviceSpec, 6>& VirtualAudioDevices()
{
    static const std::array<VirtualAudioDeviceSpec, 6> devices { {
        { "TaloPlexoAudioDevice_UID", "TALO Plexo Virtual 1", 2, 2, 0 },
        { "TaloPlexoAudioDevice_UID_2", "TALO Plexo Virtual 2", 2, 2, 1 },
        { "TaloPlexoAudioDevice_UID_3", "TALO Plexo Stream In", 2, 0, -1 },
        { "TaloPlexoAudioDevice_UID_4", "TALO Plexo Virtual 4", 2, 2, 3 },
        { "TaloPlexoAudioDevice_UID_5", "TALO Plexo Virtual 5", 2, 2, 4 },
        { "TaloPlexoAudioDevice_UID_6", "TALO Plexo Stream Out", 0, 2, 2 },
    } };
    return devices;
}

int FindVirtualAudioDevice(const char* uid)
{
    const auto& devices = VirtualAudioDevices();
    for (size_t i = 0; i < devices.size(); ++i)
        if (std::strcmp(devices[i].uid, uid) == 0)
            return (int) i;
    return -1;
}

} // namespace plexo
