#pragma once
// How long the message thread handled nothing: the longest time between two ticks of a 1 ms timer; and the
// most processor time the message thread used between two ticks, the part of such a gap that is its own
// work rather than a wait for a processor on a loaded machine.

#include <juce_events/juce_events.h>

#include <algorithm>
#include <ctime>

namespace plexo::bench {

/** The processor time the calling thread has used, in ms. */
inline double ThreadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

/** The longest time between two ticks of a 1 ms message-thread timer: how long the message thread handled
    nothing. The timer's thread posts its next tick only once the last one has run, so the ticks never keep
    the message loop from returning to its caller (a call that posts itself again from inside the call would:
    JUCE's Linux loop drains its queue before it returns, and that queue would never be empty). */
class Heartbeat final : private juce::Timer
{
public:
    Heartbeat() { startTimer(1); }
    ~Heartbeat() override { stopTimer(); }
    double LongestGapMs() const { return longest; }
    /** The most processor time (ms) the message thread used between two ticks: load-independent, but
        blind to waits (a wait for a device shows in LongestGapMs only). */
    double LongestBusyMs() const { return longestBusy; }

private:
    static double Now() { return juce::Time::getMillisecondCounterHiRes(); }
    void timerCallback() override
    {
        const double now = Now();
        const double cpu = ThreadCpuMs();
        longest = std::max(longest, now - last);
        longestBusy = std::max(longestBusy, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    }
    double last = Now();
    double lastCpu = ThreadCpuMs(); // made on the message thread, like every tick
    double longest = 0;
    double longestBusy = 0;
};

} // namespace plexo::bench
