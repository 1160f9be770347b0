#pragma once
// Background work for devices that may stall (a device that answers late or not at all), kept apart by device:
// each target's work runs on a query thread of its own, in the order posted, so one silent device never holds
// back another's. A target holds its thread while it has work posted and not yet answered; then the thread
// waits idle for the next target that needs one. A target that finds no idle thread gets a new one: there is
// no fixed pool for targets to share, so no device's work ever waits behind another device's. A thread that has
// had no work for kIdleThreadEndMs ends (a crowd of devices that came and went leaves no crowd of threads
// behind); the next work on it starts it again.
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
    /** How long a query thread waits for work before it ends. */
    static constexpr int kIdleThreadEndMs = 5000;

    explicit PerTargetQueries(juce::String threadName, int idleThreadEndMs = kIdleThreadEndMs);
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

    /** The query threads made so far (at most as many as targets ever had work in flight at once). */
    std::size_t ThreadCount() const noexcept { return threads.size(); }
    /** Of those, the ones whose thread runs now (not yet idle long enough to end). */
    std::size_t RunningThreadCount() const;

private:
    /** The thread a target holds while it has work in flight, and how many of its pieces are unanswered. */
    struct Held
    {
        std::size_t thread = 0;
        int inFlight = 0;
    };

    /** The target's result step ran: with nothing more in flight, its thread is free for any target. */
    void Answered(int target);

    const juce::String name;
    const int idleThreadEndMs;
    std::vector<std::unique_ptr<AudioQueries>> threads;
    std::vector<std::size_t> idle;  // indexes in threads held by no target
    std::map<int, Held> heldBy;     // target -> its thread while it has work in flight
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace plexo
