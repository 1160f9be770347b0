#pragma once
// An Intel HEX text turned into a memory image. Every record's checksum is checked; the six standard record
// types are understood (data, end of file, extended segment address, start segment address, extended linear
// address, start linear address). What is wrong is collected in numbered error and warning lists instead of
// stopping; only a first line without the record mark ':' ends decoding.
//
//     IntelHexImage image;
//     std::istringstream text(":0300300002337A1E\n:00000001FF\n");
//     text >> image;                                  // or image.Decode(text)
//     for (const auto& run : image.Runs()) ...        // consecutive bytes, ascending
//     image.Errors();                                 // {"1 Error: ..."}, the caller decides what they mean
//
// Lines are the stream's whitespace-separated tokens (CR, LF, blanks and tabs all separate them). A byte
// already stored at an address is never overwritten. The image is kept as runs of consecutive addresses.
// Each list keeps its first kMaxMessages texts; the counts go on counting, so a hostile text costs no
// more memory for its faults than for its bytes.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IntelHexImage
{
public:
    using Address = std::uint64_t;

    IntelHexImage() = default;

    /** Texts kept in each of the error and warning lists. */
    static constexpr std::size_t kMaxMessages = 1000;

    /** Reads and decodes tokens until the input ends; adds to what an earlier Decode left. */
    std::istream& Decode(std::istream& input);
    /** The same over text held in memory, read in place. */
    void Decode(const char* text, std::size_t size);
    friend std::istream& operator>>(std::istream& input, IntelHexImage& image) { return image.Decode(input); }

    /** Runs of consecutive addresses, keyed by their first address, ascending. */
    const std::map<Address, std::vector<std::uint8_t>>& Runs() const noexcept { return runs; }
    /** The (address, byte) pairs in ascending address order. */
    std::vector<std::pair<Address, std::uint8_t>> Pairs() const;
    /** The byte at an address; false when none is stored there. */
    bool Find(Address address, std::uint8_t& byte) const;
    std::size_t Size() const noexcept { return byteCount; }

    const std::vector<std::string>& Errors() const noexcept { return errors; }
    const std::vector<std::string>& Warnings() const noexcept { return warnings; }
    /** Every error found, also those past the kept texts. */
    std::size_t ErrorCount() const noexcept { return errorCount; }
    std::size_t WarningCount() const noexcept { return warningCount; }

    bool StartSegmentSeen() const noexcept { return startSegmentSeen; }
    std::uint16_t StartSegmentCS() const noexcept { return cs; }
    std::uint16_t StartSegmentIP() const noexcept { return ip; }
    bool StartLinearSeen() const noexcept { return startLinearSeen; }
    std::uint32_t StartLinearAddress() const noexcept { return eip; }
    bool EndOfFileSeen() const noexcept { return endOfFileSeen; }

    /** Two hexadecimal digits to a byte. An invalid first digit counts as 0, an invalid second one makes the
        byte 0; either adds an error naming the current address. */
    std::uint8_t ToByte(char high, char low);

    void AddError(const std::string& message);
    void AddWarning(const std::string& message);

private:
    /** One token, the line `lineNumber`; false when decoding must stop. */
    bool DecodeToken(std::string_view token, unsigned long lineNumber);
    void DecodeLine(std::string_view line, std::size_t first, unsigned long lineNumber);
    void ExtendedAddressRecord(bool linear, const std::vector<std::uint8_t>& data, const std::string& lineNumber);
    void StartAddressRecord(bool linear, const std::vector<std::uint8_t>& data, unsigned long lineNumber);
    /** Stores a byte unless one is there; returns the stored byte. */
    bool Store(Address address, std::uint8_t byte, std::uint8_t& existing);

    std::map<Address, std::vector<std::uint8_t>> runs;
    std::size_t byteCount = 0;
    Address currentAddress = 0;
    Address extendedBase = 0;
    std::uint16_t cs = 0, ip = 0;
    bool startSegmentSeen = false;
    std::uint32_t eip = 0;
    bool startLinearSeen = false;
    bool endOfFileSeen = false;
    std::vector<std::string> warnings, errors;
    std::size_t warningCount = 0, errorCount = 0;
    std::map<Address, std::vector<std::uint8_t>>::iterator lastRun = runs.end(); // where the last byte went
};
