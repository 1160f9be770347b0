#pragma once
// A power source that posts sleep and wake notifications when told to, for tests and headless runs.

#include "platform/power/PowerSource.h"

#include <memory>
#include <vector>

namespace plexo {

class FakePowerSource final : public PowerSource
{
public:
    FakePowerSource();
    ~FakePowerSource() override;

    uint32_t Register(Callback callback) override;
    void Deregister() override;
    void AllowPowerChange(intptr_t argument) override;

    /** Posts a message to the message thread; it reaches the callback there if still registered. */
    void Post(uint32_t messageType, intptr_t argument = 0);
    void PostWillSleep() { Post(systemWillSleep, ++nextArgument); }
    void PostHasPoweredOn() { Post(systemHasPoweredOn, ++nextArgument); }

    /** When false, Register fails and returns 0 (as with no power management). */
    bool available = true;

    int registerCount = 0;
    int deregisterCount = 0;
    bool IsRegistered() const noexcept { return callback != nullptr; }
    /** The arguments passed to AllowPowerChange, in order. */
    std::vector<intptr_t> allowed;

private:
    struct Alive;
    std::shared_ptr<Alive> alive;
    Callback callback;
    intptr_t nextArgument = 0;
};

} // namespace plexo
