/*
 * Both Decode overloads cut the input into tokens and hand each to DecodeToken, which looks for
 * the record mark and passes the token on to DecodeLine. There a line must pass the digit count,
 * checksum and length tests before its type has any effect: data goes byte by byte through Store,
 * and extended address records set the base that later data records add to. The base, the current
 * address, the seen flags and the runs are members, so the order of records matters and a second
 * Decode carries on from what the first one left.
 */
#include "updates/engines/IntelHexImage.h"

#include <cstdio>
#include <iterator>

namespace {

// Gives -1 for anything that is not a hexadecimal digit; ToByte relies on that to tell a bad
// character from the digit 0.
int DigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string Hex8(std::uint64_t address)
{
    char text[24];
    // Eight digits is only the minimum width: 0x30 gives 00000030, and where unsigned long has 64
    // bits a value may take sixteen, which the buffer also holds.
    std::snprintf(text, sizeof(text), "%08lX", static_cast<unsigned long>(address));
    return text;
}

std::string Hex2(std::uint8_t byte)
{
    char text[4];
    std::snprintf(text, sizeof(text), "%02X", static_cast<unsigned>(byte));
    return text;
}

std::string Numbered(std::size_t number, const char* kind, const std::string& message)
{
    return std::to_string(static_cast<unsigned long>(number)) + kind + message;
}

} // namespace

void IntelHexImage::AddError(const std::string& message)
{
    // The count rises even when the text is dropped, so the number in front of a kept message is
    // its place among all errors, starting at 1.
    if (++errorCount <= kMaxMessages)
        errors.push_back(Numbered(errorCount, " Error: ", message));
}

void IntelHexImage::AddWarning(const std::string& message)
{
    if (++warningCount <= kMaxMessages)
        warnings.push_back(Numbered(warningCount, " Warning: ", message));
}

std::uint8_t IntelHexImage::ToByte(char high, char low)
{
    const int h = DigitValue(high);
    const int l = DigitValue(low);
    // While a line is being converted, currentAddress is still where the previous data record
    // ended, because DecodeLine sets it only after the conversion.
    if (h < 0 || l < 0)
        AddError("Can't convert byte 0x" + std::string { high, low } + " @ 0x" + Hex8(currentAddress) + " to hex.");
    if (l < 0)
        return 0;
    // A bad high digit is turned into 0 before the shift so that -1 does not spoil the low digit:
    // "G1" gives 0x01, whereas "1G" has already returned 0.
    return std::uint8_t((h < 0 ? 0 : h) << 4 | l);
}

std::istream& IntelHexImage::Decode(std::istream& input)
{
    std::string token;
    // The number counts tokens, not physical lines: blank lines are skipped, and two records on
    // one line get two numbers. When the first token is refused, the rest of the stream stays
    // unread.
    for (unsigned long lineNumber = 1; input >> token; ++lineNumber)
        if (!DecodeToken(token, lineNumber))
            break;
    return input;
}

void IntelHexImage::Decode(const char* text, std::size_t size)
{
    // Tokens as the stream reads them: runs of characters between the C locale's white space.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t at = 0;
    for (unsigned long lineNumber = 1;; ++lineNumber)
    {
        while (at < size && blank(text[at]))
            ++at;
        // White space at the end of the text stops the loop here, so DecodeToken never gets an
        // empty view and may look at token[0].
        if (at == size)
            break;
        const std::size_t start = at;
        while (at < size && !blank(text[at]))
            ++at;
        if (!DecodeToken(std::string_view(text + start, at - start), lineNumber))
            break;
    }
}

bool IntelHexImage::DecodeToken(std::string_view token, unsigned long lineNumber)
{
    // Index of the first digit: 1 behind a record mark, 0 for a later line without one, which is
    // decoded all the same.
    std::size_t first = 0;
    if (token[0] != ':')
    {
        AddWarning("Line without record mark ':' found @ line " + std::to_string(lineNumber));
        if (lineNumber == 1)
        {
            AddError("Intel HEX File decode aborted; ':' missing in first line.");
            return false;
        }
    }
    else
    {
        first = 1;
    }
    // A faulty record does not end decoding: DecodeLine reports it and the next token is tried.
    DecodeLine(token, first, lineNumber);
    return true;
}

