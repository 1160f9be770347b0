#include "sim/SimulatedStorageTransmitter.h"

namespace plexo::sim {

void SimulatedStorageTransmitter::SetVolume(volumes::FakeVolumeService& s, Volume v)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    service = &s;
    volume = std::move(v);
}

int SimulatedStorageTransmitter::Mounts() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return mounts;
}

bool SimulatedStorageTransmitter::HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length)
{
    if (reportId == 1 && length > 1)
    {
        if (payload[0] == 'J')
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            Answer(1, {'J', 0}, length);
            return true;
        }
        if (payload[0] == 'Q' && payload[1] == 0)
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            if (service != nullptr)
            {
                service->AddFatMount(volume.mountPoint, volume.source, volume.diskName, volume.fatId,
                                     volume.sizeBytes, volume.ns, volume.mountDelayMs);
                ++mounts;
            }
        }
    }
    return SimulatedWirelessDevice::HandleOutputReport(reportId, payload, length);
}

} // namespace plexo::sim
