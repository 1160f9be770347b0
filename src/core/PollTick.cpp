/*
 * Runs periodic callbacks from one shared thread. Add lists an Entry. Tick counts the entries down
 * under `lock`, then runs the due ones on its own thread or hands them to the message thread.
 * Destroying the Registration takes the entry out again. The due lists share ownership of their
 * entries, so one removed meanwhile stays valid, and its `removed` mark keeps it from being
 * called.
 */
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
    bool running = false;               // under the tick's lock: it runs on the tick's thread now
};

namespace {
std::atomic<int> stuckRemovals { 0 };
} // namespace

PollTick::PollTick(int period, int stuckRemoval)
    : juce::Thread("Poll tick"), periodMs(std::max(1, period)), stuckRemovalMs(std::max(1, stuckRemoval))
{
}

int PollTick::StuckRemovals() noexcept { return stuckRemovals.load(); }

PollTick::~PollTick()
{
    signalThreadShouldExit();
    notify();
    // A timeout of -1 waits without limit, so a poll under way finishes before the members go.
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
        // Tested again because the destructor's notify ends the wait early, and no tick should
        // follow it.
        if (!threadShouldExit())
            Tick();
    }
}

std::unique_ptr<PollTick::Registration> PollTick::Add(int everyMs, On where, std::function<void()> poll)
{
    auto entry = std::make_shared<Entry>();
    // Rounds up to whole ticks: with a 250 ms period, 600 gives (600 + 249) / 250 = 3, a run every
    // 750 ms. Zero or less gives 1, every tick.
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
    std::unique_lock<std::mutex> hold(lock);
    entry->removed.store(true);
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    // This poll's run that began before the mark ends before the owner goes (unless it is that run that
    // removes it). Other polls' runs are not waited for.
    if (entry->where != On::tickThread || ticking.load() == std::this_thread::get_id())
        return;
    const auto over = [&entry] { return !entry->running; };
    // Waiting releases `lock`, which Tick needs in order to clear `running`.
    if (runEnded.wait_for(hold, std::chrono::milliseconds(stuckRemovalMs), over))
        return;
    // The poll has run far longer than a poll may: most likely it waits for this thread (see the header).
    stuckRemovals.fetch_add(1);
    juce::Logger::writeToLog("PollTick: a poll on the tick's thread keeps its removal waiting; it may be "
                             "waiting for the thread that removes it");
    jassertfalse;
    runEnded.wait(hold, over);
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
        std::lock_guard<std::mutex> oneTickAtATime(runLock);
        ticking.store(std::this_thread::get_id());
        for (const auto& entry : here)
        {
            {
                // The test and the `running` mark share one hold of `lock`: a removal either comes
                // first and the poll is skipped, or sees the run and waits for it.
                std::lock_guard<std::mutex> hold(lock);
                if (entry->removed.load())
                    continue;
                entry->running = true;
            }
            // Called without `lock`, so a poll may itself add or remove registrations.
            entry->poll();
            {
                std::lock_guard<std::mutex> hold(lock);
                entry->running = false;
            }
            runEnded.notify_all();
        }
        ticking.store({});
    }

    if (message.empty())
        return;
    // Captures nothing of the tick, so a posted message can still run after the PollTick is gone.
    const auto runOnMessageThread = [](const std::vector<std::shared_ptr<Entry>>& due) {
        for (const auto& entry : due)
        {
            // Cleared before the call, so a tick that falls due during the poll can post the next
            // run.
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
