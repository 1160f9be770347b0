#pragma once
// Counts the input reports that reach any opened device of the transport, so that a thread waiting for a
// reply sleeps until one arrives instead of polling. Notified on the HID thread, waited on by any thread.

#include <algorithm>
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

    /** Wakes every waiting reader at once, so one whose wait was called off sees it now, not at its next look. */
    void WakeWaiters() { Notify(); }

    /** A waiting reader's pace between arrivals: it first looks every millisecond, so a quick reply is read at
        once and a time-out ends on time; while nothing comes, it looks half as often each time, down to every
        `slowest`. A report is read as soon as it arrives, whatever the pace; only the looks at the clock, the
        device's presence and a call-off grow rarer, so a crowd of silent devices waiting at once costs the
        machine (and the window's thread beside it) next to nothing. */
    class Pace
    {
    public:
        explicit Pace(HidInputArrivals& arrivals, std::chrono::microseconds slowest = std::chrono::milliseconds(16))
            : arrivals(arrivals), slowest(slowest)
        {
        }
        /** Waits past `seen`, at most the current step, and slows the next step. */
        void WaitPast(std::uint64_t seen)
        {
            arrivals.WaitPast(seen, step);
            step = std::min(step * 2, slowest);
        }

    private:
        HidInputArrivals& arrivals;
        const std::chrono::microseconds slowest;
        std::chrono::microseconds step { std::chrono::milliseconds(1) };
    };

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::atomic<std::uint64_t> count { 0 };
};

} // namespace plexo
