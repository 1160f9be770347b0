#pragma once
// Reads what the transport needs from a HID report descriptor: the primary usage page and the size of the
// largest input report. Bounded: the descriptor is outside input.

#include <cstddef>
#include <cstdint>

namespace plexo {

struct HidReportDescriptorSummary
{
    bool valid = false;                  // the descriptor parsed to its end without a malformed item
    std::uint16_t primaryUsagePage = 0;  // usage page of the first top-level collection
    std::size_t maxInputReportSize = 0;  // bytes, report-id byte included when reports are numbered
    bool numberedReports = false;        // at least one Report ID item
};

/** Largest descriptor read (the kernel's own limit). */
constexpr std::size_t kMaxHidReportDescriptorSize = 4096;

HidReportDescriptorSummary ParseHidReportDescriptor(const std::uint8_t* data, std::size_t length) noexcept;

} // namespace plexo
