/*
 * Maps a transmitter's button mode, filter and option onto device commands, with PollInfo reading
 * them back under `updating` so the handlers do not send them again. SetMassStorage asks the
 * charge case first and passes the request on only when the transmitter is outside it.
 */
#include "devices/models/ProvaTx.h"

#include <array>

ProvaTx::ProvaTx(HidDevices& hid)
    : WirelessTxDevice(hid),
      WirelessTrimwise(*this, updating, 21),
      WirelessLEDsBrightness(*this, updating, 12, 0, false),
      WirelessRecMode(*this, updating, 5, 13, 19, 0, false),
      WirelessChargeCase(static_cast<WirelessDevice&>(*this)),
      WirelessDropoutEnabled(*this, updating)
{
    hasThirdCommand = true;
    twoStep = false;
    buttonSetter = buttonMode.Changed.connect([this](const ButtonModeType& v) {
        if (updating)
            return;
        // Mode 1 sends 1 and 1, mode 2 sends 0 and 0, mode 0 sends 0 and 1; PollInfo inverts this,
        // testing command 10 first.
        SetByte(10, v == 1 ? 1 : 0);
        SetByte(4, v != 2 ? 1 : 0);
    });
    hpfSetter = plexo::ConnectByteSetter(*this, hpf, 37, [](const HighPassFiltrable& v) { return v.value & 0xFF; });
    option35Setter = plexo::ConnectByteSetter(*this, option35, 35, [](bool v) { return v ? 1 : 0; });
}

ProvaTx::~ProvaTx() { stopTimer(); }

bool ProvaTx::Poll(bool refresh)
{
    return WirelessDevice::Poll(refresh) && WirelessChargeCase::Poll(refresh) && WirelessTrimwise::Poll(refresh);
}

void ProvaTx::PollInfo()
{
    plexo::PollTransmitterInfo(*this);

    plexo::ScopedFlag guard(updating);
    std::array<std::uint8_t, 4> own {};
    if (!plexo::GetBytes(*this, {10, 4, 37, 35}, own.data()))
        return;
    buttonMode.Set(ButtonModeType(own[0] == 1 ? 1 : own[1] == 0 ? 2 : 0));
    hpf.Set(HighPassFiltrable {own[2]});
    option35.Set(own[3] == 1);
}

bool ProvaTx::SetMassStorage(bool on)
{
    // If the query fails, the last known state decides.
    bool nowInCase = inCase.Get();
    juce::String id;
    if (Query(nowInCase, id))
    {
        const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        // Off the message thread the update is posted, so the decision below uses the local value,
        // not the property.
        Deliver(onMessageThread, [this, nowInCase, id] {
            inCase.Set(nowInCase);
            caseId.Set(id);
        });
    }
    if (nowInCase)
        return true;
    return WirelessTxDevice::SetMassStorage(on);
}
