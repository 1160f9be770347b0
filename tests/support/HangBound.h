#pragma once
// The one bound of every test's wait for something that must come.

#include <chrono>
#include <thread>

namespace plexo::test {

/** How long a test waits for an event that must come (another thread's step, a reply, a window) before it
    calls the wait a hang. It only catches a hang: a loaded machine takes many times what a quiet one does,
    a wait that is met ends at once, and no verdict depends on how long the wait took. */
inline constexpr std::chrono::seconds hangBound { 120 };

/** The hang bound in milliseconds, for waits kept with JUCE's millisecond counter. */
inline double HangBoundMs()
{
    return std::chrono::duration<double, std::milli>(hangBound).count();
}

/** Looks at done() every `pause` until it holds or the hang bound has passed; done()'s last answer. */
template <typename Done>
bool PollUntil(Done&& done, std::chrono::microseconds pause = std::chrono::milliseconds(1))
{
    const auto giveUpAt = std::chrono::steady_clock::now() + hangBound;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > giveUpAt)
            return done();
        std::this_thread::sleep_for(pause);
    }
    return true;
}

} // namespace plexo::test
