#pragma once
// Calls run on the message thread once the injectable clock reaches their time; cancelled with the owner.

#include "core/Clock.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace plexo {

/**
    A small schedule of message-thread calls. A timer looks at the clock while anything is due; tests call
    timerCallback themselves after moving a test clock on. Destroying the schedule drops what has not run.
*/
class DelayedCalls : private juce::Timer
{
public:
    static constexpr int pollMs = 50;

    explicit DelayedCalls(Clock& clock) : clock(clock) {}
    ~DelayedCalls() override { stopTimer(); }

    /** Runs call once, on the message thread, delayMs of clock time from now. */
    void CallAfter(double delayMs, std::function<void()> call);

    /** Runs every call that is due, in time order (then in scheduling order). */
    void timerCallback() override;

    std::size_t NumPending() const noexcept { return pending.size(); }

private:
    struct Entry
    {
        double dueMs;
        std::function<void()> call;
    };
    Clock& clock;
    std::vector<Entry> pending;
};

} // namespace plexo
