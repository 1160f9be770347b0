#pragma once
// What the device session needs of parts that live above it or beside it: the firmware updater and its
// package fetcher, the transmitters' volume search and the device objects' few session-facing operations.
// Each is a small interface here; the real parts plug in through the adapters below.

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"
#include "devices/hid/FirmwareVersion.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <optional>

class CommsTargeteable;
class HidDevices;
struct SessionInfo;

namespace plexo {

/** The updater state that means an update has started on the updater's target. */
constexpr int kUpdaterStateUpdating = 2;

/** The firmware updater as the device session follows it. */
class SessionUpdater
{
public:
    virtual ~SessionUpdater() = default;

    /** The HID target the updater works on; -1 when none. */
    virtual int Target() const = 0;
    /** Connects to the updater's state reports (the state as its number). */
    virtual sigslot::connection ConnectStateChanged(std::function<void(int)> slot) = 0;
    /** Connects to the end of an update (its final state as a number). */
    virtual sigslot::connection ConnectFinished(std::function<void(int)> slot) = 0;
    /** The firmware version available for a product, packed major | minor << 8 | patch << 16. */
    virtual std::uint32_t GetAvailableVersion(std::uint16_t productId) = 0;
};

/**
    Adapts an updater with a `Target` property and `StateChanged` and `Finished` signals of its state type,
    and a package fetcher with `GetAvailableVersion`, to SessionUpdater.
*/
template <typename Updater, typename Fetcher>
class SessionUpdaterFor final : public SessionUpdater
{
public:
    SessionUpdaterFor(Updater& updater, Fetcher& fetcher) : updater(updater), fetcher(fetcher) {}

    int Target() const override { return updater.Target.Get(); }
    sigslot::connection ConnectStateChanged(std::function<void(int)> slot) override
    {
        return updater.StateChanged.connect([slot = std::move(slot)](auto state) { slot(int(state)); });
    }
    sigslot::connection ConnectFinished(std::function<void(int)> slot) override
    {
        return updater.Finished.connect([slot = std::move(slot)](auto state) { slot(int(state)); });
    }
    std::uint32_t GetAvailableVersion(std::uint16_t productId) override
    {
        return std::uint32_t(fetcher.GetAvailableVersion(productId));
    }

private:
    Updater& updater;
    Fetcher& fetcher;
};

/** Finds the mounted volume of a transmitter from its storage identifier; empty when none is mounted. */
using FindDeviceVolumeFunction = std::function<juce::String(const juce::String& identifier)>;

/** What a transmitter object reached through a receiver reports of itself. */
struct TransmitterReport
{
    bool present = false;
    std::uint16_t product = 0;
    FirmwareVersion firmwareVersion {};
    juce::String serialNumber;
};

/**
    The device objects' operations that the session itself calls. Device objects are held as CommsTargeteable;
    these answer for the classes the device-model layer defines (WirelessTxDevice, WirelessRxDevice with its
    two WirelessTxThruDevice objects, OrlaSeries).
*/
class DeviceObjectAccess
{
public:
    virtual ~DeviceObjectAccess() = default;

    /** Whether the object is a wireless transmitter (a WirelessTxDevice). */
    virtual bool IsWirelessTransmitter(CommsTargeteable& object) = 0;
    /** WirelessTxDevice::SetMassStorage; nothing for other objects. */
    virtual void SetMassStorage(CommsTargeteable& object, bool on) = 0;
    /** The storage identifier a transmitter reported; empty for other objects. */
    virtual std::optional<std::uint32_t> GetStorageIdentifier(CommsTargeteable& object) = 0;
    /** A receiver's first (index 0) or second (1) transmitter object; null when the object is no WirelessRxDevice. */
    virtual CommsTargeteable* GetTransmitter(CommsTargeteable& receiver, int index) = 0;
    /** What a transmitter object reports; empty when it is no transmitter reached through a receiver. */
    virtual std::optional<TransmitterReport> ReadTransmitter(CommsTargeteable& transmitter) = 0;
    /** Sets OrlaSeries::restoreOnAttach; false (nothing done) for other objects. */
    virtual bool RequestRestoreOnAttach(CommsTargeteable& object) = 0;

    // Chaining. The defaults build nothing, so a record gets its identity and its input-gain join only.

    /** The device object of a device type, built with the options of the session's host code; null for none. */
    virtual std::unique_ptr<CommsTargeteable> Build(int /*type*/, HidDevices& /*hid*/, int /*hostCode*/) { return nullptr; }
    /** Switches an object's polling on (wireless objects and USB microphones): called once the message
        thread owns the object, so no poll runs while another thread still builds or attaches it. */
    virtual void StartPolling(CommsTargeteable&) {}
    /** Switches an object's polling off again, so it may be lent to another thread and handed back by
        StartPolling. Message thread. */
    virtual void StopPolling(CommsTargeteable&) {}
    /** The model binder of the type and the direct joins that go with it, in their order. */
    virtual void Join(int /*type*/, SessionInfo&, CommsTargeteable&) {}
    /** Undoes Join, in the unbinders' order. */
    virtual void Unjoin(int /*type*/, SessionInfo&, CommsTargeteable&) {}
    /** Joins a transmitter record (type 13, 14) with the receiver's transmitter object, high-pass included. */
    virtual void JoinTransmitter(SessionInfo&, CommsTargeteable&, Property<std::vector<BaseSessionInfo::UID>>&) {}
    /** Undoes JoinTransmitter. */
    virtual void UnjoinTransmitter(SessionInfo&, CommsTargeteable&) {}
    /** The `present` property of a transmitter object reached through a receiver; null for other objects. */
    virtual Property<bool>* TransmitterPresent(CommsTargeteable&) { return nullptr; }
    /** Whether a transmitter record holds the transmitter object's recording mode, button mode and switch. */
    virtual bool TransmitterInSync(SessionInfo&, CommsTargeteable&) { return true; }
    /** Puts a TolvaUsb's or a Farovin's processing back to the values it has after an update (types 23, 24). */
    virtual void ApplyPostUpdateDefaults(int /*type*/, CommsTargeteable&) {}
};

} // namespace plexo
