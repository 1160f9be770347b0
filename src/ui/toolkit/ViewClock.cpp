#include "ui/toolkit/ViewClock.h"

#include <algorithm>

namespace {

ViewClock* instance = nullptr;

} // namespace

void plexo::StopDesktopPointerPoll()
{
    // juce::Desktop runs its poll on a private juce::Timer base; an explicit conversion to a private base
    // class is allowed where an implicit one is not.
    ((juce::Timer&) juce::Desktop::getInstance()).stopTimer();
}

ViewClock::ViewClock() = default;

ViewClock::~ViewClock()
{
    stopTimer();
    watch.reset();
    if (listening)
        juce::Desktop::getInstance().removeGlobalMouseListener(this);
    if (instance == this)
        instance = nullptr;
}

ViewClock& ViewClock::Shared()
{
    if (instance == nullptr)
        instance = new ViewClock();
    return *instance;
}

void ViewClock::Add(Client& client)
{
    if (std::find(clients.begin(), clients.end(), &client) == clients.end())
        clients.push_back(&client);
    if (!listening && juce::Desktop::getInstance().getMainMouseSource().canHover())
    {
        juce::Desktop::getInstance().addGlobalMouseListener(this);
        listening = true;
    }
    Wake();
}

void ViewClock::Remove(Client& client)
{
    if (instance == nullptr)
        return;
    auto& c = instance->clients;
    c.erase(std::remove(c.begin(), c.end(), &client), c.end());
    if (c.empty())
        instance->Run(0);
}

void ViewClock::WatchOn(plexo::PollTick* tick)
{
    if (tick == nullptr && instance == nullptr)
        return;
    auto& clock = Shared();
    if (clock.watchTick == tick)
        return;
    clock.watchTick = tick;
    const int now = clock.interval;
    clock.interval = 0;
    clock.watch.reset();
    clock.Run(now);
}

void ViewClock::Wake()
{
    quiet = 0;
    Run(tickMs);
}

void ViewClock::Tick()
{
    bool moved = false;
    // A client's tick may remove a client (a view rebuilt): tick from a copy, skipping those gone meanwhile.
    const auto ticking = clients;
    for (Client* c : ticking)
        if (std::find(clients.begin(), clients.end(), c) != clients.end())
            moved = c->ViewTick() || moved;
    if (moved)
        quiet = 0;
    else if (quiet < quietTicks)
        ++quiet;
    if (quiet < quietTicks)
    {
        Run(tickMs);
        return;
    }
    // The mouse has been still since the clock went quiet; whatever started the desktop's pointer poll since
    // (a global listener added, a window's events) has no move to report either.
    plexo::StopDesktopPointerPoll();
    Run(watchMs);
}

void ViewClock::Run(int intervalMs)
{
    if (clients.empty() || intervalMs <= 0)
    {
        stopTimer();
        watch.reset();
        interval = 0;
        return;
    }
    if (interval == intervalMs)
        return;
    interval = intervalMs;
    if (intervalMs == watchMs && watchTick != nullptr)
    {
        // The watch rides on the shared tick; a watch that sees something start leaves it from inside its
        // own run, which the tick allows.
        stopTimer();
        watch = watchTick->Add(watchMs, plexo::PollTick::On::messageThread, [this] { Tick(); });
        return;
    }
    watch.reset();
    startTimer(intervalMs);
}
