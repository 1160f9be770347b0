#pragma once
// Runs JUCE's message loop from a test so posted calls and async updates arrive.

#include "HangBound.h"

#include <functional>

namespace plexo::test {

/** Dispatches messages for about the given time, and in any case until every call posted before this one
    has run: a busy machine can make the time pass before the loop gets to them, but never skips them. Call
    on the message thread (the test's thread). */
void RunMessageLoopFor(int milliseconds);

/** Dispatches messages until the condition holds; returns the condition's last value. The time-out only
    ends a wait for something that never comes: a condition that holds ends the wait at once, so the bound
    is set far beyond what any loaded machine needs, and a test that waits for something to come leaves it so. */
bool RunMessageLoopUntil(const std::function<bool()>& condition, int timeoutMilliseconds = int(std::chrono::milliseconds(hangBound).count()));

/** How long a wait for work that reports its progress may take at most, however steadily it moves: only a
    job that moves without end meets it. */
inline constexpr std::chrono::minutes progressingWorkBound { 30 };

/** Dispatches messages until done() holds, for work that reports its progress: the wait goes on while
    progress() keeps changing, and gives up only when it stands still for the hang bound (or the work outlasts
    progressingWorkBound). A loaded machine makes the work slower, never the wait wrong. Returns done()'s last
    value. Call on the message thread. */
bool RunMessageLoopWhileProgressing(const std::function<bool()>& done, const std::function<double()>& progress);

} // namespace plexo::test
