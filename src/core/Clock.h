#pragma once
// Elapsed time, injectable: code whose behaviour depends on time reads it from a Clock so tests can step it.

#include <cstdint>

namespace plexo {

class Clock
{
public:
    virtual ~Clock() = default;

    /** Milliseconds on a monotonic scale with an arbitrary origin. */
    virtual double NowMs() const noexcept = 0;

    /** The real monotonic clock. */
    static Clock& System() noexcept;
};

} // namespace plexo