// The bytes of a line are a data count n, the offset with its high byte first, the type, n data
// bytes and the checksum. In :0300300002337A1E the count is 3, the offset 0x0030 and the type 0,
// so 02, 33 and 7A go to 0x30, 0x31 and 0x32 above the current base.
void IntelHexImage::DecodeLine(std::string_view line, std::size_t first, unsigned long lineNumber)
{
    const std::string number = std::to_string(lineNumber);
    const std::size_t characters = line.size() - first;
    if (characters % 2 != 0)
    {
        AddError("Odd number of characters in line " + number);
        return;
    }

    // Every pair is converted once; the fields below read only bytes the line holds.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(characters / 2);
    unsigned sum = 0;
    for (std::size_t i = first; i + 1 < line.size(); i += 2)
    {
        bytes.push_back(ToByte(line[i], line[i + 1]));
        sum += bytes.back();
    }
    // The checksum brings the sum of all bytes to a multiple of 256: in the example the bytes
    // before it add up to 0xE2, and 0x1E makes 0x100. A sum that is not 0 also proves that there
    // is at least one byte, so back() is valid.
    if ((sum & 0xFF) != 0)
    {
        const std::uint8_t last = bytes.back();
        AddError("Checksum error @ line " + number + "; calculated 0x" + Hex2(std::uint8_t((sum - last) & 0xFF))
                 + " expected 0x" + Hex2(last));
        return;
    }
    // A line without digits has the sum 0 and gets this far, so the first test must guard
    // bytes[0]. The 5 stands for the count, two offset bytes, type and checksum; passing both
    // tests keeps the data slice below inside the vector.
    if (bytes.size() < 5 || bytes.size() < 5u + bytes[0])
    {
        AddError("Record too short @ line " + number);
        return;
    }

    const std::size_t n = bytes[0];
    const Address offset = Address(bytes[1]) << 8 | bytes[2];
    const std::uint8_t type = bytes[3];
    const std::vector<std::uint8_t> data(bytes.begin() + 4, bytes.begin() + 4 + std::ptrdiff_t(n));
    switch (type)
    {
        case 0:
        {
            currentAddress = extendedBase + offset;
            for (std::size_t i = 0; i < n; ++i, ++currentAddress)
            {
                // Eight digits of count, offset and type precede the data, so with the mark at
                // index 0 the second data byte is found at 1 + 8 + 2 = 11.
                const std::size_t at = first + 8 + 2 * i;
                std::uint8_t existing = 0;
                if (Store(currentAddress, data[i], existing))
                    continue;
                const std::string characters2(line.substr(at, 2));
                if (existing == data[i])
                    AddWarning("Location 0x" + Hex8(currentAddress) + " already contains data 0x" + characters2);
                else
                    AddError("Couldn't add 0x" + characters2 + " @ 0x" + Hex8(currentAddress) + "; already contains 0x"
                             + Hex2(existing));
            }
            break;
        }
        case 1:
            if (endOfFileSeen)
                AddError("Additional End Of File record @ line " + number + " found.");
            // Only the flag changes; records that follow are still decoded.
            endOfFileSeen = true;
            break;
        case 2:
            ExtendedAddressRecord(false, data, number);
            break;
        case 3:
            StartAddressRecord(false, data, lineNumber);
            break;
        case 4:
            ExtendedAddressRecord(true, data, number);
            break;
        case 5:
            StartAddressRecord(true, data, lineNumber);
            break;
        default:
            AddError("Unknown Intel HEX record @ line " + number);
            break;
    }
}

void IntelHexImage::ExtendedAddressRecord(bool linear, const std::vector<std::uint8_t>& data, const std::string& number)
{
    if (data.size() != 2)
    {
        AddError(std::string(linear ? "Extended Linear Address" : "Extended Segment Address") + " @ line " + number
                 + " not 2 bytes as required.");
        return;
    }
    const Address upper = Address(data[0]) << 8 | data[1];
    // The new base replaces the old one, whichever kind of record set it. The bytes 08 00 give
    // 0x08000000 as a linear and 0x8000 as a segment address; a record of the wrong length leaves
    // the base as it was.
    extendedBase = linear ? upper << 16 : upper << 4; // ULBA * 65536 or USBA * 16
}

