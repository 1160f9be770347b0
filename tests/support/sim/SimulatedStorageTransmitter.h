#pragma once
// A simulated wireless transmitter with recordings on board: besides the settings protocol it answers the
// updater's "J" with "A", and on a mass-storage request ("Q", byte 1 = 0) it publishes its FAT volume in a
// fake volume service after a delay, as the system mounts it.
//
//     auto tx = std::make_shared<plexo::sim::SimulatedStorageTransmitter>(30, "1A2B");
//     tx->SetVolume(volumes, {"/tmp/x/Wireless", "/dev/sdb1", "sdb1", 0x1A2B, 1048576000, ns, 1500.0});
//     rig.Plug(tx);

#include "platform/volumes/FakeVolumeService.h"
#include "sim/SimulatedWirelessDevice.h"

namespace plexo::sim {

class SimulatedStorageTransmitter : public SimulatedWirelessDevice
{
public:
    struct Volume
    {
        juce::String mountPoint;
        juce::String source;
        juce::String diskName;
        std::uint32_t fatId = 0;
        std::int64_t sizeBytes = 0;
        volumes::VolumeUuid ns {};
        double mountDelayMs = 0.0;
    };

    using SimulatedWirelessDevice::SimulatedWirelessDevice;

    /** The volume to publish in `service` when mass storage is switched on. */
    void SetVolume(volumes::FakeVolumeService& service, Volume volume);

    /** Times the volume was published. */
    int Mounts() const;

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override;

private:
    volumes::FakeVolumeService* service = nullptr;
    Volume volume;
    int mounts = 0;
};

} // namespace plexo::sim
