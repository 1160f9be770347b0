#pragma once
// The devices of the program's virtual audio driver.
//
// Elsewhere a separate driver publishes them; here they exist inside the process. They come in pairs: a
// device that other applications play into and record from, and the device the console reads and writes.
// What applications play into the base device reaches the console on the inputs of "_4" ("_2" on "_5"); what
// the console writes to "_4" and "_5" is what applications record from the base device and "_2"; the stream
// mix the console writes to "_6" is what they record from "_3". The console's own output never comes back on
// any of its inputs.
//
// No other application reaches these devices in this process: the console reads silence on them and its
// output to them goes nowhere, unless something (a test) stands in for the applications of a pair.

#include <array>

namespace plexo {

struct VirtualAudioDeviceSpec
{
    const char* uid;
    const char* name;
    int inputs;
    int outputs;
    int pair; // index of the applications' device of this device's pair (its own index when it is that one)
};

/** The six devices in the order the driver publishes them. */
const std::array<VirtualAudioDeviceSpec, 6>& VirtualAudioDevices();

/** Index of the virtual device with exactly this UID, -1 when it is none of them. */
int FindVirtualAudioDevice(const char* uid);

/** Whether a virtual device is the console's side of its pair ("_4", "_5", "_6"). */
bool IsConsoleSideVirtualDevice(int index) noexcept;

/** Other applications at the far side of one pair. Both calls come from the console's audio thread, once per
    block, and must neither block nor allocate. */
class VirtualAudioApplications
{
public:
    virtual ~VirtualAudioApplications() = default;
    /** Fills what the applications play into the pair, as the console reads it. */
    virtual void Play(float* const* channels, int numChannels, int numSamples) noexcept = 0;
    /** Takes what the console wrote to the pair, as the applications record it. */
    virtual void Record(const float* const* channels, int numChannels, int numSamples) noexcept = 0;
};

/** Puts applications at the far side of the pair of a device (either device of the pair names it); null takes
    them away. The caller keeps them alive until they are taken away and no console block runs any more. */
void ConnectVirtualAudioApplications(int index, VirtualAudioApplications* applications) noexcept;

/** The applications at the far side of the pair of a device, or null. Any thread. */
VirtualAudioApplications* VirtualAudioApplicationsOf(int index) noexcept;

} // namespace plexo
