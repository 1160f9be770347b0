#pragma once
// The lock of one device's exchanges: a mutex whose waits can be timed, so a waiter whose work is called off
// can give up. Built on a std::mutex and a condition variable (not std::timed_mutex), which every sanitizer
// follows.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace plexo {

class ExchangeMutex
{
public:
    ExchangeMutex() = default;
    ExchangeMutex(const ExchangeMutex&) = delete;
    ExchangeMutex& operator=(const ExchangeMutex&) = delete;

    void lock()
    {
        std::unique_lock<std::mutex> guard(state);
        freed.wait(guard, [this] { return !held; });
        held = true;
    }

    bool try_lock()
    {
        std::lock_guard<std::mutex> guard(state);
        if (held)
            return false;
        held = true;
        return true;
    }

    /** Waits up to `limit` for the lock; false, without it, when it stayed held. */
    template <typename Rep, typename Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& limit)
    {
        std::unique_lock<std::mutex> guard(state);
        if (!freed.wait_for(guard, limit, [this] { return !held; }))
            return false;
        held = true;
        return true;
    }

    void unlock()
    {
        {
            std::lock_guard<std::mutex> guard(state);
            held = false;
        }
        freed.notify_one();
    }

private:
    std::mutex state;
    std::condition_variable freed;
    bool held = false; // under state
};

} // namespace plexo
