#pragma once
// A clock for tests that moves only when told to.

#include "core/Clock.h"

#include <atomic>

namespace plexo {

/** A clock that moves only when told to. Thread-safe. */
class ManualClock final : public Clock
{
public:
    explicit ManualClock(double startMs = 0.0) noexcept : now(startMs) {}

    double NowMs() const noexcept override { return now.load(std::memory_order_acquire); }
    void Advance(double ms) noexcept
    {
        double cur = now.load(std::memory_order_relaxed);
        while (!now.compare_exchange_weak(cur, cur + ms, std::memory_order_acq_rel))
        {
        }
    }
    void SetNow(double ms) noexcept { now.store(ms, std::memory_order_release); }

private:
    std::atomic<double> now;
};

} // namespace plexo
