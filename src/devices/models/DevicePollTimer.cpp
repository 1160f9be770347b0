#include "devices/models/DevicePollTimer.h"

#include "core/IdleEndingWorker.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace plexo {

/** The kept poll threads: each serves one timer at a time and, once that timer stops, waits for the next
    one. A thread starts only when none waits; past kKeptThreads waiting threads, one that is let go serves
    only when no kept one waits, and like every poll thread it ends once it has waited kIdleEndMs. The workers
    are idle-ending workers; one whose thread has ended on its own is joined and dropped at the next hand-out. */
struct PollThreads
{
    struct Worker
    {
        plexo::IdleEndingWorker thread { { "Device polls", DevicePollTimer::kIdleEndMs, false, false } };
    };

    /** Has a thread serve `timer` (whose running flag the caller has set). */
    static void Serve(DevicePollTimer& timer)
    {
        auto& pool = Get();
        std::vector<std::unique_ptr<Worker>> ended;
        Worker* worker = nullptr;
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            for (auto it = pool.retired.begin(); it != pool.retired.end();)
            {
                if (!(*it)->thread.HasThread())
                {
                    ended.push_back(std::move(*it));
                    it = pool.retired.erase(it);
                }
                else
                    ++it;
            }
            auto& from = !pool.waiting.empty() ? pool.waiting : pool.retired;
            if (!from.empty())
            {
                pool.serving.push_back(std::move(from.back()));
                from.pop_back();
            }
            else
                pool.serving.push_back(std::make_unique<Worker>());
            worker = pool.serving.back().get();
        }
        worker->thread.Post([worker, &timer] {
            timer.Run(); // touches the timer no more once it returns
            LetGo(*worker);
        });
    }

    /** Ends and joins every thread that serves no timer (waiting, or let go): at the program's exit, so no
        thread of the pool is left unjoined. A thread still serving a timer is left to it. Any thread but a
        poll thread. */
    static void EndIdleThreads()
    {
        auto& pool = Get();
        std::vector<std::unique_ptr<Worker>> idle;
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            for (auto* from : { &pool.waiting, &pool.retired })
            {
                for (auto& worker : *from)
                    idle.push_back(std::move(worker));
                from->clear();
            }
        }
        idle.clear(); // each worker's end joins its thread, outside the pool's lock (a letting-go thread takes it)
    }

    static std::size_t Waiting()
    {
        std::lock_guard<std::mutex> hold(Get().lock);
        return std::size_t(std::count_if(Get().waiting.begin(), Get().waiting.end(),
                                         [](const auto& w) { return w->thread.HasThread(); }));
    }

private:
    static PollThreads& Get()
    {
        static auto* threads = new PollThreads; // never destroyed: a timer still served at the exit reaches it
        return *threads;
    }

    /** On the worker's own thread, its timer stopped: it waits for the next timer. */
    static void LetGo(Worker& worker)
    {
        auto& pool = Get();
        std::lock_guard<std::mutex> hold(pool.lock);
        const auto it = std::find_if(pool.serving.begin(), pool.serving.end(),
                                     [&](const auto& w) { return w.get() == &worker; });
        if (it == pool.serving.end())
            return;
        auto& into = pool.waiting.size() < DevicePollTimer::kKeptThreads ? pool.waiting : pool.retired;
        into.push_back(std::move(*it));
        pool.serving.erase(it);
    }

    std::mutex lock;
    std::vector<std::unique_ptr<Worker>> serving; // under lock
    std::vector<std::unique_ptr<Worker>> waiting; // under lock: kept for the next timer
    std::vector<std::unique_ptr<Worker>> retired; // under lock: let go past the kept ones
};

namespace {

/** Joins the pool's idle threads as the program ends (its statics go). The pool itself stays: a timer still
    served then goes on reaching it. */
struct PollThreadsAtExit
{
    ~PollThreadsAtExit() { PollThreads::EndIdleThreads(); }
} pollThreadsAtExit;

} // namespace

std::size_t DevicePollTimer::WaitingThreads() { return PollThreads::Waiting(); }

void DevicePollTimer::EndIdleThreads() { PollThreads::EndIdleThreads(); }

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
