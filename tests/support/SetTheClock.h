#pragma once
// Setting the machine's calendar clock in a test without moving it.

#include <cstdint>
#include <ctime>

namespace plexo::test {

/** Sets the calendar clock to where it stands: a set the system announces to whoever watches for one, moving
    the clock by no more than the few microseconds between reading and setting it. False where this process
    may not set the clock (without CAP_SYS_TIME). */
inline bool SetTheClockToItself()
{
    timespec steadyBefore {}, wall {}, steadyAfter {};
    clock_gettime(CLOCK_MONOTONIC, &steadyBefore);
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &steadyAfter);
    const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    const int64_t at = ns(wall) + (ns(steadyAfter) - ns(steadyBefore));
    timespec set {};
    set.tv_sec = static_cast<time_t>(at / 1000000000);
    set.tv_nsec = static_cast<long>(at % 1000000000);
    return clock_settime(CLOCK_REALTIME, &set) == 0;
}

} // namespace plexo::test
