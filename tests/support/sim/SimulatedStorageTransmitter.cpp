/*
 * Keeps one volume description and adds it to the fake volume service on each Publish, counting
 * the mounts.
 */
#include "sim/SimulatedStorageTransmitter.h"

namespace plexo::sim {

// The service is kept by address, so it must outlive any later Publish.
void TransmitterVolume::Set(volumes::FakeVolumeService& s, Volume v)
{
    std::lock_guard<std::mutex> lock(mutex);
    service = &s;
    volume = std::move(v);
}

void TransmitterVolume::Publish()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (service == nullptr)
        return;
    service->AddFatMount(volume.mountPoint, volume.source, volume.diskName, volume.fatId, volume.sizeBytes, volume.ns,
                         volume.mountDelayMs);
    ++mounts;
}

int TransmitterVolume::Mounts() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return mounts;
}

} // namespace plexo::sim
