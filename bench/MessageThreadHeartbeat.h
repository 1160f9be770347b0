#pragma once
// How long the message thread handled nothing: the longest time between two ticks of a 1 ms timer.

#include <juce_events/juce_events.h>

#include <algorithm>

namespace plexo::bench {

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

private:
    static double Now() { return juce::Time::getMillisecondCounterHiRes(); }
    void timerCallback() override
    {
        const double now = Now();
        longest = std::max(longest, now - last);
        last = now;
    }
    double last = Now();
    double longest = 0;
};

} // namespace plexo::bench
