/*
 * Gets time-slice clients called again soon after the system clock is set. JUCE's TimeSliceThread
 * keeps each client's next call as a wall-clock time, so a clock set back would leave clients
 * waiting. One locked list holds the registered pairs, and the watch's handler moves each client
 * to the front of its thread's queue.
 */
#include "audio/streams/ClockSetWake.h"

#include "platform/clock/ClockSetWatch.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct WakeList
{
    std::mutex lock;
    std::vector<std::pair<juce::TimeSliceThread*, juce::TimeSliceClient*>> clients;
    // Last, so it stops before what its handler touches goes.
    std::unique_ptr<plexo::platform::ClockSetWatch> watch;
};

WakeList& List()
{
    static WakeList list;
    return list;
}

} // namespace

void ClockSetWake::ClockWasSet()
{
    using namespace std::chrono_literals;
    // Passes run at about 0, 50 and 300 ms; the lock is free during the sleeps, so Add and Remove
    // need not wait them out.
    WakeAll();
    std::this_thread::sleep_for(50ms);
    WakeAll();
    std::this_thread::sleep_for(250ms);
    WakeAll();
}

void ClockSetWake::Add(juce::TimeSliceThread& thread, juce::TimeSliceClient& client)
{
    auto& list = List();
    const std::lock_guard<std::mutex> guard(list.lock);
    list.clients.emplace_back(&thread, &client);
    // The first Add starts the watch, which stays even when the list empties.
    if (list.watch == nullptr)
        list.watch = std::make_unique<plexo::platform::ClockSetWatch>(&ClockWasSet);
}

void ClockSetWake::Remove(juce::TimeSliceClient& client)
{
    auto& list = List();
    const std::lock_guard<std::mutex> guard(list.lock);
    // Drops every entry of this client, whichever thread it was added with. As WakeAll holds the
    // same lock throughout its pass, no later pass uses the pointer once Remove returns.
    list.clients.erase(std::remove_if(list.clients.begin(), list.clients.end(),
                                      [&client](const auto& entry) { return entry.second == &client; }),
                       list.clients.end());
}

void ClockSetWake::WakeAll()
{
    auto& list = List();
    const std::lock_guard<std::mutex> guard(list.lock);
    // A client off its thread for now is left alone: the thread checks that under its own lock.
    for (const auto& [thread, client] : list.clients)
        thread->moveToFrontOfQueue(client);
}
