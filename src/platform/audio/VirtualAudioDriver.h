#pragma once
// The devices of the program's virtual audio driver.
//
// Elsewhere a separate driver publishes them; here they exist inside the process. Each is a loopback: what
// the program writes to a device's outputs comes back on the inputs of the device it is paired with one
// block later (the stream device's outputs come back on the input-only device). No other application
// reaches them.

#include <array>

namespace plexo {

struct VirtualAudioDeviceSpec
{
    const char* uid;
    const char* name;
    int inputs;
    int outputs;
    int loopbackTo; // index of the device whose inputs carry this device's outputs, -1 none
};

/** The six devices in the order the driver publishes them. */
const std::array<VirtualAudioDeviceSpec, 6>& VirtualAudioDevices();

/** Index of the virtual device with exactly this UID, -1 when it is none of them. */
int FindVirtualAudioDevice(const char* uid);

} // namespace plexo
