/*
 * Turns one status report, fetched through the receiver, into all the properties of a remote
 * transmitter, and sends user changes back as relay sets. Poll reads and screens the report on the
 * calling side, then hands a decoded copy to ApplyStatus. That method drops the copy if any
 * component has a change in flight, and otherwise stores it under `updating` so that the setters
 * stay quiet.
 */
#include "devices/models/WirelessTxThruDevice.h"

namespace {

// Bounds-checked little-endian view of a payload it doesn't own. Each missing byte reads as 0, so
// a U16 whose second byte is past the end still returns its low byte.
class PayloadReader
{
public:
    PayloadReader(const std::uint8_t* p, std::size_t n) : data(p), size(n) {}
    std::uint8_t U8(std::size_t at) const { return at < size ? data[at] : 0; }
    std::uint16_t U16(std::size_t at) const { return std::uint16_t(U8(at) | U8(at + 1) << 8); }
    std::uint32_t U32(std::size_t at) const { return std::uint32_t(U16(at)) | std::uint32_t(U16(at + 2)) << 16; }

private:
    const std::uint8_t* data;
    std::size_t size;
};

bool IsProvaFamily(std::uint16_t p) { return p == 86 || p == 95 || p == 99; }
bool IsWexo2Family(std::uint16_t p) { return p == 30 || p == 41 || p == 45; }

} // namespace

WirelessTxThruDevice::Status WirelessTxThruDevice::Status::Decode(const std::uint8_t* payload, std::size_t length)
{
    const PayloadReader r(payload, length);
    Status s;
    s.id = r.U32(0);
    s.version = r.U16(8);
    s.switch23 = r.U8(14);
    s.switch4 = r.U8(15);
    s.command6 = r.U8(16);
    s.switch27 = r.U8(17);
    s.leds = r.U8(18);
    s.switch29 = r.U8(20);
    s.lavGain = r.U8(21);
    s.battery = r.U8(22);
    s.productId = r.U16(23);
    s.trimwiseMode = r.U8(25);
    s.switch33 = r.U8(26);
    s.trimwiseLevel = r.U8(27);
    s.flags = r.U8(28);
    return s;
}

WirelessTxThruDevice::WirelessTxThruDevice(HidDevices& hid, int i)
    : WirelessTxDevice(hid),
      WirelessRecMode(*this, updating, 4, 27, 33, std::uint8_t(13 + i), true),
      WirelessButtonMode(*this, updating, 1, nullptr, 29, 23, std::uint8_t(13 + i), true),
      WirelessQuizoLockMute(*this, updating, 23, std::uint8_t(13 + i), true),
      WirelessTrimwise(*this, updating, std::uint8_t(22 + i)),
      WirelessLEDsBrightness(*this, updating, 26, std::uint8_t(13 + i), true),
      WirelessLavGain(*this, updating, 8, std::uint8_t(13 + i), true),
      WirelessHpf(*this, updating, std::uint8_t(43 + i)),
      WirelessTimeoutEnabled(*this, updating, std::uint8_t(41 + i)),
      index(i)
{
    // A change of presence rearms the one-time empty-slot message that Poll sends.
    presentConnection = present.Changed.connect([this](const bool&) { absentSent.store(false); });
    command30Connection = command30Switch.Changed.connect([this](const bool& on) { SendCommand30(on); });
}

WirelessTxThruDevice::~WirelessTxThruDevice() { stopTimer(); }

bool WirelessTxThruDevice::Poll(bool refresh)
{
    const std::size_t payloadLength = std::size_t(reportLength.load() - 2);
    std::array<std::uint8_t, kLongReport - 2> payload {};
    const bool ok = Get(std::uint8_t(11 + index), payload.data(), std::uint8_t(payloadLength), 0);
    const double now = GetClock().NowMs();
    if (!ok)
    {
        lastFailureMs.store(now);
        return false;
    }
    // A good reply inside the hold-off is thrown away too: after a failure at 1000 ms, a reply at
    // 1700 ms is ignored and one at 1750 ms counts.
    if (now - lastFailureMs.load() < kFailureHoldOffMs)
        return false;

    const Status status = Status::Decode(payload.data(), payloadLength);
    if (status.productId == 0)
    {
        // The exchange lets the set go out once per empty spell instead of on every poll.
        if (!absentSent.exchange(true))
            SetByte(std::uint8_t(26 + index), 0);
        return false;
    }
    // A zero id or version marks the status as partial, which makes PollName skip its request; the
    // status is still delivered.
    incomplete.exchange(status.id == 0 || status.version == 0);
    Deliver(refresh, [this, status] { ApplyStatus(status); });
    return true;
}

