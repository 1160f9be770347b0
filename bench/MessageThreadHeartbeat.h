#pragma once
// How long the message thread left a message waiting: the longest wait of the ticks of a 1 ms heartbeat; and
// the most processor time the message thread used while a tick waited, the part of such a wait that is its
// own work rather than a wait for a processor on a loaded machine.

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <pthread.h>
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

/** The time (ms) on a processor-time clock: a thread's, or the process's. */
inline double CpuMs(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

/** The processor time the calling thread has used, in ms. */
inline double ThreadCpuMs() { return CpuMs(CLOCK_THREAD_CPUTIME_ID); }

/** How long a message posted to the message thread waited there: a thread of the heartbeat's own posts a tick
    1 ms after the last one has run, and each tick measures how long it waited to run, and how much processor
    time the message thread used meanwhile. The longest wait is the longest a repaint or a click would have
    waited for the window. (The time between two ticks would also count the heartbeat thread's own late
    wake-ups, which a virtual machine can stretch past a frame while the message thread waits idle.)
    The ticks never keep the message loop from returning to its caller (a call that posts itself again from
    inside the call would: JUCE's Linux loop drains its queue before it returns, and that queue would never
    be empty). They are not a juce::Timer: a 1 ms timer would wake JUCE's timer thread every millisecond, and
    that thread and the message thread take the timers' lock (a priority-inheritance mutex) in turn;
    contended, its hand-over costs kernel time on the message thread that the measured code does not cause. */
class Heartbeat final
{
public:
    /** Message thread. */
    Heartbeat() : ticker([s = state] { Run(s); }) {}
    ~Heartbeat()
    {
        state->stop.store(true);
        ticker.join(); // a tick still on its way runs later on state it shares, harmlessly
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    /** Measures from now on, forgetting what came before (a tick posted earlier counts from now). Message
        thread. */
    void Restart()
    {
        state->since = Now();
        state->sinceCpu = CpuMs(state->messageThreadClock);
        state->longest = 0;
        state->longestBusy = 0;
    }

    /** The longest time (ms) a tick waited to run. Message thread. */
    double LongestWaitMs() const { return state->longest; }
    /** The most processor time (ms) the message thread used while a tick waited: load-independent, but
        blind to waits (a wait for a device shows in LongestWaitMs only). Message thread. */
    double LongestBusyMs() const { return state->longestBusy; }

private:
    static double Now() { return juce::Time::getMillisecondCounterHiRes(); }

    struct State
    {
        // The message thread's processor-time clock, readable from the heartbeat's thread.
        const clockid_t messageThreadClock = [] {
            clockid_t id {};
            pthread_getcpuclockid(pthread_self(), &id); // made on the message thread
            return id;
        }();

        // Read and written on the message thread only.
        double since = Now();
        double sinceCpu = CpuMs(messageThreadClock);
        double longest = 0;
        double longestBusy = 0;

        std::atomic<bool> pending { false }; // a tick was posted and has not run yet
        std::atomic<bool> stop { false };

        void Tick(double posted, double postedCpu)
        {
            const double now = Now();
            const double cpu = CpuMs(messageThreadClock);
            longest = std::max(longest, now - std::max(posted, since));
            longestBusy = std::max(longestBusy, cpu - std::max(postedCpu, sinceCpu));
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
            const double posted = Now();
            const double postedCpu = CpuMs(state->messageThreadClock);
            juce::MessageManager::callAsync([state, posted, postedCpu] {
                state->Tick(posted, postedCpu);
                state->pending.store(false);
            });
        }
    }

    std::shared_ptr<State> state = std::make_shared<State>();
    std::thread ticker;
};

} // namespace plexo::bench
