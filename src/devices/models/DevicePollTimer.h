#pragma once
// The timer a device object polls its device on: a thread that serves that timer alone while it runs makes
// its exchanges, and the timer's stop calls those exchanges off. Stopping a timer waits for a callback under way;
// without the call-off that wait would last as long as the callback's exchanges with a device that does not
// answer (2 s each), on whatever thread stops the polls - usually the window's, when a firmware update,
// a backup or a reset begins, at sleep, at quit and when a device is detached. Here the exchange in flight
// ends within a millisecond, a callback still waiting for the device's exchange lock (behind a set that waits
// out its time-out, say) gives the wait up within plexo::kCallOffSlice, and the callback's later exchanges
// send nothing, so a stop costs a callback's own work only.
//
// Poll threads are kept: a stopped timer's thread waits for the next timer to start (a few are kept, the
// rest end, and a kept one that served no timer for kIdleEndMs ends too), so a device's arrival starts no
// thread on the window's thread and its departure ends none; each running timer still has a thread of its own.
//
//     class Mic : public plexo::DevicePollTimer { void OnPollTimer() override { ReadLevels(); } };
//     mic.startTimer(500);   // OnPollTimer every 500 ms on the timer's thread
//     mic.stopTimer();       // any thread: the poll under way ends at its next exchange step

#include "devices/models/DeviceExchange.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace plexo {

class DevicePollTimer
{
public:
    DevicePollTimer() = default;
    virtual ~DevicePollTimer();

    DevicePollTimer(const DevicePollTimer&) = delete;
    DevicePollTimer& operator=(const DevicePollTimer&) = delete;

    /** Runs one poll with its exchanges called off while a stop is under way. Tests may call it. */
    void hiResTimerCallback()
    {
        const ExchangeCancelScope scope(stopping);
        OnPollTimer();
    }

    /** Polls every `periodMs` from now on (re-timed when already running), on the timer's thread. */
    void startTimer(int periodMs);

    /** Stops the polls and waits for a callback under way, calling its exchanges off meanwhile; the wait
        ends as the thread lets go of the timer (no polling for it), or as a start on another thread
        overtakes the stop (the polls then go on). Any thread, the timer's own included (then nothing is
        waited for). */
    void stopTimer();

    bool isTimerRunning() const noexcept { return period.load() != 0; }

    /** How many poll threads at most are kept waiting for a timer; one let go past that ends. */
    static constexpr std::size_t kKeptThreads = 8;
    /** How long a kept poll thread waits for a timer to serve before it ends. */
    static constexpr int kIdleEndMs = 5000;
    /** How many kept poll threads wait for a timer to serve. Any thread. */
    static std::size_t WaitingThreads();
    /** Ends and joins the kept and let-go poll threads that serve no timer; a later start makes new ones.
        The program's exit does it too. Any thread but a poll thread. */
    static void EndIdleThreads();
    int getTimerInterval() const noexcept { return period.load(); }

protected:
    /** One poll, on the timer's thread. */
    virtual void OnPollTimer() = 0;

private:
    friend struct PollThreads;
    /** Serves this timer on the calling (kept) thread until it stops. */
    void Run();

    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable released;            // notified as the serving thread lets go of the timer
    std::thread::id serving;                     // under lock: the thread serving the timer, if any
    bool running = false;                        // under lock: a thread serves the timer or is about to
    bool retimed = false;                        // under lock: startTimer set a new period or start
    std::chrono::steady_clock::time_point next;  // under lock
    std::atomic<int> period { 0 };               // 0 while stopped
    std::atomic<bool> stopping { false };
};

} // namespace plexo
