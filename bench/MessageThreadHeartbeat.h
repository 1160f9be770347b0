#pragma once
// How long the message thread handled nothing: the longest time between two ticks of a 1 ms heartbeat; and the
// most processor time the message thread used between two ticks, the part of such a gap that is its own
// work rather than a wait for a processor on a loaded machine.

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <ctime>
#include <memory>
#include <thread>

namespace juce {
// JUCE's own step of its message loop (not in its headers): waits for the next message and dispatches it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace plexo::bench {

/** Waits for the next message and dispatches it, as the application's message loop does. (JUCE's
    runDispatchLoopUntil looks for messages between 1 ms sleeps instead: a message posted meanwhile waits
    for the sleep's end, and a sleep the machine stretches shows as a stall of the loop, not of the code
    measured.) A message comes at least every heartbeat tick. Message thread. */
inline void DispatchNextMessage()
{
    juce::dispatchNextMessageOnSystemQueue(false);
}

/** The processor time the calling thread has used, in ms. */
inline double ThreadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

/** The longest time between two ticks of a 1 ms message-thread heartbeat: how long the message thread handled
    nothing. A thread of the heartbeat's own posts each tick 1 ms after the last one has run, so the ticks never
    keep the message loop from returning to its caller (a call that posts itself again from inside the call
    would: JUCE's Linux loop drains its queue before it returns, and that queue would never be empty).
    The ticks are not a juce::Timer: a 1 ms timer would wake JUCE's timer thread every millisecond, and that
    thread and the message thread take the timers' lock (a priority-inheritance mutex) in turn; contended, its
    hand-over costs kernel time on the message thread that the measured code does not cause. */
class Heartbeat final
{
public:
    Heartbeat() : ticker([s = state] { Run(s); }) {}
    ~Heartbeat()
    {
        state->stop.store(true);
        ticker.join(); // a tick still on its way runs later on state it shares, harmlessly
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    /** Message thread. */
    double LongestGapMs() const { return state->longest; }
    /** The most processor time (ms) the message thread used between two ticks: load-independent, but
        blind to waits (a wait for a device shows in LongestGapMs only). Message thread. */
    double LongestBusyMs() const { return state->longestBusy; }

private:
    static double Now() { return juce::Time::getMillisecondCounterHiRes(); }

    struct State
    {
        // Read and written on the message thread only.
        double last = Now();
        double lastCpu = ThreadCpuMs(); // made on the message thread, like every tick
        double longest = 0;
        double longestBusy = 0;

        std::atomic<bool> pending { false }; // a tick was posted and has not run yet
        std::atomic<bool> stop { false };

        void Tick()
        {
            const double now = Now();
            const double cpu = ThreadCpuMs();
            longest = std::max(longest, now - last);
            longestBusy = std::max(longestBusy, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        }
    };

    static void Run(const std::shared_ptr<State>& state)
    {
        // The message thread wakes nobody: a tick only clears the flag this thread looks at every millisecond.
        while (!state->stop.load())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (state->pending.exchange(true))
                continue; // the last tick has not run yet
            juce::MessageManager::callAsync([state] {
                state->Tick();
                state->pending.store(false);
            });
        }
    }

    std::shared_ptr<State> state = std::make_shared<State>();
    std::thread ticker;
};

} // namespace plexo::bench
