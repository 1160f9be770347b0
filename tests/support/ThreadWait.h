#pragma once
// Waiting for another thread's step without holding a core it may need.

#include <chrono>
#include <thread>

namespace plexo::test {

/** Waits until done() holds, which another thread brings about. It yields a few times (the other thread
    usually runs on a core of its own and is there at once), then sleeps a little between looks, so that on a
    loaded machine the waiter leaves the core to the thread it waits for instead of spinning on it. It takes no
    lock and signals nothing: ThreadSanitizer sees only the ordering the code under test provides. */
template <typename Done>
void WaitWithoutSpinning(Done&& done)
{
    for (int looks = 0; !done(); ++looks)
    {
        if (looks < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

} // namespace plexo::test
