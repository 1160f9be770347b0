#pragma once
// The input-report ring of one opened device: 1,024 slots of `slotSize` bytes, one writer (the HID event
// thread) and one reader at a time (HidDevices::Read, under the transport's lock).
//
// The writer never blocks, locks or allocates. Reports are counted with 64-bit counters, so a reader that
// fell more than 1,024 reports behind skips to the oldest report still whole in the ring instead of seeing
// an empty ring; each slot carries a sequence number, so a slot overwritten while it is being copied is
// detected and discarded (seqlock). Slot bytes are kept in 64-bit atomic words so the hand-over is
// well-defined under the C++ memory model.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plexo {

class HidReportRing
{
public:
    static constexpr std::size_t kSlots = 1024;

    /** The smallest power of two not below `reportSize` (64 -> 64, 65 -> 128, 1 -> 1; 0 -> 1). */
    static std::size_t SlotSizeFor(std::size_t reportSize) noexcept;

    /** `slotSize` must be a power of two. All memory is allocated (zero-filled) here. */
    explicit HidReportRing(std::size_t slotSize);

    /** Writer: stores one report (at most slotSize bytes are kept). Bytes of the slot beyond a shorter
        report keep what the slot held. */
    void Write(const std::uint8_t* report, std::size_t length) noexcept;

    /** Reader: copies the oldest unread report, at most min(length, slotSize) bytes, and consumes it.
        False, with `destination` untouched, when no whole report is waiting. */
    bool Read(void* destination, std::size_t length) noexcept;

private:
    const std::size_t slotSize;
    const std::size_t wordsPerSlot;
    std::unique_ptr<std::atomic<std::uint64_t>[]> words;
    std::unique_ptr<std::atomic<std::uint64_t>[]> sequence; // 2n+1 while report n is written, 2n+2 after
    std::atomic<std::uint64_t> writeCount{0};
    std::uint64_t readCount = 0; // reader only
};

} // namespace plexo
