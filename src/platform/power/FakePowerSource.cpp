/*
 * Passes posted messages through the JUCE message queue to the registered callback, counting
 * registrations on the way.
 */
#include "platform/power/FakePowerSource.h"

#include <juce_events/juce_events.h>

namespace plexo {

struct FakePowerSource::Alive
{
    FakePowerSource* owner;
};

FakePowerSource::FakePowerSource() : alive(std::make_shared<Alive>(Alive{this})) {}

FakePowerSource::~FakePowerSource()
{
    alive->owner = nullptr;
}

uint32_t FakePowerSource::Register(Callback cb)
{
    if (!available)
        return 0;
    ++registerCount;
    callback = std::move(cb);
    return 1;
}

void FakePowerSource::Deregister()
{
    if (callback == nullptr)
        return;
    ++deregisterCount;
    callback = nullptr;
}

void FakePowerSource::AllowPowerChange(intptr_t argument)
{
    allowed.push_back(argument);
}

void FakePowerSource::Post(uint32_t messageType, intptr_t argument)
{
    // A queued message may outlive this object; the weak pointer then fails to lock and the
    // message is dropped.
    std::weak_ptr<Alive> weak = alive;
    juce::MessageManager::callAsync([weak, messageType, argument] {
        if (auto a = weak.lock(); a && a->owner != nullptr && a->owner->callback != nullptr)
        {
            // Called through a copy, because the callback may call Deregister, which clears the
            // member while it runs.
            auto cb = a->owner->callback;
            cb(messageType, argument);
        }
    });
}

} // namespace plexo