void IntelHexImage::StartAddressRecord(bool linear, const std::vector<std::uint8_t>& data, unsigned long lineNumber)
{
    const std::string number = std::to_string(lineNumber);
    const std::string name = linear ? "Start Linear Address" : "Start Segment Address";
    const std::string other = linear ? "Start Segment Address" : "Start Linear Address";
    // A reference, so that the assignment below marks the flag of the right kind. It is set only
    // for a record of 4 bytes, so a malformed one does not keep a later good one from being taken.
    bool& seen = linear ? startLinearSeen : startSegmentSeen;
    const bool otherSeen = linear ? startSegmentSeen : startLinearSeen;

    if (seen)
    {
        AddError(name + " record appears again @ line " + number + "; repeated record ignored.");
    }
    else if (data.size() == 4)
    {
        seen = true;
        if (linear)
        {
            eip = std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 | std::uint32_t(data[2]) << 8 | data[3];
        }
        else
        {
            cs = std::uint16_t(data[0] << 8 | data[1]);
            ip = std::uint16_t(data[2] << 8 | data[3]);
        }
    }
    // Checked apart from the branches above: the address has been taken by then, and the values of
    // both kinds are kept beside the error.
    if (otherSeen)
        AddError(name + " record found @ line " + number + " but " + other + " already exists.");
    if (data.size() != 4)
        AddError(name + " @ line " + number + " not 4 bytes as required.");
}

// Keeps the runs apart by at least one empty address: a byte that closes a gap joins its
// neighbours. With 0x10, 0x11 and 0x13 stored, adding 0x12 extends the first run, finds the next
// one starting at 0x13 and leaves a single run of four bytes. Joining moves bytes already counted,
// so byteCount still rises by one.
bool IntelHexImage::Store(Address address, std::uint8_t byte, std::uint8_t& existing)
{
    // The usual case: the byte follows the one stored last.
    if (lastRun != runs.end() && address == lastRun->first + lastRun->second.size())
    {
        const auto next = std::next(lastRun);
        if (next == runs.end() || next->first > address)
        {
            lastRun->second.push_back(byte);
            ++byteCount;
            if (next != runs.end() && next->first == address + 1)
            {
                lastRun->second.insert(lastRun->second.end(), next->second.begin(), next->second.end());
                runs.erase(next);
            }
            return true;
        }
    }

    // This is the first run that starts beyond the address, so only the run before it can hold the
    // address or end right in front of it.
    auto after = runs.upper_bound(address);
    if (after != runs.begin())
    {
        auto before = std::prev(after);
        const Address end = before->first + before->second.size();
        if (address < end)
        {
            existing = before->second[std::size_t(address - before->first)];
            return false;
        }
        if (address == end)
        {
            before->second.push_back(byte);
            ++byteCount;
            if (after != runs.end() && after->first == address + 1)
            {
                before->second.insert(before->second.end(), after->second.begin(), after->second.end());
                runs.erase(after);
            }
            // lastRun may have pointed at the run just erased, so it must be set anew here.
            lastRun = before;
            return true;
        }
    }
    // The byte starts a run of its own and takes in a run that begins right behind it. That run's
    // map key cannot be changed, so its bytes are copied and the old entry erased; lastRun is then
    // replaced because it may have named that entry.
    std::vector<std::uint8_t> run { byte };
    if (after != runs.end() && after->first == address + 1)
    {
        run.insert(run.end(), after->second.begin(), after->second.end());
        runs.erase(after);
    }
    lastRun = runs.emplace(address, std::move(run)).first;
    ++byteCount;
    return true;
}

std::vector<std::pair<IntelHexImage::Address, std::uint8_t>> IntelHexImage::Pairs() const
{
    std::vector<std::pair<Address, std::uint8_t>> pairs;
    pairs.reserve(byteCount);
    for (const auto& [start, bytes] : runs)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            pairs.emplace_back(start + i, bytes[i]);
    return pairs;
}

bool IntelHexImage::Find(Address address, std::uint8_t& byte) const
{
    auto after = runs.upper_bound(address);
    if (after == runs.begin())
        return false;
    // This run starts at or before the address, so the subtraction cannot wrap, and one comparison
    // with the size tells whether the address falls in the gap behind it.
    const auto& [start, bytes] = *std::prev(after);
    if (address - start >= bytes.size())
        return false;
    byte = bytes[std::size_t(address - start)];
    return true;
}
