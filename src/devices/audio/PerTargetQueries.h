#pragma once
// Background work for devices that may stall (a device that answers late or not at all), kept apart by device:
// each target's work runs on a query thread of its own, in the order posted, so one silent device never holds
// back another's. Threads are made as targets first need one, up to a bound; past it targets share them.
//
//     PerTargetQueries asks { "Update asks" };
//     asks.Post(target, [..] { answer = Ask(target); }, [..] { Use(answer); }); // then on the message thread

#include "devices/audio/AudioQueries.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace plexo {

class PerTargetQueries
{
public:
    static constexpr int kDefaultMaxThreads = 32;

    explicit PerTargetQueries(juce::String threadName, int maxThreads = kDefaultMaxThreads);
    /** Drops the work not started yet and waits for each piece running (it ends within its own time-outs, or
        at once when its owner called it off first). */
    ~PerTargetQueries();

    PerTargetQueries(const PerTargetQueries&) = delete;
    PerTargetQueries& operator=(const PerTargetQueries&) = delete;

    /** Runs `work` on the target's query thread, then `done` (if any) on the message thread. Message thread. */
    void Post(int target, std::function<void()> work, std::function<void()> done = nullptr);

    /** Waits until everything posted to any target has run and its result steps ran, including work those
        steps posted. Message thread; for tests. */
    void Flush();

private:
    AudioQueries& QueriesOf(int target);

    const juce::String name;
    const int maxThreads;
    std::vector<std::unique_ptr<AudioQueries>> threads;
    std::map<int, std::size_t> threadOf; // target -> index in threads
};

} // namespace plexo
