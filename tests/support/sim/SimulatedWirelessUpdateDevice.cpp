/*
 * Plays a wireless device that takes firmware, on top of the settings protocol it inherits.
 * HandleOutputReport logs each report, handles the update letters of report 1 and sends reports 3,
 * 5 and 7 to Loader, Data and Ota; the rest goes to the base class. Loader chooses the mode in
 * which Data reads what follows, RAM programs first or a flash range, so a header must come before
 * its data. Ota stores blocks at its own running offset. Restarts are only noted here, and
 * ApplyRestart carries them out later.
 */
#include "sim/SimulatedWirelessUpdateDevice.h"

#include <zlib.h>

#include <algorithm>

namespace plexo::sim {

namespace {

constexpr std::size_t kLoaderReplyLength = 16;
constexpr std::size_t kInputLength = 60;
constexpr std::size_t kOtaAnswerLength = 8;
constexpr std::uint32_t kBurst = 14000;
constexpr std::uint32_t kMaxFlash = 64u << 20;
constexpr std::size_t kBlock = 1536;

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Both writers need four bytes in b from `at`, as nothing is checked. Loader and data replies are
// little-endian, while the O answer and report 7 are big-endian: 1536 is 00 06 00 00 here and 00
// 00 06 00 there.
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

void PutBe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

Bytes Padded(Bytes bytes, std::size_t length)
{
    bytes.resize(length, 0);
    return bytes;
}

} // namespace

SimulatedWirelessUpdateDevice::SimulatedWirelessUpdateDevice(std::uint16_t productId, const std::string& serial,
                                                             std::uint16_t versionNumber)
    : SimulatedWirelessDevice(productId, serial, versionNumber)
{
}

void SimulatedWirelessUpdateDevice::SetResumeOffset(std::uint32_t offset) { std::lock_guard<std::mutex> l(stateMutex); resumeOffset = offset; }
void SimulatedWirelessUpdateDevice::SetFlashCorrupts(bool c) { std::lock_guard<std::mutex> l(stateMutex); corrupts = c; }
void SimulatedWirelessUpdateDevice::SetGivesCredits(bool g) { std::lock_guard<std::mutex> l(stateMutex); givesCredits = g; }
void SimulatedWirelessUpdateDevice::SetEarlyCredit(bool e) { std::lock_guard<std::mutex> l(stateMutex); earlyCredit = e; }
void SimulatedWirelessUpdateDevice::SetNextOtaOffset(std::optional<std::uint32_t> o) { std::lock_guard<std::mutex> l(stateMutex); nextOtaOffset = o; }
void SimulatedWirelessUpdateDevice::SetOtaStatus(std::optional<std::uint8_t> s) { std::lock_guard<std::mutex> l(stateMutex); otaStatus = s; }
void SimulatedWirelessUpdateDevice::SetRefusing(std::uint8_t l) { std::lock_guard<std::mutex> lock(stateMutex); refusing = l; }
void SimulatedWirelessUpdateDevice::SetOtaSilent(bool s) { std::lock_guard<std::mutex> l(stateMutex); otaSilent = s; }

// One version is taken per Z restart, in order; once the list is empty, the device keeps the
// version it has.
void SimulatedWirelessUpdateDevice::SetVersionsAfterUpdate(std::vector<std::uint16_t> versions)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    versionsAfterUpdate.assign(versions.begin(), versions.end());
}

// The reports take the place of the first credit of the next range and are then forgotten. No
// credit goes out for that header unless one is among them.
void SimulatedWirelessUpdateDevice::InjectAfterHeader(std::vector<Bytes> reports)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    afterHeader = std::move(reports);
}

void SimulatedWirelessUpdateDevice::PresetFlash(bool nordic, std::uint32_t start, const Bytes& bytes)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // Corruption is off for this write only, so preset bytes are stored as given; both changes
    // happen under one lock.
    const bool was = corrupts;
    corrupts = false;
    Write(nordic, start, bytes.data(), bytes.size());
    corrupts = was;
}

