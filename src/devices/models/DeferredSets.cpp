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
        for (auto& lane : lanes)
            lane->work.notify_all();
    }
    for (auto& lane : lanes) // no lane is added once ending is set
        lane->thread.join(); // each ends once its queue is empty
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
                        std::uint8_t replyLength, std::uint32_t timeoutMs)
{
    std::lock_guard<std::mutex> guard(lock);
    jassert(!ending); // the registry lets go of the object before it ends
    if (ending)
        return;
    // A lane whose thread ended for want of sets goes (that thread has left its loop: the join is short).
    for (auto it = lanes.begin(); it != lanes.end();)
    {
        if ((*it)->ended)
        {
            (*it)->thread.join();
            it = lanes.erase(it);
        }
        else
            ++it;
    }
    Lane* lane = FindLane(target);
    if (lane == nullptr)
    {
        lanes.push_back(std::make_unique<Lane>());
        lane = lanes.back().get();
        lane->target = target;
        lane->thread = std::thread([this, lane] { Run(*lane); }); // it takes the lock once this returns
    }
    lane->queue.push_back({ target, reportId, std::vector<std::uint8_t>(request, request + requestLength),
                            replyLength, timeoutMs });
    // A thread that is awake takes the set after the ones before it: waking it again would cost the
    // window a system call for nothing (sets come in bursts: a level and its switch).
    if (lane->sleeping)
        lane->work.notify_one();
}

void DeferredSets::Flush()
{
    std::unique_lock<std::mutex> guard(lock);
    ++flushing;
    done.wait(guard, [this] {
        return std::all_of(lanes.begin(), lanes.end(), [](const auto& lane) { return lane->Idle(); });
    });
    --flushing;
}

void DeferredSets::Flush(int target)
{
    std::unique_lock<std::mutex> guard(lock);
    ++flushing;
    done.wait(guard, [this, target] {
        const Lane* lane = FindLane(target);
        return lane == nullptr || lane->Idle();
    });
    --flushing;
}

bool DeferredSets::Idle()
{
    std::lock_guard<std::mutex> guard(lock);
    return std::all_of(lanes.begin(), lanes.end(), [](const auto& lane) { return lane->Idle(); });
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

void DeferredSets::Run(Lane& lane)
{
    onSetsThread = true;
    juce::Thread::setCurrentThreadName("Device settings");
    std::vector<std::uint8_t> reply;
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        lane.sleeping = true;
        const bool woken = lane.work.wait_for(guard, std::chrono::milliseconds(kIdleEndMs),
                                              [this, &lane] { return ending || !lane.queue.empty(); });
        lane.sleeping = false;
        if (!woken)
        {
            lane.ended = true; // idle long enough: the next set of the target makes a new lane
            return;
        }
        if (lane.queue.empty())
            return; // ending, and nothing left to make
        auto set = std::move(lane.queue.front());
        lane.queue.pop_front();
        lane.busy = true;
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
        lane.busy = false;
        if (flushing > 0 && lane.queue.empty())
            done.notify_all();
    }
}

} // namespace plexo
