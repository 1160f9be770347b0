/*
 * Plays a wireless device, and a receiver with two transmitter slots, by answering reports from
 * stored values. HandleOutputReport holds stateMutex, splits report 9 into gets and sets, and
 * passes them to the virtual HandleGet and HandleSet; the flag letters of report 1 and the value
 * of report 15 are dealt with in place. The receiver's overrides serve the slot commands from its
 * slots and leave the rest to the base class. Two free functions turn wire reports into hex text
 * and such text back into bytes.
 */
#include "sim/SimulatedWirelessDevice.h"

#include <cstdio>
#include <sstream>

namespace plexo::sim {

namespace {

constexpr std::uint8_t kStringField = 22;

// A name of 22 characters or more fills the field without a terminating zero; a shorter one is
// followed by zeros.
Bytes NameField(const std::string& name)
{
    Bytes field(kStringField, 0);
    for (std::size_t i = 0; i < name.size() && i < kStringField; ++i)
        field[i] = std::uint8_t(name[i]);
    return field;
}

// Each byte has its own bounds check, so a field beyond the end of a short payload is dropped
// instead of written past it.
void Put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    if (at < b.size()) b[at] = std::uint8_t(v);
    if (at + 1 < b.size()) b[at + 1] = std::uint8_t(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, std::uint16_t(v));
    Put16(b, at + 2, std::uint16_t(v >> 16));
}

void Put8(Bytes& b, std::size_t at, std::uint8_t v)
{
    if (at < b.size()) b[at] = v;
}

} // namespace

SimulatedWirelessDevice::SimulatedWirelessDevice(std::uint16_t productId, const std::string& serial, std::uint16_t version)
    : SimulatedAcknowledgingDevice(MakeSimulatedProperties(productId, serial, version))
{
    values[0] = {100};
    values[1] = {0, 0, 0, 0};
    values[3] = NameField("");
}

void SimulatedWirelessDevice::SetValue(std::uint8_t command, Bytes value)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    values[command] = std::move(value);
}

Bytes SimulatedWirelessDevice::Value(std::uint8_t command) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto it = values.find(command);
    return it != values.end() ? it->second : Bytes {};
}

void SimulatedWirelessDevice::SetName(const std::string& name) { SetValue(3, NameField(name)); }

void SimulatedWirelessDevice::SetUpdaterFlag(bool on)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    updaterFlag = on;
}

bool SimulatedWirelessDevice::UpdaterFlag() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return updaterFlag;
}

void SimulatedWirelessDevice::SetReport15Value(std::uint32_t value)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    report15Value = value;
}

std::optional<bool> SimulatedWirelessDevice::MassStorageOn() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return massStorageOn;
}

bool SimulatedWirelessDevice::HandleGet(std::uint8_t command, std::uint8_t, std::size_t, Bytes& value)
{
    // A command nobody gave a value answers with zeros, as a fresh device does.
    const auto it = values.find(command);
    value = it != values.end() ? it->second : Bytes {};
    return true;
}

void SimulatedWirelessDevice::HandleSet(std::uint8_t command, std::uint8_t, const std::uint8_t* data, std::size_t length)
{
    // The selector is not kept. Whatever follows it is stored, padding included, and a later get
    // returns the same bytes.
    values[command] = Bytes(data, data + length);
}

bool SimulatedWirelessDevice::HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length)
{
    if (length == 0)
        return true;
    std::lock_guard<std::mutex> lock(stateMutex);
    const std::uint8_t command = payload[0];
    switch (reportId)
    {
        case 9:
        {
            if (length < 3)
                return true;
            // A 1 in byte 1 marks a get, except for relay commands 13 and 14, where that byte
            // names the transmitter setting and so must reach HandleSet.
            if (payload[1] == 1 && command != 13 && command != 14)
            {
                Bytes value;
                if (!HandleGet(command, payload[2], length - 2, value))
                    return true; // unknown command: no answer
                Bytes reply {command, 0};
                reply.insert(reply.end(), value.begin(), value.end());
                Answer(9, std::move(reply), length);
            }
            else
            {
                HandleSet(command, payload[1], payload + 2, length - 2);
                Answer(9, {command, 0}, length);
            }
            return true;
        }
        case 1:
            switch (command)
            {
                case 'B': Answer(1, {'B', 0, std::uint8_t(updaterFlag ? 1 : 0)}, length); break;
                case 'Y': updaterFlag = true; break;
                case 'N': updaterFlag = false; Answer(1, {'N', 0}, length); break;
                // The optional gets a value for off as well, so MassStorageOn can tell a switch to
                // off from no Q at all.
                case 'Q': massStorageOn = length > 1 && payload[1] == 0; break;
                default: break;
            }
            return true;
        case 15:
        {
            Bytes reply(7, 0);
            // The value starts at the odd offset 3: 0x01020304 puts 04 03 02 01 in bytes 3 to 6.
            Put32(reply, 3, report15Value);
            reply[0] = command;
            Answer(15, std::move(reply), length);
            return true;
        }
        default: return true;
    }
}