Bytes SimulatedWirelessUpdateDevice::Flash(bool nordic, std::uint32_t start, std::uint32_t length) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const Bytes& flash = nordic ? nordicFlash : pemsaFlash;
    Bytes out(length, 0xFF);
    for (std::uint32_t i = 0; i < length && std::size_t(start) + i < flash.size(); ++i)
        out[i] = flash[std::size_t(start) + i];
    return out;
}

Bytes SimulatedWirelessUpdateDevice::OtaImage() const { std::lock_guard<std::mutex> l(stateMutex); return ota; }
std::size_t SimulatedWirelessUpdateDevice::OtaBlocks() const { std::lock_guard<std::mutex> l(stateMutex); return otaBlocks; }
std::vector<Bytes> SimulatedWirelessUpdateDevice::RamPrograms() const { std::lock_guard<std::mutex> l(stateMutex); return ramPrograms; }
int SimulatedWirelessUpdateDevice::Erases() const { std::lock_guard<std::mutex> l(stateMutex); return erases; }
std::vector<Bytes> SimulatedWirelessUpdateDevice::RangeHeaders() const { std::lock_guard<std::mutex> l(stateMutex); return headers; }

void SimulatedWirelessUpdateDevice::Write(bool nordic, std::uint32_t address, const std::uint8_t* bytes, std::size_t length)
{
    Bytes& flash = FlashOf(nordic);
    // Bytes beyond kMaxFlash (67108864) are dropped, and a gap below the address is filled with
    // 0xFF, as Flash shows unwritten bytes.
    const std::size_t end = std::min<std::size_t>(std::size_t(address) + length, kMaxFlash);
    if (end > flash.size())
        flash.resize(end, 0xFF);
    // Corruption flips the lowest bit, 0x40 becoming 0x41, so the V and A checksums cover other
    // bytes than were sent.
    for (std::size_t i = 0; address + i < end; ++i)
        flash[address + i] = std::uint8_t(bytes[i] ^ (corrupts ? 0x01 : 0x00));
}

bool SimulatedWirelessUpdateDevice::HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload,
                                                       std::size_t length)
{
    // Logged before anything else, so refused, ignored and empty reports appear too.
    wire.Add(reportId, payload, length);
    if (length == 0)
        return true;
    if (reportId == 1)
    {
        std::unique_lock<std::mutex> lock(stateMutex);
        // Checked before the switch, so a refused letter has no effect: a refused Z asks for no
        // restart.
        if (refusing != 0 && payload[0] == refusing)
        {
            Reply(1, Padded({ refusing, 'N' }, length));
            return true;
        }
        switch (payload[0])
        {
            case 'S': case 'h': case '7': case 'a': case 'b':
                Answer(1, { payload[0] }, length);
                return true;
            case 'O':
            {
                Bytes reply(6, 0);
                reply[0] = 'O';
                PutBe32(reply, 2, resumeOffset);
                // The offset told to the sender is also where Ota stores the next block, so the
                // two agree.
                otaOffset = resumeOffset;
                Answer(1, reply, length);
                return true;
            }
            case 'Z': restart = 2; return true;
            // The maximum keeps a later R (1) from lowering a pending Z (2) to a plain restart.
            // Neither letter is answered.
            case 'R': restart = std::max(restart.load(), 1); return true;
            default: break;
        }
        lock.unlock(); // the settings letters take the lock themselves
        return SimulatedWirelessDevice::HandleOutputReport(reportId, payload, length);
    }
    {
        // This scope must end before the base handler is called, as that locks stateMutex itself.
        std::lock_guard<std::mutex> lock(stateMutex);
        switch (reportId)
        {
            case 3: Loader(payload, length); return true;
            case 5: Data(payload, length); return true;
            case 7: Ota(payload, length); return true;
            default: break;
        }
    }
    // The settings reports (9, 15) are the wireless device's own.
    return SimulatedWirelessDevice::HandleOutputReport(reportId, payload, length);
}

