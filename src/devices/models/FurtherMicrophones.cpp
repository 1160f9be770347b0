/*
 * Ties the properties of four USB microphone models to numbered one-byte device commands. A
 * property change sends its command, while Attach reads the device and fills the properties with
 * `updating` set, so that the fill is not sent back. Cardova and ViskoLite2 poll only to repeat a
 * periodic value; TolvaUsb and ViskoStilo also poll for state changed on the device, and use
 * `setPending` to mark sets of their own.
 */
#include "devices/models/FurtherMicrophones.h"

using plexo::FlagScope;

namespace {

/** Connects a bool setting's setter: silent while the object fills its properties. */
template <typename Model, typename Send>
sigslot::scoped_connection OnBool(Model& model, Property<bool>& property, Send send)
{
    // The handler keeps a reference to the model, so the returned connection must not outlive it;
    // each model holds it in its own `connections`.
    return property.Changed.connect([&model, send](const bool& on) {
        if (!model.updating)
            send(std::uint8_t(on ? 1 : 0));
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

Cardova::Cardova(HidDevices& hid, BrisaFx::FxEnable fxEnable, int periodic, bool sendLevels)
    : UsbMicrophone(hid, fxEnable, periodic), levelCommands(sendLevels)
{
    connections[0] = OnBool(*this, hfBoost, [this](std::uint8_t v) { SendCommand(2, v); });
    connections[1] = OnBool(*this, unreportedSwitch, [this](std::uint8_t v) { SendCommand(5, v); });
    connections[2] = hpf.Changed.connect([this](const HighPassFiltrable& v) {
        if (!updating)
            SendCommand(1, std::uint8_t(v.value));
    });
    connections[3] = levelSwitch.Changed.connect([this](const bool& on) {
        if (!updating)
            SendSwitchWithLevel(3, on, 4, level.Get(), levelCommands);
    });
    connections[4] = level.Changed.connect([this](const std::uint8_t& v) {
        if (!updating && levelCommands)
            SendCommand(4, v);
    });
    connections[5] = RestoreDefaults.connect([this] { SendCommand(10, 0); });
}

Cardova::~Cardova() { Shutdown(); }

void Cardova::Attach(int newTarget)
{
    AttachProcessing(newTarget);
    // Without a periodic value (-1) nothing here needs the timer, so neither the polls nor command
    // 6 start; Detach tests the same condition.
    if (periodicValue != -1)
    {
        StartPolls(kTimerPeriodMs);
        SendCommand(6, std::uint8_t(periodicValue));
    }
    FlagScope filling(updating);
    std::uint8_t filter = 0, onOff = 0, value = 0;
    // All three reads must succeed before a property is touched; the first failure skips the rest
    // and keeps the old values.
    if (!ReadCommand(1, filter) || !ReadCommand(3, onOff) || !ReadCommand(4, value))
        return;
    hpf.Set({filter});
    // hfBoost and unreportedSwitch are not among the reads, so both are put to false; `filling`
    // keeps that from going out as commands 2 and 5.
    hfBoost.Set(false);
    levelSwitch.Set(onOff == 1);
    level.Set(value);
    unreportedSwitch.Set(false);
}

void Cardova::Detach()
{
    if (periodicValue != -1)
        StopPolls();
}

// Relies on Attach starting the polls only when there is a periodic value: -1 would go out as 255.
void Cardova::OnPollTimer() { SendCommand(6, std::uint8_t(periodicValue)); }

// ---------------------------------------------------------------------------------------------------------

TolvaUsb::TolvaUsb(HidDevices& hid, BrisaFx::FxEnable fxEnable, int periodic)
    : UsbMicrophone(hid, fxEnable, periodic),
      depthSparklePunch(hid, target, {compressor, noiseGate, sheenex, bassolo}, true)
{
    connections[0] = hpf.Changed.connect([this](const HighPassFiltrable& v) {
        // The device is sent on or off only: a filter value of 3 goes out as 1.
        if (!updating)
            SendCommand(1, v.value != 0 ? 1 : 0);
    });
    connections[1] = OnBool(*this, unreportedSwitch, [this](std::uint8_t v) { SendCommand(5, v); });
    connections[2] = inputMute.Changed.connect([this](const bool& on) {
        if (updating || pollBusy)
            return;
        // Raised before the send, so the flag already stands while the exchange is under way.
        setPending.store(true);
        SendCommand(8, on ? 1 : 0);
    });
    connections[3] = levelSwitch.Changed.connect([this](const bool& on) {
        if (!updating)
            SendSwitchWithLevel(3, on, 4, level.Get());
    });
    connections[4] = level.Changed.connect([this](const std::uint8_t& v) {
        if (!updating)
            SendCommand(4, v);
    });
}

TolvaUsb::~TolvaUsb() { Shutdown(); }

void TolvaUsb::Attach(int newTarget)
{
    AttachProcessing(newTarget);
    depthSparklePunch.enable.Set(true);
    // The polls run even without a periodic value, since they also fetch the mute state.
    StartPolls(kTimerPeriodMs);
    if (periodicValue != -1)
        SendCommand(6, std::uint8_t(periodicValue));

    FlagScope filling(updating);
    std::uint8_t mute = 0, onOff = 0, value = 0, filter = 0;
    // Readings are applied in stages, so a failure keeps what came before: if command 4 fails, the
    // mute is already applied, but the switch, the level and the filter stay as they were.
    if (ReadCommand(8, mute))
        ApplyPolledSwitch(inputMute, mute);
    if (!ReadCommand(3, onOff) || !ReadCommand(4, value))
        return;
    levelSwitch.Set(onOff == 1);
    level.Set(value);
    if (!ReadCommand(1, filter))
        return;
    hpf.Set({filter != 0 ? 1u : 0u});
    unreportedSwitch.Set(false);
}

void TolvaUsb::Detach()
{
    depthSparklePunch.enable.Set(false);
    StopPolls();
}

void TolvaUsb::OnPollTimer()
{
    if (periodicValue != -1)
        SendCommand(6, std::uint8_t(periodicValue));
    Poll();
}

void TolvaUsb::Poll()
{
    std::uint8_t value = 0;
    // A failed read delivers nothing, so the mute keeps its last known state until a later poll.
    if (ReadCommand(8, value))
        Deliver(false, [this, value] { ApplyPolledSwitch(inputMute, value); });
}

// ---------------------------------------------------------------------------------------------------------

ViskoLite2::ViskoLite2(HidDevices& hid, BrisaFx::FxEnable fxEnable, int periodic) : UsbMicrophone(hid, fxEnable, periodic)
{
    connections[0] = OnBool(*this, pad, [this](std::uint8_t v) { SendCommand(0, v); });
    connections[1] = OnBool(*this, hfBoost, [this](std::uint8_t v) { SendCommand(2, v); });
    connections[2] = OnBool(*this, unreportedSwitch, [this](std::uint8_t v) { SendCommand(5, v); });
    connections[3] = hpf.Changed.connect([this](const HighPassFiltrable& v) {
        if (!updating)
            SendCommand(1, std::uint8_t(v.value));
    });
    connections[4] = levelSwitch.Changed.connect([this](const bool& on) {
        if (!updating)
            SendSwitchWithLevel(3, on, 4, level.Get());
    });
    connections[5] = level.Changed.connect([this](const std::uint8_t& v) {
        if (!updating)
            SendCommand(4, v);
    });
}

ViskoLite2::~ViskoLite2() { Shutdown(); }

void ViskoLite2::Attach(int newTarget)
{
    AttachProcessing(newTarget);
    if (periodicValue != -1)
    {
        StartPolls(kTimerPeriodMs);
        SendCommand(6, std::uint8_t(periodicValue));
    }
    FlagScope filling(updating);
    std::uint8_t b[5] {};
    // The command number is also the index into b, so b[3] is the switch and b[4] its level. One
    // failed read leaves all the properties untouched.
    for (std::uint8_t command = 0; command < 5; ++command)
        if (!ReadCommand(command, b[command]))
            return;
    pad.Set(b[0] == 1);
    hpf.Set({b[1]});
    hfBoost.Set(b[2] == 1);
    levelSwitch.Set(b[3] == 1);
    level.Set(b[4]);
    unreportedSwitch.Set(false);
}

void ViskoLite2::Detach()
{
    if (periodicValue != -1)
        StopPolls();
}

void ViskoLite2::OnPollTimer() { SendCommand(6, std::uint8_t(periodicValue)); }

// ---------------------------------------------------------------------------------------------------------

ViskoStilo::ViskoStilo(HidDevices& hid, BrisaFx::FxEnable fxEnable, int periodic) : UsbMicrophone(hid, fxEnable, periodic)
{
    connections[0] = OnBool(*this, pad, [this](std::uint8_t v) { Send(0, v); });
    connections[1] = OnBool(*this, hfBoost, [this](std::uint8_t v) { Send(2, v); });
    connections[2] = OnBool(*this, unreportedSwitch, [this](std::uint8_t v) { Send(5, v); });
    connections[3] = OnBool(*this, extraSwitch, [this](std::uint8_t v) { Send(6, v); });
    connections[4] = hpf.Changed.connect([this](const HighPassFiltrable& v) {
        if (!updating)
            Send(1, std::uint8_t(v.value));
    });
    connections[5] = levelSwitch.Changed.connect([this](const bool& on) {
        if (updating)
            return;
        // The level goes first, so the device has the current one before it is switched on.
        if (on)
            Send(4, level.Get());
        Send(3, on ? 1 : 0);
    });
    connections[6] = level.Changed.connect([this](const std::uint8_t& v) {
        if (!updating)
            Send(4, v);
    });
}

ViskoStilo::~ViskoStilo() { Shutdown(); }

void ViskoStilo::Send(std::uint8_t command, std::uint8_t value)
{
    // A raised flag makes Poll drop its next delivery. Command 7 must not raise it: Poll sends
    // that itself just before reading and would then discard its own readings each time.
    if (command != 7)
        setPending.store(true);
    SendCommand(command, value);
}

void ViskoStilo::Attach(int newTarget)
{
    AttachProcessing(newTarget);
    {
        FlagScope filling(updating);
        // The result is not checked: commands 3 and 4 are read even when this poll fails.
        Poll(true);
        std::uint8_t onOff = 0, value = 0;
        if (ReadCommand(3, onOff) && ReadCommand(4, value))
        {
            levelSwitch.Set(onOff == 1);
            level.Set(value);
            unreportedSwitch.Set(false);
        }
    }
    StartPolls(kTimerPeriodMs);
}

void ViskoStilo::Detach() { StopPolls(); }

void ViskoStilo::OnPollTimer() { Poll(false); }

bool ViskoStilo::Poll(bool refresh)
{
    if (periodicValue != -1)
        Send(7, std::uint8_t(periodicValue));
    std::uint8_t b[5] {};
    // b follows this order, not the command numbers: b[4] answers command 2, for example. One
    // failed read gives up the round with nothing delivered.
    const std::uint8_t order[5] = {3, 0, 1, 6, 2};
    for (int i = 0; i < 5; ++i)
        if (!ReadCommand(order[i], b[i]))
            return false;
    const std::uint8_t padByte = b[1], filter = b[2], extra = b[3], boost = b[4];
    Deliver(refresh, [this, padByte, filter, extra, boost] {
        // Readings taken before a set would undo it: with pad just turned on, an earlier byte
        // still says 0. This delivery is dropped and the flag cleared, so the next poll's readings
        // count again unless another set comes.
        if (setPending.exchange(false))
            return;
        FlagScope filling(updating);
        pad.Set(padByte == 1);
        hpf.Set({filter});
        extraSwitch.Set(extra == 1);
        hfBoost.Set(boost == 1);
    });
    return true;
}
