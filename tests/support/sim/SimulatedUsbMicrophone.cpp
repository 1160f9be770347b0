/*
 * Answers a microphone's settings, short-letter and processing reports from values held in memory.
 * HandleOutputReport takes stateMutex and picks one of three handlers by report id; the handler
 * reads or changes the stored values and hands its reply to Answer with the request's length. The
 * public setters and getters reach the same values under the same mutex, so a test can prepare a
 * state before a request or check what a request left behind.
 */
#include "sim/SimulatedUsbMicrophone.h"

#include <algorithm>

namespace plexo::sim {

namespace {

constexpr std::size_t kProcessingData = 26; // reply bytes 2..27

// Cuts as well as pads: with n = 26 a 30-byte value loses its last 4 bytes, and an empty one
// becomes 26 zeros.
Bytes Sized(const Bytes& b, std::size_t n)
{
    Bytes out(b);
    out.resize(n, 0);
    return out;
}

} // namespace

SimulatedUsbMicrophone::SimulatedUsbMicrophone(std::uint16_t productId, const std::string& serial, std::uint16_t version)
    : SimulatedAcknowledgingDevice(MakeSimulatedProperties(productId, serial, version))
{
}

void SimulatedUsbMicrophone::SetSetting(std::uint8_t command, std::uint8_t value)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    settings[command] = value;
}

std::uint8_t SimulatedUsbMicrophone::Setting(std::uint8_t command) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto it = settings.find(command);
    return it != settings.end() ? it->second : 0;
}

void SimulatedUsbMicrophone::SetMacro(int index, std::uint8_t value)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    macros[std::size_t(index % 3)] = value;
}

std::uint8_t SimulatedUsbMicrophone::Macro(int index) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return macros[std::size_t(index % 3)];
}

void SimulatedUsbMicrophone::SetStatus(std::uint8_t value)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    status = value;
}

std::uint8_t SimulatedUsbMicrophone::ShortValue(std::uint8_t letter) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto it = shortValues.find(letter);
    return it != shortValues.end() ? it->second : 0;
}

void SimulatedUsbMicrophone::SetShortValue(std::uint8_t letter, std::uint8_t value)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    shortValues[letter] = value;
}

int SimulatedUsbMicrophone::RestoreCount(std::uint8_t command) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto it = restores.find(command);
    return it != restores.end() ? it->second : 0;
}

void SimulatedUsbMicrophone::SetRegister(std::uint8_t block, std::uint8_t reg, const Bytes& payload)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    registers[{block, reg}] = payload;
}

Bytes SimulatedUsbMicrophone::Register(std::uint8_t block, std::uint8_t reg) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto it = registers.find({block, reg});
    return it != registers.end() ? it->second : Bytes {};
}

void SimulatedUsbMicrophone::SetBlock(std::uint8_t block, const Bytes& payload)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    blocks[block] = payload;
}

Bytes SimulatedUsbMicrophone::Block(std::uint8_t block) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto it = blocks.find(block);
    return it != blocks.end() ? it->second : Bytes {};
}

bool SimulatedUsbMicrophone::HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length)
{
    // The handlers read p[0] and p[1] unchecked, so shorter payloads must stop here.
    if (length < 2)
        return true;
    // Held across the handlers, which touch the stored values directly. They must not call the
    // public getters or setters, which would lock the same std::mutex again.
    std::lock_guard<std::mutex> lock(stateMutex);
    switch (reportId)
    {
        case 8: case 10: HandleSettings(reportId, payload, length); break;
        case 2: HandleShort(payload, length); break;
        case 4: case 6: HandleProcessing(reportId, payload, length); break;
        default: break;
    }
    return true;
}

void SimulatedUsbMicrophone::HandleSettings(std::uint8_t reportId, const std::uint8_t* p, std::size_t length)
{
    const std::uint8_t command = p[0];
    const bool get = p[1] == 1;
    const std::uint8_t arg = length > 2 ? p[2] : 0;
    if (command == 12)
    {
        // The index wraps at 3, but the reply echoes it as sent: [12, 0, 4, 7] stores 7 in macro 1
        // and is answered with index 4.
        const std::size_t index = std::size_t(arg % 3);
        if (!get && length > 3)
            macros[index] = p[3];
        Answer(reportId, {12, 0, arg, macros[index]}, length);
        return;
    }
    if (command == 9 || command == 10)
    {
        // Counted whatever byte 1 says. The stored settings are left as they are, so a restore
        // shows only in RestoreCount.
        ++restores[command];
        Answer(reportId, {command, 0}, length);
        return;
    }
    // A set without a value byte stores 0, and a get of a command never set creates it as 0
    // through operator[].
    if (!get)
        settings[command] = arg;
    Answer(reportId, {command, 0, settings[command]}, length);
}

void SimulatedUsbMicrophone::HandleShort(const std::uint8_t* p, std::size_t length)
{
    const std::uint8_t letter = p[0];
    switch (letter)
    {
        case 'D':
            // Only a 1 in byte 1 makes this a set; otherwise the stored switch is just reported. M
            // and L below take their value from byte 1 itself.
            if (p[1] == 1 && length > 2)
                shortValues['D'] = p[2];
            Answer(2, {'D', 0, shortValues['D']}, length);
            break;
        case 'M':
        case 'L':
            shortValues[letter] = p[1];
            Answer(2, {letter, 0}, length);
            break;
        case 'N': Answer(2, {'N', 0, status}, length); break;
        default: break;
    }
}

void SimulatedUsbMicrophone::HandleProcessing(std::uint8_t reportId, const std::uint8_t* p, std::size_t length)
{
    const std::uint8_t block = p[0];
    Bytes reply {block, 0};
    switch (p[1])
    {
        case 0: blocks[block] = Bytes(p + 2, p + length); break;
        case 1:
        {
            const Bytes data = Sized(blocks[block], kProcessingData);
            reply.insert(reply.end(), data.begin(), data.end());
            break;
        }
        case 2:
            // A write too short to carry payload changes nothing but is still acknowledged after
            // the switch.
            if (length > 3)
                registers[{block, p[2]}] = Bytes(p + 3, p + length);
            break;
        case 3:
        {
            // A register never written yields an empty entry, which Sized turns into 26 zeros.
            const Bytes data = Sized(registers[{block, length > 2 ? p[2] : std::uint8_t(0)}], kProcessingData);
            reply.insert(reply.end(), data.begin(), data.end());
            break;
        }
        // Leaves before Answer, so an unknown operation gets no reply.
        default: return;
    }
    Answer(reportId, std::move(reply), length);
}

} // namespace plexo::sim
