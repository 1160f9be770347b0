#include "pads/DelayedCalls.h"

#include <algorithm>

namespace plexo {

void DelayedCalls::CallAfter(double delayMs, std::function<void()> call)
{
    const double due = clock.NowMs() + delayMs;
    // Keep the list ordered by time; equal times keep their scheduling order.
    const auto at = std::upper_bound(pending.begin(), pending.end(), due,
                                     [](double t, const Entry& e) { return t < e.dueMs; });
    pending.insert(at, Entry { due, std::move(call) });
    if (!isTimerRunning())
        startTimer(pollMs);
}

void DelayedCalls::timerCallback()
{
    const double now = clock.NowMs();
    while (!pending.empty() && pending.front().dueMs <= now)
    {
        auto call = std::move(pending.front().call);
        pending.erase(pending.begin());
        call(); // may schedule more
    }
    if (pending.empty())
        stopTimer();
}

} // namespace plexo
