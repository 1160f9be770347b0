#pragma once
// A block clock the test ticks by hand, in place of the software clock's thread.

#include "platform/audio/AggregateAudioIODevice.h"

namespace plexo {

/** A clock the caller ticks (tests and benchmarks). */
class ManualBlockClock : public AggregateBlockClock
{
public:
    void Start(Tick t, double, int) override { tick = std::move(t); }
    void Stop() override { tick = nullptr; }
    /** Renders numBlocks blocks; false when the clock is not running. */
    bool Tick(int numBlocks = 1)
    {
        if (!tick)
            return false;
        lastQuiet = tick(numBlocks);
        return true;
    }

    /** What the last tick said: whether the aggregate may be paced coarsely. */
    bool lastQuiet = false;

private:
    AggregateBlockClock::Tick tick;
};

} // namespace plexo