// ---------------------------------------------------------------------------------------------------------

SimulatedWirelessReceiver::SimulatedWirelessReceiver(std::uint16_t productId, const std::string& serial, std::uint16_t version)
    : SimulatedWirelessDevice(productId, serial, version)
{
    values[5] = {0, 0};
    values[6] = {0};
}

// Offsets count from the first value byte. HandleOutputReport puts two bytes in front, so battery
// at 22 arrives as reply byte 24. Offsets 4 to 7, 10 to 13 and 19 stay zero. A 27-byte request
// leaves n = 25, which drops trimwiseMode and what follows it, while a 36-byte one leaves 34,
// enough for flags at 28.
Bytes SimulatedWirelessReceiver::StatusPayload(const TransmitterSlot& s, std::size_t n)
{
    Bytes b(n, 0);
    Put32(b, 0, s.id);
    Put16(b, 8, s.version);
    Put8(b, 14, s.switch23);
    Put8(b, 15, s.switch4);
    Put8(b, 16, s.command6);
    Put8(b, 17, s.switch27);
    Put8(b, 18, s.leds);
    Put8(b, 20, s.switch29);
    Put8(b, 21, s.lavGain);
    Put8(b, 22, s.battery);
    Put16(b, 23, s.productId);
    Put8(b, 25, s.trimwiseMode);
    Put8(b, 26, s.switch33);
    Put8(b, 27, s.trimwiseLevel);
    Put8(b, 28, s.flags);
    return b;
}

bool SimulatedWirelessReceiver::HandleGet(std::uint8_t command, std::uint8_t parameter, std::size_t payloadLength, Bytes& value)
{
    if (command == 11 || command == 12)
    {
        value = StatusPayload(slots[command - 11u], payloadLength);
        return true;
    }
    if (command == 15 || command == 16)
    {
        value = NameField(slots[command - 15u].name);
        return true;
    }
    return SimulatedWirelessDevice::HandleGet(command, parameter, payloadLength, value);
}

void SimulatedWirelessReceiver::HandleSet(std::uint8_t command, std::uint8_t selector, const std::uint8_t* data, std::size_t length)
{
    const std::uint8_t v = length > 0 ? data[0] : 0;
    if (command == 13 || command == 14)
    {
        // Relayed sets change the same fields that StatusPayload reads: [13, 8, 5] sets lavGain of
        // slot 0 to 5, and the next get of command 11 shows it at value offset 21.
        auto& s = slots[command - 13u];
        switch (selector)
        {
            case 4: s.switch4 = v; break;
            case 8: s.lavGain = v; break;
            case 23: s.switch23 = v; break;
            case 24: s.command6 = v; break;
            case 26: s.leds = v; break;
            case 27: s.switch27 = v; break;
            case 29: s.switch29 = v; break;
            case 33: s.switch33 = v; break;
            // An identifier not listed changes nothing, though the report is still acknowledged.
            default: break;
        }
        return;
    }
    if (command == 15 || command == 16)
    {
        std::string name;
        // The name ends at the first zero or at the end of the data, so the zero padding of the
        // request is not stored; a get pads it again with NameField.
        for (std::size_t i = 0; i < length && data[i] != 0; ++i)
            name += char(data[i]);
        slots[command - 15u].name = name;
        return;
    }
    if (command == 26 || command == 27)
    {
        ++slots[command - 26u].emptySlotCommands;
        return;
    }
    SimulatedWirelessDevice::HandleSet(command, selector, data, length);
}

// ---------------------------------------------------------------------------------------------------------

std::string ToHexLines(const std::vector<FakeHidReport>& reports)
{
    // An empty report gives an empty line, which ParseHexLines skips, so a round trip loses it.
    std::string out;
    for (const auto& report : reports)
    {
        for (std::size_t i = 0; i < report.bytes.size(); ++i)
        {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%02X", report.bytes[i]);
            if (i > 0)
                out += ' ';
            out += digits;
        }
        out += '\n';
    }
    return out;
}

std::vector<Bytes> ParseHexLines(const std::string& text)
{
    std::vector<Bytes> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        Bytes bytes;
        std::istringstream words(line);
        std::string word;
        // A word that does not begin as a hex number makes std::stoul throw, so a # after the
        // first column does not start a comment.
        while (words >> word)
            bytes.push_back(std::uint8_t(std::stoul(word, nullptr, 16)));
        // A line of blanks passes the check above but yields no bytes, and is dropped here.
        if (!bytes.empty())
            out.push_back(std::move(bytes));
    }
    return out;
}

} // namespace plexo::sim
