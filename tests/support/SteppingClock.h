#pragma once
// A clock for tests whose code waits on it: every read moves it on by a step, so a wait for an answer that
// never comes runs out after a bounded number of reads. Advance jumps it forward.

#include "core/Clock.h"

#include <atomic>

namespace plexo::test {

/** A clock that moves on by `stepMs` every time it is read, and counts the reads. */
class SteppingClock final : public Clock
{
public:
    explicit SteppingClock(double stepMs = 50.0, double startMs = 1000.0) : step(stepMs), now(startMs) {}
    double NowMs() const noexcept override
    {
        ++reads;
        double cur = now.load();
        while (!now.compare_exchange_weak(cur, cur + step))
        {
        }
        return cur;
    }
    int Reads() const noexcept { return reads.load(); }
    /** The time the next read returns. */
    double Peek() const noexcept { return now.load(); }
    void Advance(double ms) noexcept
    {
        double cur = now.load();
        while (!now.compare_exchange_weak(cur, cur + ms))
        {
        }
    }

private:
    const double step;
    mutable std::atomic<double> now;
    mutable std::atomic<int> reads {0};
};

} // namespace plexo::test
