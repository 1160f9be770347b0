/*
 * Looks up wireless features behind the generic CommsTargeteable by casting to the concrete class
 * on each call; an object of another class is not an error but gets false, empty, null or no
 * action.
 */
#include "devices/session/WirelessModelObjects.h"

#include "devices/models/WirelessRxDevice.h"
#include "devices/models/WirelessTxDevice.h"
#include "devices/models/WirelessTxThruDevice.h"

namespace plexo {

bool WirelessModelObjects::IsWirelessTransmitter(CommsTargeteable& object)
{
    return dynamic_cast<WirelessTxDevice*>(&object) != nullptr;
}

void WirelessModelObjects::SetMassStorage(CommsTargeteable& object, bool on)
{
    if (auto* transmitter = dynamic_cast<WirelessTxDevice*>(&object))
        transmitter->SetMassStorage(on);
}

std::optional<std::uint32_t> WirelessModelObjects::GetStorageIdentifier(CommsTargeteable& object)
{
    if (auto* transmitter = dynamic_cast<WirelessTxDevice*>(&object))
        return transmitter->report15Value.Get();
    return std::nullopt;
}

CommsTargeteable* WirelessModelObjects::GetTransmitter(CommsTargeteable& receiver, int index)
{
    auto* rx = dynamic_cast<WirelessRxDevice*>(&receiver);
    if (rx == nullptr)
        return nullptr;
    // Index 0 gives transmitter1, 1 gives transmitter2, and others such as 2 or -1 give null. The
    // pointer is borrowed from the receiver.
    return index == 0 ? rx->transmitter1.get() : index == 1 ? rx->transmitter2.get() : nullptr;
}

std::optional<TransmitterReport> WirelessModelObjects::ReadTransmitter(CommsTargeteable& transmitter)
{
    // Looks for WirelessTxThruDevice here, not the WirelessTxDevice that the methods above test
    // for.
    auto* tx = dynamic_cast<WirelessTxThruDevice*>(&transmitter);
    if (tx == nullptr)
        return std::nullopt;
    return TransmitterReport { tx->present.Get(), tx->productId.Get(), tx->firmwareVersion.Get() };
}

bool WirelessModelObjects::RequestRestoreOnAttach(CommsTargeteable&) { return false; }

} // namespace plexo
