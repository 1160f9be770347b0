/*
 * Replaces the global operator new and delete so that each thread keeps running totals of its
 * allocations and requested bytes. The totals grow only while an AllocationCounter is alive on
 * that thread, and they are never set back: a counter remembers where they stood and reports the
 * difference. Sanitizer builds leave the operators out, so there the totals stay at zero.
 */
#include "AllocationCounter.h"
#include "Sanitizers.h"

#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t tAllocations = 0;
thread_local std::size_t tBytes = 0;
// A depth rather than a flag, so the end of an inner counter does not stop an outer one. A counter
// must be destroyed on the thread that built it.
thread_local int tCounting = 0;

} // namespace

namespace plexo::test {

AllocationCounter::AllocationCounter() noexcept : start(tAllocations), startBytes(tBytes)
{
    ++tCounting;
}

AllocationCounter::~AllocationCounter() { --tCounting; }

std::size_t AllocationCounter::Count() const noexcept { return tAllocations - start; }

void AllocationCounter::Reset() noexcept
{
    // Moves this counter's baseline only: with a total of 7 and a start of 4, Count() drops from 3
    // to 0, while other live counters keep their figures.
    start = tAllocations;
    startBytes = tBytes;
}

std::size_t AllocationCounter::Bytes() const noexcept { return tBytes - startBytes; }

} // namespace plexo::test

// Sanitizer runtimes provide their own allocator hooks; counting is then unavailable.
#if !PLEXO_TEST_ADDRESS_SANITIZER && !PLEXO_TEST_THREAD_SANITIZER
namespace {

inline void Note(std::size_t size) noexcept
{
    if (tCounting > 0)
    {
        ++tAllocations;
        tBytes += size;
    }
}

void* Allocate(std::size_t size)
{
    // Noted before the retry loop and before 0 becomes 1, so a zero-byte request adds one
    // allocation and no bytes, however often malloc is retried.
    Note(size);
    if (size == 0)
        size = 1;
    for (;;)
    {
        if (void* p = std::malloc(size))
            return p;
        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void* AllocateAligned(std::size_t size, std::align_val_t al)
{
    Note(size);
    auto alignment = static_cast<std::size_t>(al);
    // posix_memalign refuses an alignment smaller than a pointer, so with 8-byte pointers a
    // request for 4 becomes 8.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    if (size == 0)
        size = 1;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0)
        throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return Allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return Allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t al) { return AllocateAligned(size, al); }
void* operator new[](std::size_t size, std::align_val_t al) { return AllocateAligned(size, al); }
// free accepts memory from both malloc and posix_memalign, so each form of delete can use it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
namespace plexo::test { bool AllocationCountingAvailable() noexcept { return true; } }
#else
namespace plexo::test { bool AllocationCountingAvailable() noexcept { return false; } }
#endif
