/*
 * Builds each model from a receiver or transmitter base and setting components, handing every
 * component its command numbers and the device's shared updating flag. Poll overrides chain the
 * base's poll with a component's and stop at the first failure. PollInfo overrides run the base's
 * information poll first and then read the model's own settings. Values are stored with the
 * updating flag set, so the connected setters do not send them back. MirvexRx also derives a
 * pairing result from several properties and can change command 18 on the device.
 */
#include "devices/models/WirelessModels.h"

#include <array>

namespace plexo {

// The array needs room for one byte per command. After a failure it holds the answers received so
// far, so callers must drop it as a whole.
bool GetBytes(WirelessDevice& device, std::initializer_list<std::uint8_t> commands, std::uint8_t* values)
{
    std::size_t i = 0;
    for (const std::uint8_t command : commands)
        if (!device.GetByte(command, values[i++]))
            return false;
    return true;
}

} // namespace plexo

namespace {

// Major times 65536 plus minor times 256 plus patch: 2.3.3 is 131843. Plain number comparison
// orders versions correctly as long as minor and patch stay below 256.
constexpr std::uint32_t kWexo2Minimum = 2u * 65536u + 3u * 256u + 3u;
constexpr std::uint32_t kMirvexMinimum = 1u * 65536u + 1u * 256u + 1u;

// The comparison is strict, so a device exactly at the minimum is not below it.
bool Below(std::uint32_t packed, std::uint32_t minimum) { return plexo::UnpackedVersionNumber(packed) < minimum; }

std::uint8_t OneIf(bool b) { return b ? 1 : 0; }

} // namespace

// ---------------------------------------------------------------------------------------------------------

Wexo2Rx::Wexo2Rx(HidDevices& hid, bool hold)
    : WirelessRxDevice(hid, hold),
      WirelessButtonMode(*this, updating, 0, nullptr, 10, 4, 0, false),
      WirelessBackLight(*this, updating),
      WirelessSafetyChannel(*this, updating)
{
    recModeLink = true;
}

Wexo2Rx::~Wexo2Rx() { stopTimer(); }

bool Wexo2Rx::Poll(bool refresh) { return WirelessRxDevice::Poll(refresh) && WirelessBackLight::Poll(refresh); }

void Wexo2Rx::PollInfo()
{
    WirelessRxDevice::PollInfo();
    // Style 0 reads command 10 alone and yields mode 0 or 1.
    WirelessButtonMode::Poll();
    plexo::GetInto(*this, 7, safetyChannel);
}

bool Wexo2Rx::IsBelowMinimumFirmware(std::uint32_t packed) { return Below(packed, kWexo2Minimum); }

// ---------------------------------------------------------------------------------------------------------

Wexo2Tx::Wexo2Tx(HidDevices& hid)
    : WirelessTxDevice(hid),
      WirelessRecMode(*this, updating, 5, 13, 15, 0, false),
      WirelessButtonMode(*this, updating, 1, this, 10, 4, 0, false),
      WirelessLavGain(*this, updating, 14, 0, false),
      WirelessLEDsBrightness(*this, updating, 12, 0, false)
{
    // The base constructors just connect handlers, which read these flags later, so setting them
    // here is early enough. WirelessRecMode must stay ahead of WirelessButtonMode in the base
    // list, because the latter's constructor connects to recordingMode.
    hasThirdCommand = true;
    twoStep = true;
    recModeLink = true;
}

Wexo2Tx::~Wexo2Tx() { stopTimer(); }

void Wexo2Tx::PollInfo()
{
    WirelessTxDevice::PollInfo();
    // Must precede the button mode poll, which looks at recordingMode to recognise mode 3. A
    // changed recording mode already triggers a button poll, and the call below covers an
    // unchanged one.
    WirelessRecMode::Poll();
    WirelessButtonMode::Poll();
    plexo::GetInto(*this, lavCommand, lavGain, lavAddress);
    plexo::GetInto(*this, ledsCommand, ledsBrightness, ledsAddress);
}

bool Wexo2Tx::IsBelowMinimumFirmware(std::uint32_t packed) { return Below(packed, kWexo2Minimum); }

// ---------------------------------------------------------------------------------------------------------

MirvexRx::MirvexRx(HidDevices& hid, bool hold)
    : WirelessRxDevice(hid, hold),
      WirelessTrimwise(*this, updating, 21),
      WirelessLEDsBrightness(*this, updating, 17, 0, false),
      WirelessPairing(*this, updating)
{
    option18Setter = plexo::ConnectByteSetter(*this, option18, 18, [](std::uint8_t v) { return v; });
    targetConnection = target.Changed.connect([this](const int& t) { OnTargetChanged(t); });
}

MirvexRx::~MirvexRx()
{
    stopTimer();
    const int t = target.Get();
    // The value is given back just when this object cleared it and the device is still known.
    if (command20Hold && t != -1 && hidDevices->GetDeviceInfo(t).has_value() && option18Cleared)
    {
        option18Cleared = false;
        const std::uint8_t restored = 1;
        // The class name is required, because WirelessPairing has a Send of its own.
        WirelessDevice::Send(18, &restored, 1, 0); // queued ahead of the base's command 20, as it was made before
    }
}

bool MirvexRx::Poll(bool refresh) { return WirelessRxDevice::Poll(refresh) && WirelessPairing::Poll(refresh); }

