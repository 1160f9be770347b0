#pragma once
// Sleep and wake from systemd-logind: its PrepareForSleep(true/false) signal on the system bus becomes
// systemWillSleep / systemHasPoweredOn. Only signals sent by the current owner of the name
// org.freedesktop.login1 count. No inhibitor is taken, so sleep is never delayed. The bus is read from a
// timer on the message thread, so notifications arrive there.

#include "platform/power/PowerSource.h"

#include <juce_events/juce_events.h>

namespace plexo {

class LogindPowerSource final : public PowerSource, private juce::Timer
{
public:
    /** busAddress: a D-Bus address to use in place of the system bus (empty: the system bus). */
    explicit LogindPowerSource(juce::String busAddress = {});
    ~LogindPowerSource() override;

    uint32_t Register(Callback callback) override;
    void Deregister() override;
    void AllowPowerChange(intptr_t argument) override;

    /** Reads what the bus has sent and delivers it. The timer calls it every pollIntervalMs. */
    void Poll();

    static constexpr int pollIntervalMs = 250;

    /** The unique bus name of the current logind, empty when none is known. */
    juce::String GetLogindOwner() const { return owner; }

private:
    void timerCallback() override { Poll(); }
    void Close();

    struct Connection;
    juce::String address;
    std::unique_ptr<Connection> connection;
    juce::String owner;
    Callback callback;
    uint32_t lastRegistration = 0;
};

} // namespace plexo
