/*
 * Keeps a receiver's properties and its stored settings in step, with PollInfo reading what the
 * property handlers write. The routing is not stored as such: OnRoutingChanged splits it into
 * safetyChannel and command6Value, two reverse handlers join them again, and `syncingRouting`
 * breaks that loop. `updating` silences handlers during reads, while `pollingInfo` covers the
 * output-mask handler, which does not test `updating`.
 */
#include "devices/models/ProvaRx.h"

#include <array>

namespace {

// The index is the frame rate, so the order matters in both directions. The codes stay below 0x80,
// leaving bit 7 of the record's first byte for the flag.
constexpr std::array<int, 6> kFrameRateCodes {8, 0, 2, 12, 14, 6};

} // namespace

int ProvaRx::FrameRateCode(int rate) { return rate >= 0 && rate < 6 ? kFrameRateCodes[std::size_t(rate)] : -1; }

int ProvaRx::FrameRateOfCode(int code)
{
    for (std::size_t i = 0; i < kFrameRateCodes.size(); ++i)
        if (kFrameRateCodes[i] == code)
            return int(i);
    return -1;
}

ProvaRx::ProvaRx(HidDevices& hid, bool hold)
    : WirelessRxDevice(hid, hold),
      WirelessPairing(*this, updating),
      WirelessBackLight(*this, updating),
      WirelessTrimwise(*this, updating, 21),
      WirelessSafetyChannel(*this, updating),
      WirelessChargeCase(static_cast<WirelessDevice&>(*this))
{
    convertOnModeChange = false;

    connections.emplace_back(buttonMode.Changed.connect([this](const ButtonModeType& v) {
        if (updating)
            return;
        // Modes 1 and 3 each own one command; modes 0 and 2 clear both, so a read cannot tell them
        // apart and gives 0.
        SetByte(10, v == 1 ? 1 : 0);
        SetByte(19, v == 3 ? 1 : 0);
    }));
    connections.emplace_back(routing.Changed.connect([this](const RoutingType& r) { OnRoutingChanged(r); }));
    connections.emplace_back(outputMaskOn.Changed.connect([this](const bool& on) { OnOutputMaskOnChanged(on); }));
    // Rate, flag and value share one record, so a change to one sends the three together.
    auto frameSetter = [this] {
        if (!updating)
            SendCurrentFrameRate();
    };
    connections.emplace_back(frameRate.Changed.connect([frameSetter](const FrameRate&) { frameSetter(); }));
    connections.emplace_back(frameRateFlag.Changed.connect([frameSetter](const bool&) { frameSetter(); }));
    connections.emplace_back(frameRateValue.Changed.connect([frameSetter](const std::uint32_t&) { frameSetter(); }));
    connections.emplace_back(plexo::ConnectByteSetter(*this, outputMask, 39, [](std::uint8_t v) {
        return v != 0 ? std::uint8_t(v | 0x80) : std::uint8_t(0);
    }));
    connections.emplace_back(plexo::ConnectByteSetter(*this, option36, 36, [](bool v) { return v ? 1 : 0; }));
    connections.emplace_back(plexo::ConnectByteSetter(*this, hpf, 37, [](const HighPassFiltrable& v) { return v.value & 0xFF; }));
    connections.emplace_back(resendFrameRate.connect([this] { SendFrameRate(frameRate.Get(), false, 0); }));

    // The reverse direction: the two device settings give the routing.
    connections.emplace_back(safetyChannel.Changed.connect([this](const std::uint8_t& v) {
        // The safety channel wins: with command 6 at 7, a safety channel of 1 gives routing 2, and
        // 0 gives routing 7.
        if (!syncingRouting)
            routing.Set(RoutingType(v == 1 ? 2 : command6Value.Get()));
    }));
    connections.emplace_back(command6Value.Changed.connect([this](const std::uint8_t& v) {
        if (!syncingRouting)
            routing.Set(RoutingType(safetyChannel.Get() == 1 ? 2 : v));
    }));
}

ProvaRx::~ProvaRx() { stopTimer(); }