void SimulatedWirelessUpdateDevice::Loader(const std::uint8_t* p, std::size_t length)
{
    // Headers are read up to p[11], so shorter reports are ignored without an answer.
    if (length < 16)
        return;
    const std::uint8_t letter = p[0];
    switch (letter)
    {
        case 'U':
            mode = DataMode::Blob;
            blob.clear();
            ramPrograms.clear();
            Answer(3, { 'U' }, kLoaderReplyLength);
            break;
        case 'F':
            Answer(3, { 'F', 0, std::uint8_t(ramPrograms.size() >= 2 ? 1 : 0) }, kLoaderReplyLength);
            break;
        case 'V':
        case 'A':
        {
            const std::uint32_t start = Le32(p + 1), count = Le32(p + 5);
            // Summed in 64 bits: in 32 bits, start 0xFFFFFFF0 with count 0x20 would wrap to 16 and
            // pass the check.
            if (std::uint64_t(start) + count > kMaxFlash)
            {
                Reply(3, Padded({ letter, 'N' }, kLoaderReplyLength));
                break;
            }
            const Bytes& flash = FlashOf(letter == 'A');
            Bytes range(count, 0xFF);
            for (std::uint32_t i = 0; i < count && std::size_t(start) + i < flash.size(); ++i)
                range[i] = flash[std::size_t(start) + i];
            Bytes reply(6, 0);
            reply[0] = letter;
            PutLe32(reply, 2, std::uint32_t(crc32(crc32(0L, Z_NULL, 0), range.data(), uInt(range.size()))));
            Answer(3, reply, kLoaderReplyLength);
            break;
        }
        case 'P':
        case 'N':
        {
            headers.emplace_back(p + 1, p + 12);
            Answer(3, { letter }, kLoaderReplyLength);
            // A 1 here makes the header an erase: the nordic flash is emptied and so reads as
            // 0xFF, and no range is opened.
            if (p[10] == 1)
            {
                ++erases;
                nordicFlash.clear();
                Answer(5, { 'N', 0, 0, 0, 0, 0 }, kInputLength);
                break;
            }
            mode = DataMode::Range;
            rangeLetter = letter;
            rangeNordic = letter == 'N';
            rangeStart = Le32(p + 1);
            rangeLength = Le32(p + 5);
            received = lastCredit = 0;
            earlyCreditSent = false;
            if (!afterHeader.empty())
            {
                for (const auto& report : afterHeader)
                    Reply(5, Padded(report, kInputLength));
                afterHeader.clear();
            }
            else
            {
                SendCredit();
            }
            break;
        }
        default:
            Reply(3, Padded({ letter, 'N' }, kLoaderReplyLength));
            break;
    }
}

// Sends received twice, at bytes 2 and 6, then rangeStart at byte 10. It reads the member, so a
// caller who wants another count must change received first.
void SimulatedWirelessUpdateDevice::SendCredit()
{
    if (!givesCredits)
        return;
    Bytes credit(kInputLength, 0);
    credit[0] = 'C';
    PutLe32(credit, 2, received);
    PutLe32(credit, 6, received);
    PutLe32(credit, 10, rangeStart);
    Reply(5, credit);
}

