/*
 * Runs a receiver together with the two transmitter objects it owns. Target, clock, hand-over and
 * report length are passed on to both. A poll gathers its answers first and then publishes command
 * 6 and the transmitters' presence in one delivery. The updating flag keeps polled values from
 * being sent back, and pending drops a delivery that a user's change has overtaken.
 */
#include "devices/models/WirelessRxDevice.h"

WirelessRxDevice::WirelessRxDevice(HidDevices& hid, bool hold)
    : WirelessDevice(hid), WirelessGainMode(*this, updating), command20Hold(hold),
      transmitter1(std::make_unique<WirelessTxThruDevice>(hid, 0)),
      transmitter2(std::make_unique<WirelessTxThruDevice>(hid, 1))
{
    Property<std::int32_t>::Bind(gainMode3, gainMode4);
    if (!command20Hold)
        command6Connection = command6Value.Changed.connect([this](const std::uint8_t& v) { SetCommand6(v); });

    // The handler below sees later changes alone, so the current target is copied by hand.
    transmitter1->target.Set(target.Get());
    transmitter2->target.Set(target.Get());
    transmitterTargets = target.Changed.connect([this](const int& t) {
        transmitter1->target.ForceSet(t);
        transmitter2->target.ForceSet(t);
    });
}

WirelessRxDevice::~WirelessRxDevice()
{
    stopTimer();
    if (command20Hold && target.Get() != -1 && hidDevices->GetDeviceInfo(target.Get()).has_value())
    {
        // Nobody examines the answer: the window's thread, which takes receivers out of use, never waits
        // for it.
        const std::uint8_t released = 0;
        Send(20, &released, 1, 0);
    }
    // The handler dereferences both transmitters, so it must be gone before they are reset.
    transmitterTargets.disconnect();
    transmitter2.reset();
    transmitter1.reset();
}

void WirelessRxDevice::SetClock(const plexo::Clock& clock) noexcept
{
    WirelessDevice::SetClock(clock);
    transmitter1->SetClock(clock);
    transmitter2->SetClock(clock);
}

void WirelessRxDevice::HandOver()
{
    WirelessDevice::HandOver();
    transmitter1->HandOver();
    transmitter2->HandOver();
}

bool WirelessRxDevice::Poll(bool refresh)
{
    if (!WirelessDevice::Poll(false) || !WirelessGainMode::Poll(false))
        return false;

    std::uint8_t c6 = 0;
    if (!command20Hold && !GetByte(6, c6))
        return false;

    // A transmitter that fails to answer counts as absent and does not fail the receiver's poll.
    // Its name is asked for after a successful status poll.
    const bool present1 = transmitter1->Poll(false) && transmitter1->PollName();
    const bool present2 = transmitter2->Poll(false) && transmitter2->PollName();

    Deliver(refresh, [this, c6, present1, present2] {
        // If command 6 was read as 0 and the user then sets 1, delivering would put 0 back. The
        // whole delivery is skipped once, and clearing the flag lets the next one through.
        if (pending.exchange(false))
            return;
        plexo::ScopedFlag guard(updating);
        if (!command20Hold)
            command6Value.Set(c6);
        transmitter1->present.Set(present1);
        transmitter2->present.Set(present2);
        CopySettingsWordToPresent();
    });
    return true;
}

void WirelessRxDevice::CopySettingsWordToPresent()
{
    for (auto* t : {transmitter1.get(), transmitter2.get()})
    {
        // An absent transmitter keeps its last settings word.
        if (!t->present.Get())
            continue;
        plexo::ScopedFlag guard(t->updating);
        t->settingsWord.Set(settingsWord.Get());
    }
}

void WirelessRxDevice::PollInfo()
{
    if (role == 2)
        return;
    plexo::ScopedFlag guard(updating);
    WirelessDevice::PollInfo();
    CopySettingsWordToPresent();
    if (command20Hold)
        SetByte(20, 1);
}

void WirelessRxDevice::SetCommand6(std::uint8_t value)
{
    if (updating)
        return;
    // Set before sending, so an answer already read but not yet delivered is dropped.
    pending.exchange(true);
    if (command20Hold)
        return;
    if (SetByte(6, value))
        SetByte(20, value == 0 ? 1 : 0);
}

void WirelessRxDevice::SetShortReports(bool shortReports)
{
    WirelessDevice::SetShortReports(shortReports);
    transmitter1->SetShortReports(shortReports);
    transmitter2->SetShortReports(shortReports);
}