bool ProvaRx::SendFrameRate(FrameRate rate, bool flag, std::uint32_t value)
{
    const int code = FrameRateCode(rate);
    if (code < 0)
        return false;
    std::array<std::uint8_t, 5> record {};
    // Rate 3 has code 12, so with the flag set the byte is 0x8C; a value of 1000 follows as E8 03
    // 00 00.
    record[0] = std::uint8_t(code | (flag ? 0x80 : 0));
    plexo::WriteLE32(record.data() + 1, value);
    return Set(40, record.data(), 5, 0);
}

void ProvaRx::SendCurrentFrameRate() { SendFrameRate(frameRate.Get(), frameRateFlag.Get(), frameRateValue.Get()); }

void ProvaRx::OnRoutingChanged(RoutingType r)
{
    if (updating)
        return;
    // Routing 5 sets bit 2, turning a mask of 0x81 into 0x85; bits already set stay.
    if (r >= 3 && r <= 10)
        outputMask.Set(std::uint8_t(outputMask.Get() | (1u << (r - 3))));

    // Without the guard, going from routing 2 to 4 would clear the safety channel first, and its
    // handler would put the routing back to the old command-6 value, 1.
    plexo::ScopedFlag guard(syncingRouting);
    safetyChannel.Set(r == 2 ? 1 : 0);
    command6Value.Set(std::uint8_t(r == 2 ? 1 : r));
}

void ProvaRx::OnOutputMaskOnChanged(bool on)
{
    // Starts from the device's mask, not the property; if the read fails the mask is left alone,
    // but the routing below may still change.
    std::uint8_t mask = 0;
    if (GetByte(39, mask))
    {
        if (on)
        {
            mask = std::uint8_t(mask | 0x80);
            // PollInfo sets outputMaskOn too, and that must not write a frame-rate record back
            // while it is reading one.
            if (!pollingInfo)
                SendCurrentFrameRate();
        }
        else
            mask = 0;
        outputMask.Set(mask);
    }
    // Routings from 3 up rely on a mask bit, so switching the mask off falls back to routing 1.
    if (!on && routing.Get() >= 3)
        routing.Set(RoutingType(1));
}

bool ProvaRx::Poll(bool refresh)
{
    // The first component poll that fails skips those after it.
    return WirelessRxDevice::Poll(refresh) && WirelessSafetyChannel::Poll(refresh) && WirelessPairing::Poll(refresh)
           && WirelessBackLight::Poll(refresh) && WirelessTrimwise::Poll(refresh) && WirelessChargeCase::Poll(refresh);
}

void ProvaRx::PollInfo()
{
    // The guard that keeps the info poll from sending a frame-rate record ends with the info poll, whether or
    // not every read succeeded.
    plexo::ScopedFlag infoGuard(pollingInfo);
    WirelessRxDevice::PollInfo();
    plexo::GetInto(*this, 7, safetyChannel);

    if (command20Hold)
    {
        safetyChannel.Set(0);
        SetByte(6, 0);
        outputGainMode.Set(OutputGainMode(3));
    }

    plexo::ScopedFlag guard(updating);
    // Under the hold the routing is not derived here.
    if (!command20Hold)
        routing.Set(RoutingType(safetyChannel.Get() == 1 ? 2 : command6Value.Get()));

    std::array<std::uint8_t, 4> own {};
    std::array<std::uint8_t, 5> record {};
    std::uint8_t mask = 0;
    // Any failed read leaves the properties below as they were; `own` follows the order of the
    // listed commands.
    if (!plexo::GetBytes(*this, {10, 19, 36, 37}, own.data()) || !Get(40, record.data(), 5, 0) || !GetByte(39, mask))
        return;

    const bool flag = (record[0] & 0x80) != 0;
    const int rate = FrameRateOfCode(record[0] & 0x7F);

    // Command 19 takes precedence: if both bytes are 1, the mode is 3.
    buttonMode.Set(ButtonModeType(own[1] == 1 ? 3 : own[0] == 1 ? 1 : 0));
    outputMaskOn.Set((mask & 0x80) != 0);
    // An unknown code keeps the previous rate, though the flag and value are still taken.
    if (rate >= 0)
        frameRate.Set(FrameRate(rate));
    frameRateFlag.Set(flag);
    frameRateValue.Set(plexo::ReadLE32(record.data() + 1));
    outputMask.Set(mask);
    option36.Set(own[2] == 1);
    hpf.Set(HighPassFiltrable {own[3]});
}