void SimulatedWirelessUpdateDevice::Data(const std::uint8_t* p, std::size_t length)
{
    if (length < 2)
        return;
    if (mode == DataMode::Blob)
    {
        // A program may span several reports: length (u16 LE), data, then the XOR of the data.
        // Data 01 02 04 comes as 03 00 01 02 04 07, complete at 3 + 3 bytes.
        blob.insert(blob.end(), p, p + length);
        const std::size_t dataLength = std::size_t(blob[0]) | std::size_t(blob[1]) << 8;
        if (blob.size() < dataLength + 3)
            return;
        std::uint8_t check = 0;
        for (std::size_t i = 0; i < dataLength; ++i)
            check ^= blob[2 + i];
        const bool good = check == blob[2 + dataLength];
        if (good)
            ramPrograms.emplace_back(blob.begin() + 2, blob.begin() + 2 + std::ptrdiff_t(dataLength));
        // Also drops what came after the check byte, such as padding. After a bad check the mode
        // stays Blob, so the program can be sent again.
        blob.clear();
        if (ramPrograms.size() >= 2)
            mode = DataMode::None;
        Bytes ack(6, 0);
        ack[0] = 'B';
        PutLe32(ack, 2, std::uint32_t(dataLength));
        if (good)
            Answer(5, ack, kInputLength);
        else
            Reply(5, Padded({ 'B', 'N' }, kInputLength));
        return;
    }
    if (mode != DataMode::Range)
        return;
    const std::size_t n = std::min<std::size_t>(std::size_t(p[0]) | std::size_t(p[1]) << 8, length - 2);
    Write(rangeNordic, rangeStart + received, p + 2, n);
    received += std::uint32_t(n);
    // The chunk that completes the range is answered with the header's letter in place of a
    // credit.
    if (received >= rangeLength)
    {
        mode = DataMode::None;
        Bytes ack(6, 0);
        ack[0] = rangeLetter;
        PutLe32(ack, 2, rangeStart);
        Answer(5, ack, kInputLength);
        return;
    }
    if (earlyCredit && !earlyCreditSent && received > lastCredit)
    {
        // The next burst's credit, sent while this burst is still coming.
        earlyCreditSent = true;
        // received is raised for the credit alone and then put back: after a first chunk of 58
        // bytes the credit says 14000, while the next write still goes to offset 58.
        const std::uint32_t at = received;
        received = lastCredit + kBurst;
        SendCredit();
        received = at;
        return;
    }
    if (received - lastCredit >= kBurst)
    {
        // Counted from the actual total, not in multiples of kBurst: with 58-byte chunks the 242nd
        // brings 14036, and the next credit is due at 28036. With early credits, this one has
        // already been sent.
        lastCredit = received;
        earlyCreditSent = false;
        if (!earlyCredit)
            SendCredit();
    }
}

void SimulatedWirelessUpdateDevice::Ota(const std::uint8_t* p, std::size_t length)
{
    if (length < kBlock)
        return;
    // A block that would pass the limit is not stored but still counts and moves the offset. Gaps
    // are filled with 0, unlike flash.
    if (std::size_t(otaOffset) + kBlock <= kMaxFlash)
    {
        if (ota.size() < otaOffset + kBlock)
            ota.resize(otaOffset + kBlock, 0);
        std::copy_n(p, kBlock, ota.begin() + std::ptrdiff_t(otaOffset));
    }
    ++otaBlocks;
    otaOffset += std::uint32_t(kBlock);
    // Comes after storing, and leaves a pending status or offset for a later block.
    if (otaSilent)
        return;
    if (otaStatus)
    {
        Reply(7, Padded({ 'S', *otaStatus }, kOtaAnswerLength));
        otaStatus.reset();
        return;
    }
    if (nextOtaOffset)
    {
        // Changes both the offset announced and the place where the next block is stored.
        otaOffset = *nextOtaOffset;
        nextOtaOffset.reset();
    }
    Bytes answer(kOtaAnswerLength, 0);
    answer[0] = 'A';
    PutBe32(answer, 2, otaOffset);
    Reply(7, answer);
}

bool SimulatedWirelessUpdateDevice::ApplyRestart(const BusAccess& bus)
{
    // Taken and cleared in one step, so the request is used up even if the device is not found on
    // the bus.
    const int kind = restart.exchange(0);
    if (kind == 0)
        return false;
    const auto self = bus.Find(*this);
    if (self == nullptr)
        return false;
    bus.Unplug(self);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        auto properties = Properties();
        if (kind == 2)
        {
            // 30 becomes 45 and 31 becomes 46. Other ids stay, so a second Z keeps 45.
            if (properties.productId == 30 || properties.productId == 31)
                properties.productId = std::uint16_t(properties.productId + 15);
            if (!versionsAfterUpdate.empty())
            {
                properties.versionNumber = versionsAfterUpdate.front();
                versionsAfterUpdate.pop_front();
            }
        }
        // A transfer cut off by the restart is forgotten, while flash, RAM programs and otaOffset
        // are kept.
        mode = DataMode::None;
        SetProperties(properties);
    }
    bus.Plug(self);
    return true;
}

} // namespace plexo::sim
