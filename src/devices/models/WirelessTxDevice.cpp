/*
 * Connects a directly plugged transmitter's two writable settings to their device sends and
 * refreshes its readable values in one info poll. The poll holds `updating` while it stores, so
 * the command-6 handler doesn't send a value just read back to the device.
 */
#include "devices/models/WirelessTxDevice.h"

#include <array>

WirelessTxDevice::WirelessTxDevice(HidDevices& hid) : WirelessDevice(hid)
{
    // Sent without a check of `updating`, since PollInfo doesn't write this switch.
    command7Connection = command7Switch.Changed.connect([this](const bool& on) { SetCommand7(on); });
    command6Connection = command6Value.Changed.connect([this](const std::uint8_t& v) {
        if (!updating)
            SetCommand6(v);
    });
}

WirelessTxDevice::~WirelessTxDevice() { stopTimer(); }

void WirelessTxDevice::PollInfo()
{
    // In role 2 nothing is asked, not even the base's queries.
    if (role == 2)
        return;

    plexo::ScopedFlag guard(updating);
    WirelessDevice::PollInfo();

    std::uint8_t c6 = 0;
    if (GetCommand6(c6))
        command6Value.Set(c6);

    std::array<std::uint8_t, kLongQueryLength> request {};
    request[1] = 1; // a get of command 0 in the long report
    std::array<std::uint8_t, kLongQueryLength> reply {};
    bool ok = false;
    {
        HidTargetRef open(Hid(), ExchangeTarget());
        ok = plexo::ExchangeReport(Hid(), ExchangeTarget(), kLongQueryReport, request.data(), kLongQueryLength,
                                   reply.data(), kLongQueryLength, kGetTimeoutMs, GetClock());
    }
    // Without an acknowledge in byte 1 the old value stays; otherwise bytes 3 to 6 hold the new
    // one.
    if (ok && reply[1] == plexo::kAcknowledge)
        report15Value.Set(plexo::ReadLE32(reply.data() + 3));
}

bool WirelessTxDevice::SetMassStorage(bool on)
{
    stopTimer();
    return SendMassStorageRequest(ExchangeTarget(), hidDevices, on);
}

bool WirelessTxDevice::GetCommand6(std::uint8_t& value) { return GetByte(6, value); }

bool WirelessTxDevice::SetCommand6(std::uint8_t value) { return SetByte(6, value); }

void WirelessTxDevice::SetCommand7(bool on)
{
    if (target.Get() != -1)
        SetByte(7, on ? 1 : 0);
}
