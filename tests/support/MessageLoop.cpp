#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>

namespace plexo::test {

namespace {

/** Bounds the wait for calls already posted; only a message loop that has stopped dispatching meets it. */
constexpr juce::uint32 kPostedCallsBoundMs = 60000;

} // namespace

void RunMessageLoopFor(int milliseconds)
{
    auto* mm = juce::MessageManager::getInstance();
    // The queue runs in order: once this marker has run, so has everything posted before it.
    auto reached = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([reached] { *reached = true; });
    mm->runDispatchLoopUntil(milliseconds);
    const auto end = juce::Time::getMillisecondCounter() + kPostedCallsBoundMs;
    // A loop told to stop dispatches nothing more; there is nothing to wait for then.
    while (!*reached && !mm->hasStopMessageBeenSent() && juce::Time::getMillisecondCounter() < end)
        mm->runDispatchLoopUntil(1);
}

bool RunMessageLoopUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        RunMessageLoopFor(5);
    }
    return true;
}

bool RunMessageLoopWhileProgressing(const std::function<bool()>& done, const std::function<double()>& progress)
{
    using Clock = std::chrono::steady_clock;
    const auto giveUpAt = Clock::now() + progressingWorkBound;
    auto movedAt = Clock::now();
    double last = progress();
    while (!done())
    {
        const auto now = Clock::now();
        if (const double p = progress(); p != last)
        {
            last = p;
            movedAt = now;
        }
        if (now - movedAt > hangBound || now > giveUpAt)
            return done();
        RunMessageLoopFor(5);
    }
    return true;
}

} // namespace plexo::test
