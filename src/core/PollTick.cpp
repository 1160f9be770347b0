#include "core/PollTick.h"

#include <algorithm>

namespace plexo {

struct PollTick::Entry
{
    int multiple = 1;
    int countdown = 1; // under the tick's lock
    On where = On::tickThread;
    std::function<void()> poll;
    std::atomic<bool> removed { false };
    std::atomic<bool> posted { false }; // a message-thread run is on its way
};

PollTick::PollTick(int period) : juce::Thread("Poll tick"), periodMs(std::max(1, period)) {}

PollTick::~PollTick()
{
    signalThreadShouldExit();
    notify();
    stopThread(-1);
}

void PollTick::Start()
{
    if (!isThreadRunning())
        startThread();
}

void PollTick::run()
{
    while (!threadShouldExit())
    {
        wait(periodMs);
        if (!threadShouldExit())
            Tick();
    }
}

std::unique_ptr<PollTick::Registration> PollTick::Add(int everyMs, On where, std::function<void()> poll)
{
    auto entry = std::make_shared<Entry>();
    entry->multiple = std::max(1, (everyMs + periodMs - 1) / periodMs);
    entry->countdown = entry->multiple;
    entry->where = where;
    entry->poll = std::move(poll);
    {
        std::lock_guard<std::mutex> hold(lock);
        entries.push_back(entry);
    }
    return std::make_unique<Registration>(*this, std::move(entry));
}

void PollTick::Remove(const std::shared_ptr<Entry>& entry)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        entry->removed.store(true);
        entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    }
    // A run on the tick's thread that began before the mark ends before the owner goes.
    if (entry->where == On::tickThread && ticking.load() != std::this_thread::get_id())
        std::lock_guard<std::mutex> wait(runLock);
}

void PollTick::Tick()
{
    std::vector<std::shared_ptr<Entry>> here, message;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& entry : entries)
        {
            if (--entry->countdown > 0)
                continue;
            entry->countdown = entry->multiple;
            if (entry->where == On::tickThread)
                here.push_back(entry);
            else if (!entry->posted.exchange(true))
                message.push_back(entry);
        }
    }

    if (!here.empty())
    {
        std::lock_guard<std::mutex> running(runLock);
        ticking.store(std::this_thread::get_id());
        for (const auto& entry : here)
            if (!entry->removed.load())
                entry->poll();
        ticking.store({});
    }

    if (message.empty())
        return;
    const auto runOnMessageThread = [](const std::vector<std::shared_ptr<Entry>>& due) {
        for (const auto& entry : due)
        {
            entry->posted.store(false);
            if (!entry->removed.load())
                entry->poll();
        }
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
        runOnMessageThread(message);
    else
        juce::MessageManager::callAsync([runOnMessageThread, due = std::move(message)] { runOnMessageThread(due); });
}

PollTick::Registration::Registration(PollTick& t, std::shared_ptr<Entry> e) : tick(t), entry(std::move(e)) {}

PollTick::Registration::~Registration() { tick.Remove(entry); }

} // namespace plexo
