#include "devices/audio/PerTargetQueries.h"

#include <algorithm>

namespace plexo {

PerTargetQueries::PerTargetQueries(juce::String threadName, int max)
    : name(std::move(threadName)), maxThreads(std::max(1, max))
{
}

PerTargetQueries::~PerTargetQueries()
{
    // Each thread drops what it has not begun and waits for its running piece.
    threads.clear();
}

AudioQueries& PerTargetQueries::QueriesOf(int target)
{
    if (const auto it = threadOf.find(target); it != threadOf.end())
        return *threads[it->second];
    std::size_t index = 0;
    if (int(threads.size()) < maxThreads)
    {
        threads.push_back(std::make_unique<AudioQueries>(name));
        index = threads.size() - 1;
    }
    else
        index = threadOf.size() % threads.size(); // past the bound, targets take the threads in turn
    threadOf.emplace(target, index);
    return *threads[index];
}

void PerTargetQueries::Post(int target, std::function<void()> work, std::function<void()> done)
{
    QueriesOf(target).Post(std::move(work), std::move(done));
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
