#pragma once
// The settings that only some wireless models have, one small component each. A model inherits the
// components it needs beside its receiver or transmitter base; each owns its properties, sends a user's
// change at once through the owning device and is read by its own poll or by the owner's.
//
// Wire addressing of a component with (command, address, swap): a set is [command, address, value], or
// [address, command, value] when swapped (a transmitter reached through its receiver: relay command 13 + i
// with the setting's identifier in byte 1); the owner reads it with [command, 1, address].

#include "devices/models/BrisaProcessingParams.h"
#include "devices/models/WirelessDevice.h"

#include <atomic>
#include <cstdint>

namespace plexo {

/** What every component shares: the owning device, its `updating` flag, and the pending flag that a user
    change sets so the next polled delivery (read before the change was sent) is dropped once. */
class WirelessComponentBase
{
public:
    WirelessComponentBase(WirelessDevice& owner, bool& updatingFlag) : device(&owner), ownerUpdating(&updatingFlag) {}

    std::atomic<bool> pending {false};
    WirelessDevice* const device;
    bool* const ownerUpdating;

protected:
    /** Marks a user change in flight. */
    void MarkPending() { pending.exchange(true); }

    /** The delivery rule for polled values: at once or posted, only while the owner exists, dropped when
        `pending` was set, stored with the owner's `updating` set. */
    template <typename Apply>
    void DeliverPolled(bool refresh, Apply&& apply)
    {
        device->Deliver(refresh, [this, fn = std::forward<Apply>(apply)]() mutable {
            if (pending.exchange(false))
                return;
            ScopedFlag guard(*ownerUpdating);
            fn();
        });
    }

    /** Connects the usual setter: unless updating, mark pending and send the value's low byte addressed by
        (command, address, swap). */
    template <typename T>
    void ConnectSetter(Property<T>& property, std::uint8_t command, std::uint8_t address, bool swap)
    {
        setter = property.Changed.connect([this, command, address, swap](const T& v) {
            if (*ownerUpdating)
                return;
            MarkPending();
            device->SetAddressed(command, address, swap, LowByte(v));
        });
    }

    /** Gets one byte of `command` and delivers it into `property`. */
    bool PollByte(Property<std::uint8_t>& property, std::uint8_t command, bool refresh)
    {
        std::uint8_t value = 0;
        if (!device->GetByte(command, value))
            return false;
        DeliverPolled(refresh, [&property, value] { property.Set(value); });
        return true;
    }

    static std::uint8_t LowByte(const HighPassFiltrable& v) { return std::uint8_t(v.value & 0xFF); }
    template <typename T>
    static std::uint8_t LowByte(const T& v)
    {
        return std::uint8_t(v);
    }

    sigslot::scoped_connection setter;
};

} // namespace plexo

class WirelessBackLight : public plexo::WirelessComponentBase
{
public:
    WirelessBackLight(WirelessDevice& device, bool& updating);
    bool Poll(bool refresh) { return PollByte(backLight, 4, refresh); }

    Property<std::uint8_t> backLight {0};
};

class WirelessSafetyChannel : public plexo::WirelessComponentBase
{
public:
    WirelessSafetyChannel(WirelessDevice& device, bool& updating);
    bool Poll(bool refresh) { return PollByte(safetyChannel, 7, refresh); }

    Property<std::uint8_t> safetyChannel {0};
};

class WirelessLEDsBrightness : public plexo::WirelessComponentBase
{
public:
    WirelessLEDsBrightness(WirelessDevice& device, bool& updating, std::uint8_t command, std::uint8_t address, bool swap);

    Property<WirelessDevice::LEDsBrightnessType> ledsBrightness {WirelessDevice::LEDsBrightnessType(0xDF)};
    const std::uint8_t ledsCommand, ledsAddress;
};

class WirelessLavGain : public plexo::WirelessComponentBase
{
public:
    WirelessLavGain(WirelessDevice& device, bool& updating, std::uint8_t command, std::uint8_t address, bool swap);

    Property<std::uint8_t> lavGain {0};
    const std::uint8_t lavCommand, lavAddress;
};

class WirelessQuizoLockMute : public plexo::WirelessComponentBase
{
public:
    WirelessQuizoLockMute(WirelessDevice& device, bool& updating, std::uint8_t command, std::uint8_t address, bool swap);

    Property<bool> lockMute {false};
};

class WirelessTimeoutEnabled : public plexo::WirelessComponentBase
{
public:
    WirelessTimeoutEnabled(WirelessDevice& device, bool& updating, std::uint8_t command);

    Property<bool> timeoutEnabled {false};
};

/** The high-pass filter setting: [command, 0, low byte of the value]. */
class WirelessHpf : public plexo::WirelessComponentBase
{
public:
    WirelessHpf(WirelessDevice& device, bool& updating, std::uint8_t command);

    Property<HighPassFiltrable> hpf;
};

/** Dropout switch, [33, 0, value]. It has no pending flag: every user change is sent. */
class WirelessDropoutEnabled
{
public:
    WirelessDropoutEnabled(WirelessDevice& device, bool& updating);

    Property<bool> dropoutEnabled {false};

private:
    sigslot::scoped_connection setter;
};

/** Automatic gain: the mode byte (2..32 also carry a level, value - 2) and the level. */
class WirelessTrimwise : public plexo::WirelessComponentBase
{
public:
    WirelessTrimwise(WirelessDevice& device, bool& updating, std::uint8_t command);

    /** Get `command`, 2 bytes: mode and level. */
    bool Poll(bool refresh);

    Property<WirelessDevice::TrimwiseMode> trimwiseMode {WirelessDevice::TrimwiseMode(2)};
    Property<std::uint8_t> trimwiseLevel {20};
    const std::uint8_t trimwiseCommand;
};

/** The pairing states of a receiver's two transmitters, commands 24 and 25. "Paired" (2) is only ever
    reported by the device, never sent: 1 starts pairing, 0 removes it. */
class WirelessPairing : public plexo::WirelessComponentBase
{
public:
    WirelessPairing(WirelessDevice& device, bool& updating);

    bool Poll(bool refresh);

    Property<WirelessDevice::PairingState> pairingState1 {WirelessDevice::PairingState(0)};
    Property<WirelessDevice::PairingState> pairingState2 {WirelessDevice::PairingState(0)};

private:
    void Send(std::uint8_t command, WirelessDevice::PairingState state);
    sigslot::scoped_connection setter2;
};

/** Whether the device sits in its charge case, and the case's id: command 32, 5 bytes. Asked at most ten
    times successfully by the poll. */
class WirelessChargeCase
{
public:
    explicit WirelessChargeCase(WirelessDevice& device);

    bool Poll(bool refresh);

    /** Reads command 32 now, whatever the count, and decodes it. */
    bool Query(bool& nowInCase, juce::String& id);

    /** Byte 0 = 1: in the case, bytes 1..4 the id (little-endian, "%08X" when non-zero). Else out, no id. */
    static void Decode(const std::uint8_t* bytes, bool& nowInCase, juce::String& id);

    Property<bool> inCase {false};
    Property<juce::String> caseId;
    std::atomic<std::uint64_t> pollCount {0};

private:
    WirelessDevice& owner;
};
