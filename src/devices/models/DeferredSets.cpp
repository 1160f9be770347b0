#include "devices/models/DeferredSets.h"

#include "devices/models/DeviceExchange.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <utility>

namespace plexo {

namespace {

std::mutex registryLock;
std::vector<std::pair<const HidDevices*, DeferredSets*>> registry; // under registryLock
thread_local bool onSetsThread = false;

} // namespace

DeferredSets::DeferredSets(HidDevices& hidDevices) : juce::Thread("Device settings"), hid(hidDevices)
{
    {
        std::lock_guard<std::mutex> guard(registryLock);
        registry.emplace_back(&hid, this);
    }
    startThread();
}

DeferredSets::~DeferredSets()
{
    {
        std::lock_guard<std::mutex> guard(registryLock);
        const std::pair<const HidDevices*, DeferredSets*> mine(&hid, this);
        registry.erase(std::remove(registry.begin(), registry.end(), mine), registry.end());
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
    }
    work.notify_all();
    stopThread(-1); // the thread ends once the queue is empty
}

DeferredSets* DeferredSets::For(const HidDevices& hidDevices)
{
    std::lock_guard<std::mutex> guard(registryLock);
    for (const auto& [transport, sets] : registry)
        if (transport == &hidDevices)
            return sets;
    return nullptr;
}

void DeferredSets::Post(int target, std::uint8_t reportId, const std::uint8_t* request, std::uint16_t requestLength,
                        std::uint8_t replyLength, std::uint32_t timeoutMs)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back({ target, reportId, std::vector<std::uint8_t>(request, request + requestLength), replyLength,
                          timeoutMs });
        // A thread that is awake takes the set after the ones before it: waking it again would cost the
        // window a system call for nothing (sets come in bursts: a level and its switch).
        wake = sleeping;
    }
    if (wake)
        work.notify_one();
}

void DeferredSets::Flush()
{
    std::unique_lock<std::mutex> guard(lock);
    ++flushing;
    done.wait(guard, [this] { return queue.empty() && !busy; });
    --flushing;
}

bool DeferredSets::Idle()
{
    std::lock_guard<std::mutex> guard(lock);
    return queue.empty() && !busy;
}

void DeferredSets::FlushBeforeExchange(const HidDevices& hidDevices)
{
    if (onSetsThread || !juce::MessageManager::existsAndIsCurrentThread())
        return;
    std::lock_guard<std::mutex> guard(registryLock); // keeps the object alive while it is flushed
    for (const auto& [transport, sets] : registry)
        if (transport == &hidDevices)
            sets->Flush();
}

bool DeferredSets::IsSetsThread() noexcept { return onSetsThread; }

void DeferredSets::run()
{
    onSetsThread = true;
    std::vector<std::uint8_t> reply;
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        sleeping = true;
        work.wait(guard, [this] { return ending || !queue.empty(); });
        sleeping = false;
        if (queue.empty())
            return; // ending, and nothing left to make
        auto set = std::move(queue.front());
        queue.pop_front();
        busy = true;
        guard.unlock();
        {
            // The device stays open for the exchange even when its object let go of it meanwhile.
            HidTargetRef open(hid, set.target);
            reply.assign(set.replyLength, 0);
            ExchangeReport(hid, set.target, set.reportId, set.request.data(),
                           static_cast<std::uint16_t>(set.request.size()), reply.data(), set.replyLength,
                           set.timeoutMs);
        }
        guard.lock();
        busy = false;
        if (flushing > 0 && queue.empty())
            done.notify_all();
    }
}

} // namespace plexo
