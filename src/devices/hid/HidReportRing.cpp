#include "devices/hid/HidReportRing.h"

#include "platform/hid/HidBackend.h"

#include <algorithm>
#include <cstring>

namespace plexo {

std::size_t HidReportRing::SlotSizeFor(std::size_t reportSize) noexcept
{
    std::size_t size = 1;
    while (size < reportSize)
        size <<= 1;
    return size;
}

HidReportRing::HidReportRing(std::size_t size)
    : slotSize(size),
      wordsPerSlot((std::max<std::size_t>(size, 8) + 7) / 8),
      words(new std::atomic<std::uint64_t>[kSlots * wordsPerSlot]),
      sequence(new std::atomic<std::uint64_t>[kSlots])
{
    for (std::size_t i = 0; i < kSlots * wordsPerSlot; ++i)
        words[i].store(0, std::memory_order_relaxed);
    for (std::size_t i = 0; i < kSlots; ++i)
        sequence[i].store(0, std::memory_order_relaxed);
}

void HidReportRing::Write(const std::uint8_t* report, std::size_t length) noexcept
{
    const std::uint64_t n = writeCount.load(std::memory_order_relaxed);
    const std::size_t slot = std::size_t(n % kSlots);
    auto& seq = sequence[slot];
    auto* base = &words[slot * wordsPerSlot];

    // Each word is stored with release after the odd sequence, so a reader that loads any word of this
    // report (acquire) then sees the sequence odd or newer and discards its copy. No fence is needed, and
    // ThreadSanitizer, which does not model fences, sees the whole hand-over.
    seq.store(2 * n + 1, std::memory_order_relaxed);

    const std::size_t count = std::min(length, slotSize);
    const std::size_t whole = count / 8;
    for (std::size_t w = 0; w < whole; ++w)
    {
        std::uint64_t v;
        std::memcpy(&v, report + w * 8, 8);
        base[w].store(v, std::memory_order_release);
    }
    if (const std::size_t rest = count % 8; rest != 0)
    {
        std::uint64_t v = base[whole].load(std::memory_order_relaxed);
        std::memcpy(&v, report + whole * 8, rest);
        base[whole].store(v, std::memory_order_release);
    }

    seq.store(2 * n + 2, std::memory_order_release);
    writeCount.store(n + 1, std::memory_order_release);
}

bool HidReportRing::Read(void* destination, std::size_t length) noexcept
{
    const std::size_t count = std::min(length, slotSize);
    const std::size_t wordCount = (count + 7) / 8;
    std::uint64_t copy[kMaxHidInputReportSize / 8];
    if (wordCount > std::size(copy))
        return false;

    std::uint64_t r = readCount;
    for (std::size_t attempt = 0; attempt <= kSlots; ++attempt)
    {
        const std::uint64_t w = writeCount.load(std::memory_order_acquire);
        if (r >= w)
        {
            readCount = r;
            return false;
        }
        if (w - r > kSlots)
            r = w - kSlots; // lapped: the oldest report that can still be whole

        const std::size_t slot = std::size_t(r % kSlots);
        const std::uint64_t expected = 2 * r + 2;
        const auto* base = &words[slot * wordsPerSlot];
        if (sequence[slot].load(std::memory_order_acquire) != expected)
        {
            ++r; // being overwritten by a newer lap
            continue;
        }
        for (std::size_t i = 0; i < wordCount; ++i)
            copy[i] = base[i].load(std::memory_order_acquire);
        if (sequence[slot].load(std::memory_order_relaxed) != expected)
        {
            ++r; // torn while copying
            continue;
        }
        std::memcpy(destination, copy, count);
        readCount = r + 1;
        return true;
    }
    readCount = r;
    return false;
}

} // namespace plexo
