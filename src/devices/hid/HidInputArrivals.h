#pragma once
// Counts the input reports that reach any opened device of the transport, so that a thread waiting for a
// reply sleeps until one arrives instead of polling. Notified on the HID thread, waited on by any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plexo {

class HidInputArrivals
{
public:
    /** How many reports have arrived so far. Take it before a read that finds nothing, then wait past it. */
    std::uint64_t Count() const noexcept { return count.load(std::memory_order_acquire); }

    /** HID thread: one report arrived. */
    void Notify()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            count.fetch_add(1, std::memory_order_acq_rel);
        }
        arrived.notify_all();
    }

    /** Returns once a report arrived after `seen` was counted, or after `maxWait`. The default keeps a
        waiting reader looking at its clock and its device's presence every millisecond. */
    void WaitPast(std::uint64_t seen, std::chrono::microseconds maxWait = std::chrono::milliseconds(1))
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, maxWait, [&] { return count.load(std::memory_order_acquire) != seen; });
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::atomic<std::uint64_t> count { 0 };
};

} // namespace plexo
