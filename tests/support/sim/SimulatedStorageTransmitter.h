#pragma once
// Simulated wireless transmitters with recordings on board: besides the settings protocol they answer the
// updater's "J" with "A", and on a mass-storage request ("Q", byte 1 = 0) they publish their FAT volume in a
// fake volume service after a delay, as the system mounts it.
//
//     auto tx = std::make_shared<plexo::sim::SimulatedStorageTransmitter>(30, "1A2B");
//     tx->SetVolume(volumes, {"/tmp/x/Wireless", "/dev/sdb1", "sdb1", 0x1A2B, 1048576000, ns, 1500.0});
//     rig.Plug(tx);
//
// SimulatedUpdatableStorageTransmitter is the same on SimulatedWirelessUpdateDevice: it also takes firmware.

#include "platform/volumes/FakeVolumeService.h"
#include "sim/SimulatedWirelessDevice.h"
#include "sim/SimulatedWirelessUpdateDevice.h"

#include <mutex>

namespace plexo::sim {

/** The volume a transmitter publishes when its mass storage is switched on. */
class TransmitterVolume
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

    void Set(volumes::FakeVolumeService& service, Volume volume);
    /** Publishes the volume (when one was set). */
    void Publish();
    int Mounts() const;

private:
    mutable std::mutex mutex;
    volumes::FakeVolumeService* service = nullptr;
    Volume volume;
    int mounts = 0;
};

template <typename Device>
class WithTransmitterStorage : public Device
{
public:
    using Volume = TransmitterVolume::Volume;
    using Device::Device;

    /** The volume to publish in `service` when mass storage is switched on. */
    void SetVolume(volumes::FakeVolumeService& service, Volume volume) { storage.Set(service, std::move(volume)); }

    /** Times the volume was published. */
    int Mounts() const { return storage.Mounts(); }

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override
    {
        if (reportId == 1 && length > 1)
        {
            if (payload[0] == 'J')
            {
                std::lock_guard<std::mutex> lock(this->stateMutex);
                this->Answer(1, { 'J', 0 }, length);
                return true;
            }
            if (payload[0] == 'Q' && payload[1] == 0)
                storage.Publish();
        }
        return Device::HandleOutputReport(reportId, payload, length);
    }

private:
    TransmitterVolume storage;
};

class SimulatedStorageTransmitter : public WithTransmitterStorage<SimulatedWirelessDevice>
{
public:
    using WithTransmitterStorage::WithTransmitterStorage;
};

class SimulatedUpdatableStorageTransmitter : public WithTransmitterStorage<SimulatedWirelessUpdateDevice>
{
public:
    using WithTransmitterStorage::WithTransmitterStorage;
};

} // namespace plexo::sim
