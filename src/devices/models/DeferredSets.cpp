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

DeferredSets::DeferredSets(HidDevices& hidDevices) : hid(hidDevices)
{
    std::lock_guard<std::mutex> guard(registryLock);
    registry.emplace_back(&hid, this);
}

DeferredSets::Lane::Lane(int t) : target(t), worker({ "Device settings", kIdleEndMs, false, false }) {}

DeferredSets::~DeferredSets()
{
    {
        std::lock_guard<std::mutex> guard(registryLock);
        const std::pair<const HidDevices*, DeferredSets*> mine(&hid, this);
        registry.erase(std::remove(registry.begin(), registry.end(), mine), registry.end());
    }
    std::vector<std::shared_ptr<Lane>> last;
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true; // no lane is added from here on
        last.swap(lanes);
    }
    for (auto& lane : last)
        lane->worker.End(); // each makes the sets it holds, then ends
}

DeferredSets* DeferredSets::For(const HidDevices& hidDevices)
{
    std::lock_guard<std::mutex> guard(registryLock);
    for (const auto& [transport, sets] : registry)
        if (transport == &hidDevices)
            return sets;
    return nullptr;
}

DeferredSets::Lane* DeferredSets::FindLane(int target)
{
    for (auto& lane : lanes)
        if (lane->target == target)
            return lane.get();
    return nullptr;
}

void DeferredSets::Post(int target, std::uint8_t reportId, const std::uint8_t* request, std::uint16_t requestLength,
                        std::uint8_t replyLength, std::uint32_t timeoutMs, std::function<void(bool made)> made)
{
    std::vector<std::shared_ptr<Lane>> ended;
    {
        std::lock_guard<std::mutex> guard(lock);
        jassert(!ending); // the registry lets go of the object before it ends
        if (ending)
            return;
        // A lane whose thread ended for want of sets goes (its thread has left its loop: the join is short).
        for (auto it = lanes.begin(); it != lanes.end();)
        {
            if ((*it)->target != target && !(*it)->worker.HasThread())
            {
                ended.push_back(std::move(*it));
                it = lanes.erase(it);
            }
            else
                ++it;
        }
        Lane* lane = FindLane(target);
        if (lane == nullptr)
        {
            lanes.push_back(std::make_shared<Lane>(target));
            lane = lanes.back().get();
        }
        lane->worker.Post([this, target, reportId, bytes = std::vector<std::uint8_t>(request, request + requestLength),
                           replyLength, timeoutMs, made = std::move(made)] {
            const bool ok = Make(target, reportId, bytes, replyLength, timeoutMs);
            if (made)
                made(ok);
        });
    }
    ended.clear(); // joined outside the lock
}

void DeferredSets::Flush()
{
    std::vector<std::shared_ptr<Lane>> now;
    {
        std::lock_guard<std::mutex> guard(lock);
        now = lanes;
    }
    for (auto& lane : now)
        lane->worker.Wait();
}

void DeferredSets::Flush(int target)
{
    std::shared_ptr<Lane> lane;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& each : lanes)
            if (each->target == target)
                lane = each;
    }
    if (lane != nullptr)
        lane->worker.Wait();
}

bool DeferredSets::Idle()
{
    std::lock_guard<std::mutex> guard(lock);
    return std::all_of(lanes.begin(), lanes.end(), [](const auto& lane) { return lane->worker.Idle(); });
}

void DeferredSets::FlushBeforeExchange(const HidDevices& hidDevices, int target)
{
    if (onSetsThread || !juce::MessageManager::existsAndIsCurrentThread())
        return;
    std::lock_guard<std::mutex> guard(registryLock); // keeps the object alive while it is flushed
    for (const auto& [transport, sets] : registry)
        if (transport == &hidDevices)
            sets->Flush(target);
}

bool DeferredSets::Make(int target, std::uint8_t reportId, const std::vector<std::uint8_t>& request,
                        std::uint8_t replyLength, std::uint32_t timeoutMs)
{
    onSetsThread = true;
    // The device stays open for the exchange even when its object let go of it meanwhile. A device a job
    // holds meanwhile hears nothing of it: the transport refuses the set (ExchangeReport).
    HidTargetRef open(hid, target);
    std::vector<std::uint8_t> reply(replyLength, 0);
    return ExchangeReport(hid, target, reportId, request.data(), static_cast<std::uint16_t>(request.size()),
                          reply.data(), replyLength, timeoutMs);
}

} // namespace plexo
