/*
 * Every value set here comes from a constant or a loop index, so repeated calls fill the record
 * with the same contents and timings of its use stay comparable.
 */
#pragma once
// A session record of four device channels, two virtual channels and the sounds channel, as benchmarks save it.

#include "session/SessionData.h"

#include <string>

namespace plexo::bench {

inline SessionData FourDeviceSession()
{
    SessionData data;
    data.audioDevices.resize(4);
    for (size_t i = 0; i < data.audioDevices.size(); ++i)
    {
        auto& device = data.audioDevices[i];
        // The index keeps the channels apart: device 2 gets the session UID 1002, 18, the serial
        // number SN-0002 and an input level of 0.2 dB.
        device.uid.sessionUID = { static_cast<int32_t>(1000 + i), 18 };
        device.name = "Microphone & Co " + std::to_string(i);
        device.inputLevelDB = 0.1f * static_cast<float>(i);
        device.position = static_cast<int32_t>(i);
        device.product = 53;
        device.sn = "SN-000" + std::to_string(i);
        device.fwVersion = "1.2.3";
        device.compressor.enabled = 1;
        device.headphoneIndex = static_cast<int32_t>(i);
        for (auto& mix : device.mixes)
            mix.outputLevelDB = -6.5f;
    }
    data.virtualDevices.resize(2);
    data.virtualDevices[0].name = "SYSTEM";
    data.virtualDevices[1].name = "VIRTUAL";
    data.sounds.uid.sessionUID.commsUID = 8;
    data.sounds.name = "SOUNDS";
    // The keys differ only in their first number, 0 to 3, which stays clear of the 1000 to 1003
    // used above.
    for (uint32_t i = 0; i < 4; ++i)
        data.cachedDevices[ChannelUID { { static_cast<int32_t>(i), 16 }, 1 }] = CachedDevice {};
    return data;
}

} // namespace plexo::bench
