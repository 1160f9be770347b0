/*
 * Runs two microphones that mix the ordinary settings commands with short letter-coded exchanges
 * on a report of their own. Cardino sends its level and switches that way but handles the input
 * mute by settings command; Farovin uses a short request to poll a status flag. Timer ticks post
 * their results, while attach fills properties directly under `updating`.
 */
#include "devices/models/ShortQueryMicrophones.h"

using plexo::FlagScope;

namespace {

constexpr std::uint8_t kShortReportId = 2;
constexpr std::uint32_t kShortTimeoutMs = 250;

} // namespace

Cardino::Cardino(HidDevices& hid, BrisaFx::FxEnable fxEnable, int periodic) : UsbMicrophone(hid, fxEnable, periodic)
{
    connections[0] = unreportedSwitch.Changed.connect([this](const bool& on) {
        if (!updating)
            ShortSet('L', on ? 1 : 0);
    });
    connections[1] = inputMute.Changed.connect([this](const bool& on) {
        if (updating || pollBusy)
            return;
        setPending.store(true);
        SendCommand(8, on ? 1 : 0);
    });
    connections[2] = levelSwitch.Changed.connect([this](const bool& on) {
        if (updating)
            return;
        // Switching on sends the level first, so it is in place before the switch takes effect;
        // switching off sends no level.
        if (on)
            ShortSet('M', level.Get());
        const std::uint8_t v = on ? 1 : 0;
        // A second byte of 1 makes this a set, while QueryLevelSwitch sends 0 there; on goes out
        // as 'D', 1, 1, 1.
        ShortSet('D', 1, v, v);
    });
    connections[3] = level.Changed.connect([this](const std::uint8_t& v) {
        if (!updating)
            ShortSet('M', v);
    });
}

Cardino::~Cardino() { Shutdown(); }

bool Cardino::ShortExchange(std::array<std::uint8_t, 9> request, std::array<std::uint8_t, 9>& reply)
{
    const int t = ExchangeTarget();
    // Checked on every exchange, so a target that is not product 21 is sent nothing.
    if (!plexo::IsMakerProduct(hidDevices->GetDeviceInfo(t), {21}))
        return false;
    return plexo::ExchangeReport(*hidDevices, t, kShortReportId, request.data(), 9, reply.data(), 9, kShortTimeoutMs);
}

void Cardino::ShortSet(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    std::array<std::uint8_t, 9> reply {};
    ShortExchange({b0, b1, b2, b3}, reply);
}

bool Cardino::QueryLevelSwitch(bool& on)
{
    std::array<std::uint8_t, 9> reply {};
    // `on` is written only after an acknowledged reply; on false the caller's value stands.
    if (!ShortExchange({'D', 0}, reply) || reply[1] != plexo::kAcknowledge)
        return false;
    on = reply[2] != 0;
    return true;
}

void Cardino::Attach(int newTarget)
{
    AttachProcessing(newTarget);
    bool on = false;
    if (periodicValue != -1)
    {
        StartPolls(kTimerPeriodMs);
        QueryLevelSwitch(on);
    }
    FlagScope filling(updating);
    if (QueryLevelSwitch(on))
    {
        levelSwitch.Set(on);
        // The level is not read from the device: the property takes a fixed starting value, and
        // `updating` keeps it from being sent.
        level.Set(kAttachLevel);
        unreportedSwitch.Set(false);
    }
}

void Cardino::Detach()
{
    if (periodicValue != -1)
        StopPolls();
}

void Cardino::OnPollTimer()
{
    bool on = false;
    // The answer is dropped: a tick updates inputMute alone, and levelSwitch keeps its value.
    if (periodicValue != -1)
        QueryLevelSwitch(on);
    std::uint8_t value = 0;
    if (ReadCommand(8, value))
        Deliver(false, [this, value] { ApplyPolledSwitch(inputMute, value); });
}

// ---------------------------------------------------------------------------------------------------------

Farovin::Farovin(HidDevices& hid, BrisaFx::FxEnable fxEnable)
    : UsbMicrophone(hid, fxEnable, -1), depthSparklePunch(hid, target, {compressor, noiseGate, sheenex, bassolo}, false)
{
    hpfConnection = hpf.Changed.connect([this](const HighPassFiltrable& v) {
        if (!updating)
            SendCommand(1, std::uint8_t(v.value));
    });
}

Farovin::~Farovin() { Shutdown(); }

void Farovin::Attach(int newTarget)
{
    AttachProcessing(newTarget);
    depthSparklePunch.enable.Set(true);
    // Polling does not depend on the periodic value here, which the constructor fixes at -1.
    StartPolls(kTimerPeriodMs);
    FlagScope filling(updating);
    std::uint8_t filter = 0;
    // A failed read leaves the filter property unchanged.
    if (ReadCommand(1, filter))
        hpf.Set({filter});
}

void Farovin::Detach()
{
    depthSparklePunch.enable.Set(false);
    StopPolls();
}

void Farovin::OnPollTimer()
{
    std::array<std::uint8_t, plexo::kSettingsLength> request {'N', 1};
    std::array<std::uint8_t, plexo::kSettingsLength> reply {};
    const bool ok = plexo::ExchangeReport(*hidDevices, ExchangeTarget(), kShortReportId, request.data(),
                                          plexo::kSettingsLength, reply.data(), plexo::kSettingsLength,
                                          plexo::kSettingsTimeoutMs)
                    && reply[1] == plexo::kAcknowledge;
    // A failed or unacknowledged exchange counts as false, so statusFlag drops when the device
    // stops answering instead of keeping its last value.
    const bool flag = ok && reply[2] == 1;
    Deliver(false, [this, flag] { statusFlag.Set(flag); });
}
