/*
 * Walks a HID report descriptor item by item to find the primary usage page, whether reports are
 * numbered, and the size in bytes of the largest input report. Global items set the current state,
 * each Input item adds its bits to the total of the current report id, and the largest total is
 * turned into bytes at the end. Damaged input ends the walk and clears the valid flag, but what
 * was gathered until then is still returned.
 */
#include "platform/hid/HidReportDescriptor.h"

#include <algorithm>
#include <array>

namespace plexo {

namespace {

constexpr std::uint64_t kBitsCap = std::uint64_t(1) << 40; // far above any real report; keeps sums bounded

// The part of the global state that matters here; Push and Pop save and restore it as a whole.
struct Globals
{
    std::uint32_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

} // namespace

HidReportDescriptorSummary ParseHidReportDescriptor(const std::uint8_t* data, std::size_t length) noexcept
{
    HidReportDescriptorSummary out;
    if (data == nullptr || length == 0)
        return out;
    // Anything beyond the limit is not read; an item cut by it counts as malformed.
    length = std::min(length, kMaxHidReportDescriptorSize);

    std::array<std::uint64_t, 256> inputBits{};
    std::array<Globals, 8> stack{};
    std::size_t stackDepth = 0;
    Globals g;
    int collectionDepth = 0;
    bool pageFound = false;
    std::uint32_t extendedUsagePage = 0; // from a 4-byte Usage item before the first collection
    bool malformed = false;

    std::size_t pos = 0;
    while (pos < length)
    {
        const std::uint8_t prefix = data[pos];
        if (prefix == 0xFE) // long item: size, tag, data
        {
            if (pos + 2 >= length)
            {
                malformed = true;
                break;
            }
            const std::size_t size = data[pos + 1];
            // Three header bytes come before the data, so a long item with 2 data bytes moves on
            // by 5.
            pos += 3 + size;
            if (pos > length)
                malformed = true;
            continue;
        }
        // The two low bits are a size code, not a length: code 3 means 4 bytes.
        static constexpr std::size_t sizes[4] = {0, 1, 2, 4};
        const std::size_t size = sizes[prefix & 3];
        if (pos + 1 + size > length)
        {
            malformed = true;
            break;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= std::uint32_t(data[pos + 1 + i]) << (8 * i);
        // The bytes 0x75 0x08 give size 1, type 1 and tag 7, so the report size becomes 8 bits.
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        pos += 1 + size;

        if (type == 1) // global
        {
            switch (tag)
            {
                case 0x0: g.usagePage = value; break;
                case 0x7: g.reportSize = value; break;
                case 0x8:
                    // The mask keeps the id within the 256 entries of inputBits.
                    g.reportId = value & 0xFF;
                    out.numberedReports = true;
                    break;
                case 0x9: g.reportCount = value; break;
                case 0xA:
                    // A push onto a full stack and a pop from an empty one are ignored, which
                    // keeps the index in range.
                    if (stackDepth < stack.size())
                        stack[stackDepth++] = g;
                    break;
                case 0xB:
                    if (stackDepth > 0)
                        g = stack[--stackDepth];
                    break;
                default: break;
            }
        }
        else if (type == 2) // local
        {
            // A 4-byte usage carries its own page in the upper half: 0x000C0001 gives page 0x000C,
            // which goes before the global page.
            if (tag == 0x0 && size == 4 && !pageFound)
                extendedUsagePage = value >> 16;
        }
        else if (type == 0) // main
        {
            switch (tag)
            {
                case 0x8: // Input
                {
                    auto& bits = inputBits[g.reportId];
                    // Fields of one report add up, also when items of other ids stand between
                    // them.
                    bits = std::min(kBitsCap, bits + std::uint64_t(g.reportSize) * g.reportCount);
                    break;
                }
                case 0xA: // Collection
                    if (collectionDepth == 0 && !pageFound)
                    {
                        out.primaryUsagePage = std::uint16_t(extendedUsagePage != 0 ? extendedUsagePage : g.usagePage);
                        pageFound = true;
                    }
                    ++collectionDepth;
                    break;
                case 0xC: // End Collection
                    // A surplus End Collection must not take the depth below zero.
                    if (collectionDepth > 0)
                        --collectionDepth;
                    break;
                default: break;
            }
            extendedUsagePage = 0; // local items end with each main item
        }
    }

    std::uint64_t largest = 0;
    // Part bytes round up: 12 bits need 2 bytes.
    for (const auto bits : inputBits)
        largest = std::max(largest, (bits + 7) / 8);
    // The id byte is counted only if there is an input report: 504 bits make 63 bytes, or 64 when
    // numbered, while none stays 0.
    if (largest > 0 && out.numberedReports)
        ++largest;
    out.maxInputReportSize = std::size_t(std::min<std::uint64_t>(largest, kBitsCap));
    out.valid = !malformed;
    return out;
}

} // namespace plexo
