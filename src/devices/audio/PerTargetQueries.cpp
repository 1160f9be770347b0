#include "devices/audio/PerTargetQueries.h"

namespace plexo {

PerTargetQueries::PerTargetQueries(juce::String threadName, int idleEndMs)
    : name(std::move(threadName)), idleThreadEndMs(idleEndMs)
{
}

std::size_t PerTargetQueries::RunningThreadCount() const
{
    std::size_t running = 0;
    for (const auto& thread : threads)
        running += thread->HasThread() ? 1u : 0u;
    return running;
}

PerTargetQueries::~PerTargetQueries()
{
    // Each thread drops what it has not begun and waits for its running piece.
    alive.reset();
    threads.clear();
}

void PerTargetQueries::Post(int target, std::function<void()> work, std::function<void()> done)
{
    auto held = heldBy.find(target);
    if (held == heldBy.end())
    {
        std::size_t index = 0;
        if (!idle.empty())
        {
            index = idle.back();
            idle.pop_back();
        }
        else
        {
            threads.push_back(std::make_unique<AudioQueries>(name, idleThreadEndMs));
            index = threads.size() - 1;
        }
        held = heldBy.emplace(target, Held { index, 0 }).first;
    }
    ++held->second.inFlight;
    // The result step always runs (with or without the owner's), so the thread is handed back once the
    // target's last piece is answered; a step that runs after this object has gone touches nothing of it.
    std::weak_ptr<bool> owner = alive;
    threads[held->second.thread]->Post(std::move(work), [this, owner, target, done = std::move(done)] {
        if (done)
            done();
        if (owner.lock())
            Answered(target);
    });
}

void PerTargetQueries::Answered(int target)
{
    const auto held = heldBy.find(target);
    if (held == heldBy.end() || --held->second.inFlight > 0)
        return;
    idle.push_back(held->second.thread);
    heldBy.erase(held);
}

void PerTargetQueries::Flush()
{
    // A result step may post more work, to its own target or another's: flushed until none is left.
    for (;;)
    {
        bool delivered = false;
        for (std::size_t i = 0; i < threads.size(); ++i)
            delivered = threads[i]->Flush() || delivered;
        if (!delivered)
            return;
    }
}

} // namespace plexo
