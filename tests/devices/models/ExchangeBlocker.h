#pragma once
// A test's hold on one target's exchange lock: while it lives, no exchange with that device can run.

#include "devices/hid/HidDevices.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace plexo::test {

/** Holds the target's exchange lock on a thread of its own until released (or, so that a wrong
    implementation fails instead of hanging, until a generous bound passes). */
class ExchangeBlocker
{
public:
    ExchangeBlocker(HidDevices& hid, int target)
        : thread([this, &hid, target] {
              std::lock_guard<HidDevices::ExchangeMutex> exchange(hid.exchangeLock.For(target));
              std::unique_lock<std::mutex> guard(lock);
              held = true;
              changed.notify_all();
              changed.wait_for(guard, std::chrono::seconds(10), [this] { return released; });
          })
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return held; });
    }
    ~ExchangeBlocker() { Release(); }

    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, released = false;
    std::thread thread;
};

} // namespace plexo::test
