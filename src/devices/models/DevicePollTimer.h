#pragma once
// The timer a device object polls its device on: a high-resolution timer whose thread makes the object's
// exchanges, and whose stop calls those exchanges off. Stopping a timer waits for a callback under way;
// without the call-off that wait would last as long as the callback's exchanges with a device that does not
// answer (2 s each), on whatever thread stops the polls - usually the window's, when a firmware update,
// a backup or a reset begins, at sleep, at quit and when a device is detached. Here the exchange in flight
// ends within a millisecond and the callback's later exchanges send nothing, so a stop costs a callback's
// own work only.
//
//     class Mic : public plexo::DevicePollTimer { void OnPollTimer() override { ReadLevels(); } };
//     mic.startTimer(500);   // OnPollTimer every 500 ms on the timer's thread
//     mic.stopTimer();       // any thread: the poll under way ends at its next exchange step

#include "devices/models/DeviceExchange.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace plexo {

class DevicePollTimer : public juce::HighResolutionTimer
{
public:
    DevicePollTimer() = default;
    ~DevicePollTimer() override { stopTimer(); }

    DevicePollTimer(const DevicePollTimer&) = delete;
    DevicePollTimer& operator=(const DevicePollTimer&) = delete;

    /** Runs one poll with its exchanges called off while a stop is under way. Tests may call it. */
    void hiResTimerCallback() final
    {
        const ExchangeCancelScope scope(stopping);
        OnPollTimer();
    }

    /** Stops the polls and waits for a callback under way, calling its exchanges off meanwhile. Any thread,
        the timer's own included (then nothing is waited for). */
    void stopTimer()
    {
        stopping.store(true, std::memory_order_release);
        juce::HighResolutionTimer::stopTimer();
        stopping.store(false, std::memory_order_release);
    }

protected:
    /** One poll, on the timer's thread. */
    virtual void OnPollTimer() = 0;

private:
    std::atomic<bool> stopping { false };
};

} // namespace plexo
