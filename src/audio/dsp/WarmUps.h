#pragma once
// Preparation work that need not hold up the thread that prepares (start-up's message thread): jobs run on
// a thread of the object's own, one at a time and in the order they were posted. Each job carries its
// owner's address, so an owner that goes away first takes its jobs back (Cancel).
//
//     plexo::WarmUps warmUps;                          // outlives every owner that posts to it
//     warmUps.Post(&engine, [&engine] { engine.Warm(128); engine.Release(); });
//     warmUps.Cancel(&engine);                         // in the owner's destructor
//
// The thread sleeps while nothing is queued.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace plexo {

class WarmUps final
{
public:
    WarmUps();
    /** Drops the jobs still queued (their owners are gone by then) and ends the thread. */
    ~WarmUps();
    WarmUps(const WarmUps&) = delete;
    WarmUps& operator=(const WarmUps&) = delete;

    /** Queues `job` for `owner`. Any thread but the object's own. */
    void Post(const void* owner, std::function<void()> job);
    /** Drops the owner's queued jobs and, when one of them runs now, waits for its end. Not on the object's
        own thread. */
    void Cancel(const void* owner);
    /** Returns once every job queued before the call has run. */
    void Flush();

private:
    struct Job
    {
        const void* owner;
        std::function<void()> run;
    };

    void Run();

    std::mutex lock;
    std::condition_variable work; // the thread waits on it for jobs
    std::condition_variable done; // Cancel and Flush wait on it for a job's end
    std::deque<Job> queue;        // under lock
    const void* running = nullptr; // under lock: the owner of the job that runs now
    unsigned long long posted = 0, finished = 0; // under lock: jobs posted and jobs run or dropped
    bool ending = false;          // under lock
    std::thread thread;
};

} // namespace plexo
