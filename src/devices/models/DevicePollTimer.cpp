#include "devices/models/DevicePollTimer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace plexo {

/** The kept poll threads: each serves one timer at a time and, once that timer stops, waits for the next
    one. Threads start only when none waits; past kKeptThreads waiting threads, one that is let go ends, and
    so does one that has waited kIdleEndMs for a timer. */
struct PollThreads
{
    struct Worker
    {
        std::mutex lock;
        std::condition_variable wake;
        DevicePollTimer* timer = nullptr; // under lock: the timer to serve next
    };

    /** Has a thread serve `timer` (whose running flag the caller has set). */
    static void Serve(DevicePollTimer& timer)
    {
        Worker* worker = nullptr;
        {
            std::lock_guard<std::mutex> hold(Get().lock);
            if (!Get().waiting.empty())
            {
                worker = Get().waiting.back();
                Get().waiting.pop_back();
            }
        }
        if (worker == nullptr)
        {
            worker = new Worker; // owned by its thread, which ends with it
            worker->timer = &timer;
            std::thread([worker] { Main(*worker); }).detach();
            return;
        }
        {
            std::lock_guard<std::mutex> hold(worker->lock);
            worker->timer = &timer;
        }
        worker->wake.notify_one();
    }

    static std::size_t Waiting()
    {
        std::lock_guard<std::mutex> hold(Get().lock);
        return Get().waiting.size();
    }

private:
    static PollThreads& Get()
    {
        static auto* threads = new PollThreads; // never destroyed: waiting threads outlive static destruction
        return *threads;
    }

    static void Main(Worker& worker)
    {
        juce::Thread::setCurrentThreadName("Device polls");
        while (DevicePollTimer* timer = NextTimer(worker))
        {
            timer->Run(); // touches the timer no more once it returns
            std::lock_guard<std::mutex> hold(Get().lock);
            if (Get().waiting.size() >= DevicePollTimer::kKeptThreads)
                break;
            Get().waiting.push_back(&worker);
        }
        delete &worker;
    }

    /** The next timer the worker serves; null once it waited kIdleEndMs for none and left the waiting list
        (a worker Serve has taken off the list gets its timer in a moment). */
    static DevicePollTimer* NextTimer(Worker& worker)
    {
        for (;;)
        {
            {
                std::unique_lock<std::mutex> hold(worker.lock);
                if (worker.wake.wait_for(hold, std::chrono::milliseconds(DevicePollTimer::kIdleEndMs),
                                         [&] { return worker.timer != nullptr; }))
                    return std::exchange(worker.timer, nullptr);
            }
            std::lock_guard<std::mutex> hold(Get().lock);
            auto& waiting = Get().waiting;
            if (const auto it = std::find(waiting.begin(), waiting.end(), &worker); it != waiting.end())
            {
                waiting.erase(it);
                return nullptr;
            }
        }
    }

    std::mutex lock;
    std::vector<Worker*> waiting; // under lock
};

std::size_t DevicePollTimer::WaitingThreads() { return PollThreads::Waiting(); }

DevicePollTimer::~DevicePollTimer()
{
    // Gone inside its own callback, the timer is still served after this returns: that is the one case
    // stopTimer does not wait for, and the object must not go there.
    stopTimer();
}

// The notifications below are made with the lock let go: a thread woken while the notifier still holds it
// would only block on it again, and the notifier would have to wake it a second time.

void DevicePollTimer::startTimer(int periodMs)
{
    bool served = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        period.store(std::max(1, periodMs));
        next = std::chrono::steady_clock::now() + std::chrono::milliseconds(period.load());
        retimed = true;
        served = std::exchange(running, true); // once set, a stop waits for the thread that serves the timer
    }
    if (!served)
    {
        PollThreads::Serve(*this);
        return;
    }
    // Served already (or stopped and not let go yet): re-timed. A stop waiting on another thread for the
    // poll under way is overtaken by this start and returns.
    wake.notify_all();
    released.notify_all();
}

void DevicePollTimer::stopTimer()
{
    stopping.store(true, std::memory_order_release);
    {
        std::unique_lock<std::mutex> hold(lock);
        period.store(0);
        hold.unlock();
        wake.notify_all();
        hold.lock();
        if (serving != std::this_thread::get_id())
            released.wait(hold, [this] { return !running || period.load() != 0; });
    }
    stopping.store(false, std::memory_order_release);
}

void DevicePollTimer::Run()
{
    std::unique_lock<std::mutex> hold(lock);
    serving = std::this_thread::get_id();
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
    serving = {};
    running = false;
    released.notify_all(); // under the lock: the stopper wakes only once this thread has let go of it
}

} // namespace plexo
