#pragma once
// Runs JUCE's message loop from a test, for a bounded time, so posted calls and async updates arrive.

#include <functional>

namespace plexo::test {

/** Dispatches messages for about the given time. Call on the message thread (the test's thread). */
void RunMessageLoopFor(int milliseconds);

/** Dispatches messages until the condition holds or the time runs out; returns the condition's last value. */
bool RunMessageLoopUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 2000);

} // namespace plexo::test
