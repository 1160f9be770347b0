#pragma once
// The session-facing operations of the wireless device classes: transmitters and their mass storage, the
// transmitters a receiver reaches over the air.

#include "devices/session/SessionServices.h"

namespace plexo {

class WirelessModelObjects final : public DeviceObjectAccess
{
public:
    bool IsWirelessTransmitter(CommsTargeteable& object) override;
    void SetMassStorage(CommsTargeteable& object, bool on) override;
    std::optional<std::uint32_t> GetStorageIdentifier(CommsTargeteable& object) override;
    CommsTargeteable* GetTransmitter(CommsTargeteable& receiver, int index) override;
    std::optional<TransmitterReport> ReadTransmitter(CommsTargeteable& transmitter) override;
    /** No microphone class restores its processing on attach yet. */
    bool RequestRestoreOnAttach(CommsTargeteable& object) override;
};

} // namespace plexo