void MirvexRx::PollInfo()
{
    WirelessRxDevice::PollInfo();
    WirelessTrimwise::Poll(true);
    plexo::GetInto(*this, ledsCommand, ledsBrightness, ledsAddress);

    std::uint8_t value = 0;
    if (GetByte(18, value))
    {
        // With command20Hold a non-zero command 18 is switched off and the debt noted for the
        // destructor, while option18 keeps its old value. A later poll that reads 0 leaves the
        // debt standing. Without the hold the value is simply mirrored.
        if (command20Hold)
        {
            if (value != 0)
            {
                option18Cleared = true;
                SetByte(18, 0);
            }
        }
        else
        {
            plexo::ScopedFlag guard(updating);
            option18.Set(value);
        }
    }
    // The watchers do nothing until infoPolled is set, so the result is worked out here as well.
    RecomputePairingComplete();
}

void MirvexRx::OnTargetChanged(int newTarget)
{
    // The watches are dropped before the reset, so changes during the switch do not act on the old
    // target's state. With target -1 they stay disconnected.
    option18Watch.disconnect();
    pairing1Watch.disconnect();
    pairing2Watch.disconnect();
    completeWatch.disconnect();
    // Starting from true avoids reporting an incomplete pairing before the new device has been
    // read.
    pairingComplete.Set(true);
    if (newTarget == -1)
        return;

    auto recompute = [this] {
        if (infoPolled)
            RecomputePairingComplete();
    };
    option18Watch = option18.Changed.connect([recompute](const std::uint8_t&) { recompute(); });
    pairing1Watch = pairingState1.Changed.connect([recompute](const PairingState&) { recompute(); });
    pairing2Watch = pairingState2.Changed.connect([recompute](const PairingState&) { recompute(); });
    completeWatch = pairingComplete.Changed.connect([this](const bool& complete) {
        // Without command20Hold, and outside an update, this change makes SetCommand6 send command
        // 6 = 1 and then command 20 = 0.
        if (!complete)
            command6Value.Set(1);
    });
    if (infoPolled)
        RecomputePairingComplete();
}

void MirvexRx::RecomputePairingComplete()
{
    const bool a = pairingState1.Get() == 2;
    const bool b = pairingState2.Get() == 2;
    // States 2 and 0 with option18 at 0 give false, and with option18 at 1 true. Two paired
    // transmitters give true whatever option18 is, and none gives false.
    pairingComplete.Set((a || b) && (a == b || option18.Get() == 1));
}

bool MirvexRx::IsBelowMinimumFirmware(std::uint32_t packed) { return Below(packed, kMirvexMinimum); }

// ---------------------------------------------------------------------------------------------------------

MirvexTx::MirvexTx(HidDevices& hid)
    : WirelessTxDevice(hid), WirelessTrimwise(*this, updating, 21), WirelessLEDsBrightness(*this, updating, 12, 0, false)
{
}

MirvexTx::~MirvexTx() { stopTimer(); }

void MirvexTx::PollInfo()
{
    WirelessTxDevice::PollInfo();
    WirelessTrimwise::Poll(true);
    // Reads command 12 here, whereas MirvexRx makes the same call for 17. The component keeps the
    // number its setter writes to, so both directions agree.
    plexo::GetInto(*this, ledsCommand, ledsBrightness, ledsAddress);
}

bool MirvexTx::IsBelowMinimumFirmware(std::uint32_t packed) { return Below(packed, kMirvexMinimum); }

// ---------------------------------------------------------------------------------------------------------

Quizo::Quizo(HidDevices& hid)
    : WirelessTxDevice(hid),
      WirelessTrimwise(*this, updating, 21),
      WirelessRecMode(*this, updating, 5, 13, 19, 0, false),
      WirelessLEDsBrightness(*this, updating, 12, 0, false),
      WirelessDropoutEnabled(*this, updating)
{
    hasThirdCommand = true;
    // A mode change therefore sends commands 13 and 19 and leaves 5 alone, though the poll still
    // reads 5.
    twoStep = false;
    // Button modes other than 1 are sent as 0.
    buttonSetter = plexo::ConnectByteSetter(*this, buttonMode, 10, [](ButtonModeType v) { return OneIf(v == 1); });
    hpfSetter = plexo::ConnectByteSetter(*this, hpf, 37, [](const HighPassFiltrable& v) { return v.value & 0xFF; });
    option35Setter = plexo::ConnectByteSetter(*this, option35, 35, [](bool v) { return OneIf(v); });
    option4Setter = plexo::ConnectByteSetter(*this, option4, 4, [](bool v) { return OneIf(v); });
}

Quizo::~Quizo() { stopTimer(); }

bool Quizo::Poll(bool refresh) { return WirelessDevice::Poll(refresh) && WirelessTrimwise::Poll(refresh); }

void Quizo::PollInfo()
{
    plexo::PollTransmitterInfo(*this);

    plexo::ScopedFlag guard(updating);
    std::array<std::uint8_t, 4> own {};
    // If one of the four reads fails, none of the four properties changes. The indexes below
    // follow the order of this list, so own[1] is the answer to command 37.
    if (!plexo::GetBytes(*this, {10, 37, 35, 4}, own.data()))
        return;
    buttonMode.Set(ButtonModeType(own[0] == 1 ? 1 : 0));
    hpf.Set(HighPassFiltrable {own[1]});
    option35.Set(own[2] == 1);
    option4.Set(own[3] == 1);
}
