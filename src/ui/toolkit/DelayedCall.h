#pragma once
// A call a component makes once, a little later, on the message thread (a check once a layout has settled).
// Unlike juce::Timer::callAfterDelay, which leaves an object of its own behind until it fires, the call is a
// member of its owner: deleting the owner cancels it, and nothing is left waiting for a message loop that may
// never run again.

#include <juce_events/juce_events.h>

#include <functional>

namespace plexo {

class DelayedCall final : private juce::Timer
{
public:
    explicit DelayedCall(std::function<void()> call) : function(std::move(call)) {}
    ~DelayedCall() override { stopTimer(); }

    /** Calls once after `milliseconds`; a call already waiting is moved to then. */
    void Start(int milliseconds) { startTimer(milliseconds); }
    bool IsPending() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        stopTimer();
        function();
    }

    std::function<void()> function;
};

} // namespace plexo
