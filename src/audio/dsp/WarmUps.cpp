/*
 * Passes jobs from a locked queue to one worker thread. The counters posted and finished let Flush
 * wait for a number instead of an empty queue, so dropped jobs are counted as finished too.
 */
#include "audio/dsp/WarmUps.h"

#include <algorithm>
#include <utility>

namespace plexo {

// The thread is the last member declared, so the mutex, conditions and queue exist before Run
// touches them.
WarmUps::WarmUps() : thread([this] { Run(); }) {}

WarmUps::~WarmUps()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
        finished += queue.size();
        queue.clear();
    }
    work.notify_all();
    // A job already running is waited for here.
    thread.join();
}

void WarmUps::Post(const void* owner, std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back({ owner, std::move(job) });
        ++posted;
    }
    work.notify_one();
}

void WarmUps::Cancel(const void* owner)
{
    std::unique_lock<std::mutex> guard(lock);
    const auto before = queue.size();
    queue.erase(std::remove_if(queue.begin(), queue.end(), [owner](const Job& j) { return j.owner == owner; }),
                queue.end());
    finished += before - queue.size();
    done.notify_all();
    done.wait(guard, [this, owner] { return running != owner; });
}

void WarmUps::Flush()
{
    std::unique_lock<std::mutex> guard(lock);
    // Taken once, so jobs posted during the wait do not prolong it.
    const auto target = posted;
    done.wait(guard, [this, target] { return finished >= target; });
}

void WarmUps::Run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        work.wait(guard, [this] { return ending || !queue.empty(); });
        if (ending)
            return;
        Job job = std::move(queue.front());
        queue.pop_front();
        running = job.owner;
        // Jobs run unlocked, so Post and Cancel can take the lock meanwhile; running tells Cancel
        // whose job is under way.
        guard.unlock();
        job.run();
        job.run = nullptr; // what the job holds goes before its owner may
        guard.lock();
        running = nullptr;
        ++finished;
        done.notify_all();
    }
}

} // namespace plexo
