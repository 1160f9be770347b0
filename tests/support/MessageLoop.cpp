#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace plexo::test {

void RunMessageLoopFor(int milliseconds)
{
    auto* mm = juce::MessageManager::getInstance();
    mm->runDispatchLoopUntil(milliseconds);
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

} // namespace plexo::test
