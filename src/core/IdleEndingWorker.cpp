/*
 * Runs queued functions on one thread that is started on demand. The queue and flags are shared
 * under a single mutex, which Run releases while a piece executes. When Run gives up waiting it
 * clears running in the same hold of the lock that found the queue empty, so a Post sees either a
 * thread that will look again or none.
 */
#include "core/IdleEndingWorker.h"

#include <chrono>
#include <utility>

#include <pthread.h>

namespace plexo {

IdleEndingWorker::IdleEndingWorker(Options o) : options(std::move(o)) {}

IdleEndingWorker::~IdleEndingWorker() { End(); }

bool IdleEndingWorker::Post(Work work)
{
    std::thread ended;
    bool notify = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (ending)
            return false;
        // Only waiting work goes; a piece under way has already left the queue and finishes.
        if (options.replaceWaiting)
            queue.clear();
        queue.push_back(std::move(work));
        if (!running)
        {
            // A thread that ended for idleness has left its loop: it is joined below, outside the lock.
            ended = std::move(thread);
            // Set here rather than by the new thread, so a second Post arriving before that thread
            // gets the lock does not start another.
            running = true;
            thread = std::thread([this] { Run(); });
        }
        else
            notify = sleeping; // an awake thread takes the work after what is before it
    }
    if (notify)
        wake.notify_one();
    if (ended.joinable())
        ended.join();
    return true;
}

void IdleEndingWorker::Wait()
{
    std::unique_lock<std::mutex> hold(lock);
    ++waiters;
    // Both tests are needed, because Run takes a piece off the queue before running it.
    finished.wait(hold, [this] { return queue.empty() && !busy; });
    --waiters;
}

bool IdleEndingWorker::Idle() const
{
    std::lock_guard<std::mutex> hold(lock);
    return queue.empty() && !busy;
}

bool IdleEndingWorker::HasThread() const
{
    std::lock_guard<std::mutex> hold(lock);
    return running;
}

bool IdleEndingWorker::IsWorkerThread() const
{
    std::lock_guard<std::mutex> hold(lock);
    return running && workerId == std::this_thread::get_id();
}

void IdleEndingWorker::End()
{
    std::thread last;
    {
        std::lock_guard<std::mutex> hold(lock);
        ending = true;
        if (options.dropWaitingAtEnd)
            queue.clear();
        // Leaves thread empty, so a second End, such as the destructor's, has nothing to join.
        last = std::move(thread);
    }
    wake.notify_all();
    // Dropping the queue may have met Wait's condition with no piece left to announce it.
    finished.notify_all();
    if (last.joinable())
        last.join();
}

void IdleEndingWorker::Run()
{
    ::pthread_setname_np(::pthread_self(), options.threadName.substr(0, 15).c_str());
    std::unique_lock<std::mutex> hold(lock);
    workerId = std::this_thread::get_id();
    const auto woken = [this] { return ending || !queue.empty(); };
    for (;;)
    {
        // The queue is looked at before ending, so work left at the end still runs.
        if (queue.empty())
        {
            if (ending)
                break;
            sleeping = true;
            // On a timeout wait_for returns the predicate's value, so work posted right at the
            // limit still counts as having come.
            bool came = true;
            if (options.idleEndMs < 0)
                wake.wait(hold, woken);
            else
                came = wake.wait_for(hold, std::chrono::milliseconds(options.idleEndMs), woken);
            sleeping = false;
            if (!came)
                break; // idle long enough: the next post starts a new thread
            continue;
        }
        Work work = std::move(queue.front());
        queue.pop_front();
        busy = true;
        // The call and the release of its captures both happen unlocked, so either may call Post.
        hold.unlock();
        if (work)
            work();
        work = nullptr; // what it holds goes before the work counts as done
        hold.lock();
        busy = false;
        if (waiters > 0 && queue.empty())
            finished.notify_all();
    }
    running = false;
    workerId = {};
    if (waiters > 0)
        finished.notify_all();
}

} // namespace plexo
