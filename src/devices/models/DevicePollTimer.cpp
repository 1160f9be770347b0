#include "devices/models/DevicePollTimer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <utility>

namespace plexo {

DevicePollTimer::~DevicePollTimer()
{
    stopTimer();
    // Still held only when the object goes inside its own callback: that thread ends on its own.
    std::lock_guard<std::mutex> hold(lock);
    if (thread.joinable())
        thread.detach();
}

void DevicePollTimer::startTimer(int periodMs)
{
    std::unique_lock<std::mutex> hold(lock);
    period.store(std::max(1, periodMs));
    next = std::chrono::steady_clock::now() + std::chrono::milliseconds(period.load());
    retimed = true;
    if (running)
    {
        wake.notify_all();
        return;
    }
    // A thread whose loop ended (stopped from its own callback) is let go of before the new one starts.
    std::thread ended = std::move(thread);
    running = true;
    thread = std::thread([this] { Run(); });
    hold.unlock();
    if (ended.joinable())
    {
        if (ended.get_id() == std::this_thread::get_id())
            ended.detach();
        else
            ended.join();
    }
}

void DevicePollTimer::stopTimer()
{
    stopping.store(true, std::memory_order_release);
    std::thread ending;
    {
        std::lock_guard<std::mutex> hold(lock);
        period.store(0);
        wake.notify_all();
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            ending = std::move(thread);
    }
    if (ending.joinable())
        ending.join();
    stopping.store(false, std::memory_order_release);
}

void DevicePollTimer::Run()
{
    juce::Thread::setCurrentThreadName("Device polls");
    std::unique_lock<std::mutex> hold(lock);
    for (;;)
    {
        retimed = false;
        if (period.load() == 0)
            break;
        if (wake.wait_until(hold, next, [this] { return period.load() == 0 || retimed; }))
            continue; // stopped, or started again with another period: look again
        next = std::chrono::steady_clock::now() + std::chrono::milliseconds(period.load());
        hold.unlock();
        hiResTimerCallback();
        hold.lock();
    }
    running = false;
}

} // namespace plexo
