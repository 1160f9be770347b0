#pragma once
// A DeviceObjectAccess for tests and benchmarks that know no device classes: no object is any of them.

#include "devices/session/SessionServices.h"

#include <cstdint>
#include <optional>

namespace plexo {

class NoDeviceObjectAccess final : public DeviceObjectAccess
{
public:
    bool IsWirelessTransmitter(CommsTargeteable&) override { return false; }
    void SetMassStorage(CommsTargeteable&, bool) override {}
    std::optional<std::uint32_t> GetStorageIdentifier(CommsTargeteable&) override { return std::nullopt; }
    CommsTargeteable* GetTransmitter(CommsTargeteable&, int) override { return nullptr; }
    std::optional<TransmitterReport> ReadTransmitter(CommsTargeteable&) override { return std::nullopt; }
    bool RequestRestoreOnAttach(CommsTargeteable&) override { return false; }
};

} // namespace plexo