void WirelessTxThruDevice::ApplyStatus(const Status& s)
{
    // Every flag is cleared, whichever was set.
    bool dropped = WirelessRecMode::pending.exchange(false);
    dropped |= WirelessButtonMode::pending.exchange(false);
    dropped |= WirelessQuizoLockMute::pending.exchange(false);
    dropped |= WirelessTrimwise::pending.exchange(false);
    dropped |= WirelessLEDsBrightness::pending.exchange(false);
    dropped |= WirelessLavGain::pending.exchange(false);
    dropped |= WirelessHpf::pending.exchange(false);
    dropped |= WirelessTimeoutEnabled::pending.exchange(false);
    dropped |= pending.exchange(false);
    // While the command-30 switch is on, statuses are ignored even with no change pending.
    if (dropped || command30Switch.Get())
        return;

    plexo::ScopedFlag guard(updating);
    const std::uint16_t p = s.productId;
    // These flags must be set before the modes below, because the button choice reads
    // `recModeLink`.
    hasThirdCommand = IsWexo2Family(p) || IsProvaFamily(p);
    twoStep = !IsProvaFamily(p);
    recModeLink = IsWexo2Family(p);
    if (p == 99)
        hasSecondCommand = false;

    // The first non-zero switch wins in the order 33, 27, 4: with switch27 = 1 and switch4 = 1 the
    // result is 1.
    const int rec = s.switch33 != 0 ? 3 : s.switch27 != 0 ? 1 : s.switch4 != 0 ? 2 : 0;
    recordingMode.Set(RecordingModeType(rec));

    const std::uint8_t first = s.switch29;
    // Product 99 gets a fixed 1 here, so its button mode can't become 2.
    const std::uint8_t second = p == 99 ? 1 : s.switch23;
    const int button = rec == 3 && recModeLink ? 3 : first == 1 ? 1 : second == 0 ? 2 : 0;
    buttonMode.Set(ButtonModeType(button));

    batteryLevel.Set(s.battery);
    command6Value.Set(s.command6);
    ledsBrightness.Set(LEDsBrightnessType(s.leds));
    lavGain.Set(s.lavGain);
    productId.Set(p);
    trimwiseMode.Set(TrimwiseMode(s.trimwiseMode));
    trimwiseLevel.Set(s.trimwiseLevel);
    if (IsProvaFamily(p))
    {
        // Bit 0 is the timeout and bits 1 and 2 the filter: flags 5 give filter value 2 and
        // timeout on.
        hpf.Set(HighPassFiltrable {std::uint32_t((s.flags >> 1) & 3)});
        timeoutEnabled.Set((s.flags & 1) != 0);
    }
    lockMute.Set(s.switch23 != 0);
    serialNumber.Set(juce::String(juce::uint64(s.id)));
    // One byte and two nibbles: 0x1234 becomes 18, 3, 4.
    firmwareVersion.Set(FirmwareVersion {std::uint8_t(s.version >> 8), std::uint8_t((s.version >> 4) & 0xF),
                                         std::uint8_t(s.version & 0xF)});
}

bool WirelessTxThruDevice::PollName()
{
    // A skipped request counts as success, so the caller can't take it for a failed get.
    if (incomplete.load())
        return true;
    juce::String text;
    if (!GetString(text, std::uint8_t(15 + index)))
        return false;
    Deliver(false, [this, text] {
        plexo::ScopedFlag guard(updating);
        name.Set(text);
    });
    return true;
}

void WirelessTxThruDevice::SetName(const juce::String& text)
{
    if (!updating)
        SetString(text, std::uint8_t(15 + index));
}

void WirelessTxThruDevice::SetSettingsWord(std::uint32_t value)
{
    if (updating)
        return;
    std::array<std::uint8_t, 4> bytes {};
    plexo::WriteLE32(bytes.data(), value);
    Send(Relay(), bytes.data(), 4, std::uint8_t(6 + index));
}

bool WirelessTxThruDevice::SetCommand6(std::uint8_t value)
{
    // The value came from a status, so there's nothing to send and the call reports success.
    if (updating)
        return true;
    // Marked before the set, so a status read earlier can't put the old value back.
    pending.exchange(true);
    return Set(Relay(), &value, 1, 24);
}

void WirelessTxThruDevice::SendCommand30(bool on)
{
    // Only switching on is sent; switching off just lets ApplyStatus store statuses again.
    if (!on)
        return;
    stopTimer();
    const std::uint8_t one = 1;
    Set(Relay(), &one, 1, 30);
}
