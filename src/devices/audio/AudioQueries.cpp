#include "devices/audio/AudioQueries.h"

namespace plexo {

AudioQueries::AudioQueries(const juce::String& threadName, int idleEnd)
    : worker({ threadName.toStdString(), idleEnd, /*replaceWaiting*/ false, /*dropWaitingAtEnd*/ true })
{
}

AudioQueries::~AudioQueries()
{
    worker.End();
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
    worker.Post([this, work = std::move(work), done = std::move(done)]() mutable {
        if (work)
            work();
        if (done)
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                results.push_back(std::move(done));
            }
            triggerAsyncUpdate();
        }
    });
}

bool AudioQueries::HasThread() { return worker.HasThread(); }

bool AudioQueries::Flush()
{
    // A result step may post more work (a volume read that is written back): flushed too.
    for (bool delivered = false;; delivered = true)
    {
        worker.Wait();
        {
            std::lock_guard<std::mutex> guard(lock);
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
