#include "devices/audio/AudioQueries.h"

namespace plexo {

AudioQueries::AudioQueries(const juce::String& threadName, int idleEnd) : juce::Thread(threadName), idleEndMs(idleEnd) {}

AudioQueries::~AudioQueries()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.clear();
        signalThreadShouldExit();
    }
    changed.notify_all();
    stopThread(-1);
    cancelPendingUpdate();
}

namespace {

/** The shared thread goes with JUCE's other shutdown objects, while the message queue still stands: a result
    it posts at the very end finds the queue open. Left to static destruction, it outlived the queue, and a
    result posted while the queue's socket was closing ended the process with SIGPIPE. */
struct SharedQueries : juce::DeletedAtShutdown
{
    ~SharedQueries() override;
    AudioQueries queries;
};

std::mutex sharedLock;
SharedQueries* shared = nullptr; // under sharedLock

SharedQueries::~SharedQueries()
{
    std::lock_guard<std::mutex> guard(sharedLock);
    shared = nullptr; // the thread itself stops with the member, after this
}

} // namespace

AudioQueries& AudioQueries::Shared()
{
    std::lock_guard<std::mutex> guard(sharedLock);
    if (shared == nullptr)
        shared = new SharedQueries(); // deleted at JUCE's shutdown
    return shared->queries;
}

void AudioQueries::Post(std::function<void()> work, std::function<void()> done)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.emplace_back(std::move(work), std::move(done));
        if (!running)
        {
            running = true;
            // A thread that ended for want of work has left its loop already: it is done in a moment.
            waitForThreadToExit(-1);
            startThread();
        }
    }
    changed.notify_all();
}

bool AudioQueries::HasThread()
{
    std::lock_guard<std::mutex> guard(lock);
    return running;
}

void AudioQueries::run()
{
    std::unique_lock<std::mutex> guard(lock);
    const auto woken = [this] { return threadShouldExit() || !queue.empty(); };
    while (!threadShouldExit())
    {
        if (queue.empty())
        {
            if (idleEndMs < 0)
                changed.wait(guard, woken);
            else if (!changed.wait_for(guard, std::chrono::milliseconds(idleEndMs), woken))
                break; // idle long enough: ends, and the next Post starts it again
            continue;
        }
        auto [work, done] = std::move(queue.front());
        queue.pop_front();
        busy = true;
        guard.unlock();
        if (work)
            work();
        guard.lock();
        busy = false;
        if (done)
        {
            results.push_back(std::move(done));
            triggerAsyncUpdate();
        }
        changed.notify_all();
    }
    running = false;
}

bool AudioQueries::Flush()
{
    // A result step may post more work (a volume read that is written back): flushed too.
    for (bool delivered = false;; delivered = true)
    {
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [this] { return queue.empty() && !busy; });
            if (results.empty())
                return delivered;
        }
        Deliver();
    }
}

void AudioQueries::handleAsyncUpdate() { Deliver(); }

void AudioQueries::Deliver()
{
    std::deque<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> guard(lock);
        due.swap(results);
    }
    for (auto& step : due)
        step();
}

} // namespace plexo
