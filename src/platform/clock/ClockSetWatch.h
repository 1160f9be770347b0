#pragma once
// Tells when the system's calendar clock is set.

#include <functional>
#include <thread>

namespace plexo::platform {

/**
    Calls onSet, on a thread of its own, each time the system's calendar clock is set: by hand, by a time
    service stepping it, or put right on waking. The clock's steady run and a time service's slow slewing are
    not sets. Between sets the thread sleeps without waking. Where the system cannot tell (IsWatching() false),
    onSet is never called.
*/
class ClockSetWatch
{
public:
    explicit ClockSetWatch(std::function<void()> onSet);
    ~ClockSetWatch();

    ClockSetWatch(const ClockSetWatch&) = delete;
    ClockSetWatch& operator=(const ClockSetWatch&) = delete;

    bool IsWatching() const noexcept { return watcher.joinable(); }

private:
    void Run();

    std::function<void()> onSet;
    int timerFd = -1;
    int stopFd = -1;
    std::thread watcher;
};

} // namespace plexo::platform
