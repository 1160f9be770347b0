#pragma once
// Simulated wireless receivers and transmitters, speaking the settings protocol from the device side.
//
//  * report 9: get [command, 1, parameter] -> [command, "A", value bytes...]; set [command, selector,
//    bytes...] -> [command, "A"] (the value is stored). Replies have the request's length (27 or 36).
//  * report 1 (16 bytes): "B" -> ["B", "A", updater flag]; "Y" sets the flag, "N" clears it and answers
//    ["N", "A"]; 8-byte "Q" switches mass storage (byte 1: 0 on, 1 off) and is never answered.
//  * report 15 (62 bytes): [0, 1, ...] -> [0, "A", 0, value LE32, ...].
//
// The receiver also relays for two transmitter slots: status (command 11 + i), name (15 + i), relay sets
// [13 + i, identifier, value], the empty-slot command (26 + i).
//
// Replies can be delayed (bus clock), withheld (silent) or refused; the reply script of SimulatedHidDevice
// goes first, so a test can also answer a single request its own way.
//
//     auto rx = std::make_shared<plexo::sim::SimulatedWirelessReceiver>(42, "RX1");
//     rx->SetValue(0, {80});                 // battery 80
//     rx->Slot(0).productId = 30;            // a transmitter in slot 0
//     rig.Plug(rx);

#include "sim/SimulatedAcknowledgingDevice.h"

#include <array>
#include <map>
#include <optional>
#include <string>

namespace plexo::sim {

class SimulatedWirelessDevice : public SimulatedAcknowledgingDevice
{
public:
    SimulatedWirelessDevice(std::uint16_t productId, const std::string& serial, std::uint16_t versionNumber = 0x0300);

    /** Value bytes a get of `command` answers with (from reply byte 2). */
    void SetValue(std::uint8_t command, Bytes value);
    Bytes Value(std::uint8_t command) const;
    /** The name as stored by command 3 (a 22-byte field). */
    void SetName(const std::string& name);

    void SetUpdaterFlag(bool on);
    bool UpdaterFlag() const;
    void SetReport15Value(std::uint32_t value);
    /** The last mass-storage switch received ("Q"); empty when none. */
    std::optional<bool> MassStorageOn() const;

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override;

    /** A get of `command` with `parameter`: fills `value` (commands without a value answer zeros); false
        answers nothing. Called under `stateMutex`. */
    virtual bool HandleGet(std::uint8_t command, std::uint8_t parameter, std::size_t payloadLength, Bytes& value);
    /** A set; stores the value bytes. Called under `stateMutex`. */
    virtual void HandleSet(std::uint8_t command, std::uint8_t selector, const std::uint8_t* data, std::size_t length);

    std::map<std::uint8_t, Bytes> values;

private:
    bool updaterFlag = false;
    std::uint32_t report15Value = 0;
    std::optional<bool> massStorageOn;
};

using SimulatedWirelessTransmitter = SimulatedWirelessDevice;

class SimulatedWirelessReceiver : public SimulatedWirelessDevice
{
public:
    struct TransmitterSlot
    {
        std::uint32_t id = 0;
        std::uint16_t version = 0;
        std::uint16_t productId = 0; // 0: no transmitter
        std::uint8_t battery = 0, switch23 = 0, switch4 = 0, command6 = 0, switch27 = 0, leds = 0, switch29 = 0,
                     lavGain = 0, trimwiseMode = 0, switch33 = 0, trimwiseLevel = 0, flags = 0;
        std::string name;
        int emptySlotCommands = 0;
    };

    SimulatedWirelessReceiver(std::uint16_t productId, const std::string& serial, std::uint16_t versionNumber = 0x0300);

    /** Slot 0 or 1; change it before the next poll (not thread-safe against a running poll). */
    TransmitterSlot& Slot(int index) { return slots[std::size_t(index & 1)]; }

    /** The status payload of a slot as the receiver sends it (payloadLength bytes). */
    static Bytes StatusPayload(const TransmitterSlot& slot, std::size_t payloadLength);

protected:
    bool HandleGet(std::uint8_t command, std::uint8_t parameter, std::size_t payloadLength, Bytes& value) override;
    void HandleSet(std::uint8_t command, std::uint8_t selector, const std::uint8_t* data, std::size_t length) override;

private:
    std::array<TransmitterSlot, 2> slots;
};

/** Text form of wire reports: one report per line, bytes as two upper-case hex digits separated by spaces. */
std::string ToHexLines(const std::vector<FakeHidReport>& reports);
/** Parses the same form (blank lines and lines starting with '#' are skipped). */
std::vector<Bytes> ParseHexLines(const std::string& text);

} // namespace plexo::sim
