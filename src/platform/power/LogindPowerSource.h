#pragma once
// Sleep and wake from systemd-logind: its PrepareForSleep(true/false) signal on the system bus becomes
// systemWillSleep / systemHasPoweredOn. Only signals sent by the current owner of the name
// org.freedesktop.login1 count. No inhibitor is taken, so sleep is never delayed. The bus is read on the
// message thread, from a timer of its own or a shared poll tick, so notifications arrive there.

#include "core/PollTick.h"
#include "platform/power/PowerSource.h"

#include <juce_events/juce_events.h>

namespace plexo {

class LogindPowerSource final : public PowerSource, private juce::Timer
{
public:
    /** busAddress: a D-Bus address to use in place of the system bus (empty: the system bus). With a tick
        the bus is read on it (every pollIntervalMs) in place of a timer of its own; the tick must outlive
        the source. */
    explicit LogindPowerSource(juce::String busAddress = {}, PollTick* tick = nullptr);
    ~LogindPowerSource() override;

    uint32_t Register(Callback callback) override;
    void Deregister() override;
    void AllowPowerChange(intptr_t argument) override;

    /** Reads what the bus has sent and delivers it. The timer or the tick calls it every pollIntervalMs. */
    void Poll();

    static constexpr int pollIntervalMs = 250;

    /** The unique bus name of the current logind, empty when none is known. */
    juce::String GetLogindOwner() const { return owner; }

private:
    void timerCallback() override { Poll(); }
    void Close();

    struct Connection;
    juce::String address;
    PollTick* const tick;
    std::unique_ptr<PollTick::Registration> pollOnTick;
    std::unique_ptr<Connection> connection;
    juce::String owner;
    Callback callback;
    uint32_t lastRegistration = 0;
};

} // namespace plexo
