#pragma once
// What the two wireless device jobs (backup and factory reset) share: their millisecond clock and the hand-
// over of their results to the message thread.

#include "core/Clock.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <utility>

namespace plexo {

/** The clock's time in whole milliseconds, truncated to 32 bits; differences of two readings in unsigned
    32-bit arithmetic are elapsed times. */
inline std::uint32_t ClockMs(const Clock& clock) noexcept
{
    const double now = clock.NowMs();
    return now > 0.0 && std::isfinite(now) ? std::uint32_t(std::uint64_t(now)) : 0u;
}

/** Runs `fn(job)` on the message thread, unless the job is gone by then. `self` is the job's weak reference,
    made on the message thread when the job was built (a copy is safe to take on any thread). */
template <typename Job, typename Fn>
void PostToJob(const juce::WeakReference<Job>& self, Fn&& fn)
{
    juce::MessageManager::callAsync([weak = self, fn = std::forward<Fn>(fn)]() mutable {
        if (auto* alive = weak.get())
            fn(*alive);
    });
}

} // namespace plexo
