#pragma once
// A simulated TALO USB microphone, speaking its three HID protocols from the device side.
//
//  * settings, report 8 (10 for product 35), 27 bytes: set [command, 0, value] -> [command, "A", value];
//    get [command, 1] -> [command, "A", value]. Macro command 12 carries an index: set [12, 0, index,
//    value]; get [12, 1, index] -> [12, "A", index, value]. Restore commands 9 and 10 are acknowledged and
//    counted.
//  * short reports, report 2: 9-byte letters "D" (query [D, 0] -> [D, "A", switch]; set [D, 1, v, v]),
//    "M" (level) and "L" (unreported switch); the 27-byte "N" query -> [N, "A", status].
//  * processing, report 4 (6 for product 35), 28 bytes: register write [block, 2, register, payload] and
//    read [block, 3, register] -> [block, "A", payload]; block write [block, 0, payload] and read
//    [block, 1] -> [block, "A", payload]. Registers and blocks start zeroed.
//
// Replies echo the request's length. They can be delayed (bus clock), withheld or refused, and the reply
// script of SimulatedHidDevice goes first, so one request can be answered differently.

#include "sim/SimulatedAcknowledgingDevice.h"

#include <array>
#include <map>
#include <utility>

namespace plexo::sim {

class SimulatedUsbMicrophone : public SimulatedAcknowledgingDevice
{
public:
    SimulatedUsbMicrophone(std::uint16_t productId, const std::string& serial, std::uint16_t versionNumber = 0x0100);

    void SetSetting(std::uint8_t command, std::uint8_t value);
    std::uint8_t Setting(std::uint8_t command) const;
    void SetMacro(int index, std::uint8_t value);
    std::uint8_t Macro(int index) const;
    /** Byte 2 of the "N" answer. */
    void SetStatus(std::uint8_t value);
    /** Level switch, level and unreported switch of the short "D", "M" and "L" letters. */
    std::uint8_t ShortValue(std::uint8_t letter) const;
    void SetShortValue(std::uint8_t letter, std::uint8_t value);
    int RestoreCount(std::uint8_t command) const;

    /** Register contents (payload bytes as written, from the byte after the register number). */
    void SetRegister(std::uint8_t block, std::uint8_t reg, const Bytes& payload);
    Bytes Register(std::uint8_t block, std::uint8_t reg) const;
    void SetBlock(std::uint8_t block, const Bytes& payload);
    Bytes Block(std::uint8_t block) const;

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override;

private:
    void HandleSettings(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length);
    void HandleShort(const std::uint8_t* payload, std::size_t length);
    void HandleProcessing(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length);

    std::map<std::uint8_t, std::uint8_t> settings;
    std::map<std::uint8_t, std::uint8_t> shortValues;
    std::map<std::uint8_t, int> restores;
    std::array<std::uint8_t, 3> macros {};
    std::uint8_t status = 0;
    std::map<std::pair<std::uint8_t, std::uint8_t>, Bytes> registers;
    std::map<std::uint8_t, Bytes> blocks;
};

} // namespace plexo::sim
