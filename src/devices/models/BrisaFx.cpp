/*
 * Moves four processing records between the properties and the device as 28-byte exchanges.
 * Enabling follows the target property; a supported target is opened and read, and only then are
 * the senders connected. From there a property change goes through SendRecord, which picks
 * register or block writes from the device's capabilities and updates the sent copy once the write
 * is accepted. Reading runs the other way: replies are decoded into a local record, which becomes
 * the sent copy and is then set on the property. Capabilities and report id are looked up from the
 * target's device info at each use, not cached.
 */
#include "devices/models/BrisaFx.h"

#include "devices/models/BrisaDefaults.h"

#include <juce_events/juce_events.h>

#include <cstring>

using plexo::brisa::Capabilities;

namespace {

constexpr std::uint8_t kBlockWrite = 0;
constexpr std::uint8_t kBlockRead = 1;
constexpr std::uint8_t kRegisterWrite = 2;
constexpr std::uint8_t kRegisterRead = 3;

// These values are part of the wire address, added to channel * 4 in Block(). Channel 1 covers
// block bytes 4 to 7, so its Sheenex is 6; a processor value of 4 would land on the next channel's
// compressor.
enum Processor { kCompressor = 0, kNoiseGate = 1, kSheenex = 2, kBassolo = 3 };

Capabilities CapabilitiesOfTarget(HidDevices& hidDevices, int target)
{
    const auto info = hidDevices.GetDeviceInfo(target);
    // Without device info the result is a default record: version 0, not supported, neither
    // protocol. Callers then treat an absent target like one without processing.
    if (!info)
        return {};
    return plexo::brisa::CapabilitiesOf(info->vendorId, info->productId, info->firmwareVersion);
}

/** Report id of the processing protocol; 0 for a device that has none. */
std::uint8_t ProcessingReportId(const std::optional<HidDeviceInfo>& info)
{
    if (!info || info->vendorId != plexo::kMakerVendorId)
        return 0;
    // This list is separate from CapabilitiesOf, and a product has to be known to both. One that
    // is supported there but gets 0 here fails every exchange before anything is sent.
    switch (info->productId)
    {
        case 21: case 26: case 28: case 51: case 53: case 58: case 60: case 62: case 74: case 76: case 84: return 4;
        case 35: return 6;
        default: return 0;
    }
}

// The senders use it only inside jassert, which compiles to nothing in release builds, hence the
// maybe_unused.
[[maybe_unused]] bool OnMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

} // namespace

BrisaFx::BrisaFx(HidDevices& hid, int channelIndex) : hidDevices(&hid), channel(channelIndex)
{
    // `enable` starts as false, so nothing touches the device until it is set to true.
    enableConnection = enable.Changed.connect([this](const bool& on) { OnEnableChanged(on); });
}

BrisaFx::~BrisaFx()
{
    // The slots capture `this`, so all of them are cut before the target reference is let go; no
    // sender can then start an exchange on a target that is being released.
    enableConnection.disconnect();
    targetConnection.disconnect();
    compressorConnection.disconnect();
    noiseGateConnection.disconnect();
    sheenexConnection.disconnect();
    bassoloConnection.disconnect();
    targetRef.reset();
}

void BrisaFx::OnEnableChanged(bool on)
{
    // Dropping the old connections first keeps a repeated switch-on from leaving stale senders
    // behind while the target is evaluated again.
    targetConnection.disconnect();
    compressorConnection.disconnect();
    noiseGateConnection.disconnect();
    sheenexConnection.disconnect();
    bassoloConnection.disconnect();
    if (!on)
        return;
    targetConnection = target.Changed.connect([this](const int& t) { OnTargetChanged(t); });
    // Connecting reports only later changes, so the target that is already set has to be handled
    // by hand.
    OnTargetChanged(target.Get());
}

void BrisaFx::OnTargetChanged(int newTarget)
{
    // The previous target is released and its senders cut before the new one is looked at, so a
    // property change in between is not sent to the wrong device.
    targetRef.reset();
    compressorConnection.disconnect();
    noiseGateConnection.disconnect();
    sheenexConnection.disconnect();
    bassoloConnection.disconnect();
    // The copies describe the previous device. Marked invalid, they make the next send write the
    // full record instead of a difference against values the new device never had.
    sentCompressor.valid = sentNoiseGate.valid = sentSheenex.valid = sentBassolo.valid = false;

    if (!SupportsBrisaFx(*hidDevices, newTarget))
        return;

    targetRef = std::make_unique<HidTargetRef>(*hidDevices, newTarget);
    // Reading comes before connecting, so the values set on the properties here do not come
    // straight back as writes. The senders are connected even if the read fails; a record left
    // unread still has an invalid copy, so its first change goes out in full.
    ReadFromDevice();
    ConnectSenders();
}

void BrisaFx::ConnectSenders()
{
    compressorConnection = compressor.Changed.connect([this](const CompressorParams& v) { SendCompressor(v); });
    noiseGateConnection = noiseGate.Changed.connect([this](const NoiseGateParams& v) { SendNoiseGate(v); });
    sheenexConnection = sheenex.Changed.connect([this](const SheenexParams& v) { SendSheenex(v); });
    bassoloConnection = bassolo.Changed.connect([this](const BassoloParams& v) { SendBassolo(v); });
}

Capabilities BrisaFx::Caps() const { return CapabilitiesOfTarget(*hidDevices, target.Get()); }

bool BrisaFx::Exchange(const std::uint8_t* request, std::uint8_t* reply)
{
    const int t = target.Get();
    const std::uint8_t reportId = ProcessingReportId(hidDevices->GetDeviceInfo(t));
    // Report id 0 means there is no processing protocol, and the reply buffer is left untouched.
    if (reportId == 0)
        return false;
    return plexo::ExchangeReport(*hidDevices, t, reportId, request, kMessageLength, reply, kMessageLength,
                                 kTimeoutMs, *clock);
}

bool BrisaFx::WriteRegisters(int processor, const std::vector<plexo::brisa::RegisterWrite>& writes)
{
    // One request buffer for the whole walk: bytes after a shorter payload keep what an earlier one left.
    std::array<std::uint8_t, kMessageLength> request {};
    request[0] = Block(processor);
    request[1] = kRegisterWrite;
    // Stops at the first write that fails or is refused; registers before it have already taken
    // effect on the device. An empty list, as when no field differs from the sent copy, succeeds
    // without any exchange.
    for (const auto& write : writes)
    {
        request[2] = write.reg;
        // The payload array holds 24 bytes and starts at byte 3, so even a full one ends at byte
        // 26 of the 28. `length` must not exceed 24.
        std::memcpy(request.data() + 3, write.payload.data(), write.length);
        std::array<std::uint8_t, kMessageLength> reply {};
        if (!Exchange(request.data(), reply.data()) || reply[1] != plexo::kAcknowledge)
            return false;
    }
    return true;
}

bool BrisaFx::WriteBlock(int processor, const std::vector<std::uint8_t>& payload)
{
    std::array<std::uint8_t, kMessageLength> request {};
    request[0] = Block(processor);
    request[1] = kBlockWrite;
    // At most 26 bytes fit after the two header bytes; a shorter payload leaves the rest of the
    // request zero.
    std::memcpy(request.data() + 2, payload.data(), std::min(payload.size(), kMessageLength - 2));
    std::array<std::uint8_t, kMessageLength> reply {};
    return Exchange(request.data(), reply.data()) && reply[1] == plexo::kAcknowledge;
}

bool BrisaFx::ReadRegister(int processor, int reg, std::array<std::uint8_t, kMessageLength>& reply)
{
    std::array<std::uint8_t, kMessageLength> request {};
    request[0] = Block(processor);
    request[1] = kRegisterRead;
    request[2] = std::uint8_t(reg);
    return Exchange(request.data(), reply.data()) && reply[1] == plexo::kAcknowledge;
}

bool BrisaFx::ReadBlock(int processor, std::array<std::uint8_t, kMessageLength>& reply)
{
    std::array<std::uint8_t, kMessageLength> request {};
    request[0] = Block(processor);
    request[1] = kBlockRead;
    return Exchange(request.data(), reply.data()) && reply[1] == plexo::kAcknowledge;
}

namespace {

/** Walks a record's sender: register writes, or one block write unless the value equals the sent copy. */
template <typename T, typename Registers, typename BlockPayload>
bool SendRecord(const T& value, bool& valid, T& sent, const Capabilities& caps, Registers&& registers,
                BlockPayload&& block)
{
    // Stays false when the device has neither protocol, for example because it has gone. The sent
    // copy is then kept as it was.
    bool ok = false;
    // Registers win when a device has both protocols. A null copy asks for all registers, a valid
    // one only for those that differ.
    if (caps.registerProtocol)
        ok = registers(valid ? &sent : nullptr);
    else if (caps.blockProtocol)
        ok = (valid && value == sent) || block();
    // The copy changes only after the whole record was accepted. If threshold is accepted and gain
    // then fails, the copy keeps both old values, and the next change writes both again as long as
    // they still differ from it.
    if (ok)
    {
        sent = value;
        valid = true;
    }
    return ok;
}

} // namespace

bool BrisaFx::SendCompressor(const CompressorParams& value)
{
    jassert(OnMessageThread());
    const auto caps = Caps();
    return SendRecord(
        value, sentCompressor.valid, sentCompressor.value, caps,
        [&](const CompressorParams* sent) { return WriteRegisters(kCompressor, plexo::brisa::CompressorRegisters(value, sent)); },
        [&] {
            const auto payload = plexo::brisa::CompressorBlock(value);
            return payload.empty() || WriteBlock(kCompressor, payload); // no block for a mode other than 1
        });
}

bool BrisaFx::SendNoiseGate(const NoiseGateParams& value)
{
    jassert(OnMessageThread());
    const auto caps = Caps();
    return SendRecord(
        value, sentNoiseGate.valid, sentNoiseGate.value, caps,
        [&](const NoiseGateParams* sent) { return WriteRegisters(kNoiseGate, plexo::brisa::NoiseGateRegisters(value, sent, caps.q31)); },
        [&] { return WriteBlock(kNoiseGate, plexo::brisa::NoiseGateBlock(value, caps.q31)); });
}

bool BrisaFx::SendSheenex(const SheenexParams& value)
{
    jassert(OnMessageThread());
    const auto caps = Caps();
    // With registers in use, blockProtocol still matters: it selects the payload form of the
    // register writes, just as it selects the reply byte in ReadSheenex.
    return SendRecord(
        value, sentSheenex.valid, sentSheenex.value, caps,
        [&](const SheenexParams* sent) { return WriteRegisters(kSheenex, plexo::brisa::SheenexRegisters(value, sent, caps.blockProtocol)); },
        [&] { return WriteBlock(kSheenex, plexo::brisa::SheenexBlock(value)); });
}

bool BrisaFx::SendBassolo(const BassoloParams& value)
{
    jassert(OnMessageThread());
    const auto caps = Caps();
    return SendRecord(
        value, sentBassolo.valid, sentBassolo.value, caps,
        [&](const BassoloParams* sent) { return WriteRegisters(kBassolo, plexo::brisa::BassoloRegisters(value, sent, caps.blockProtocol)); },
        [&] { return WriteBlock(kBassolo, plexo::brisa::BassoloBlock(value)); });
}

void BrisaFx::ReadFromDevice()
{
    // Runs where the object is attached: on the message thread, or on the device session's arrivals thread
    // before the object is handed over.
    const auto caps = Caps();
    if (!caps.supported)
        return;
    // The chain is there for its short circuit. If the gate fails, the compressor just read stays
    // set, while Sheenex and Bassolo are not asked for.
    ReadCompressor(caps) && ReadNoiseGate(caps) && ReadSheenex(caps) && ReadBassolo(caps);
}

namespace {

constexpr double kQ16Scale = 65536.0;
constexpr double kQ31Scale = 2147483648.0;

// Signed, so negative decibels work: bytes 00 00 FA FF are -393,216, which gives -6.0. Dividing as
// double keeps all 32 bits until the final rounding to float.
float FromQ16(const std::uint8_t* b) { return float(double(plexo::brisa::ReadInt32(b)) / kQ16Scale); }

} // namespace

bool BrisaFx::ReadCompressor(const Capabilities& caps)
{
    using namespace plexo::brisa;
    // Filled locally, so a failure halfway leaves both the property and the sent copy untouched.
    CompressorParams c;
    // The mode comes from the device's generation, not from a reply. It decides which of gen1 and
    // gen2 is filled and which one the equality compares.
    c.mode = caps.version;
    std::array<std::uint8_t, kMessageLength> r {};
    if (caps.registerProtocol && c.mode == 2)
    {
        if (!ReadRegister(kCompressor, 0, r)) return false;
        c.enabled = r[2] != 0;
        if (!ReadRegister(kCompressor, 1, r)) return false;
        // Generation 2 registers hold device numbers that need their own decoders, and the ratio
        // is a single byte. The generation 1 registers below are plain Q16.
        c.gen2.threshold = DecodeGen2Threshold(ReadInt32(&r[2]));
        if (!ReadRegister(kCompressor, 2, r)) return false;
        c.gen2.ratio = DecodeGen2Ratio(r[2]);
        if (!ReadRegister(kCompressor, 3, r)) return false;
        c.gen2.attack = DecodeGen2Attack(ReadInt32(&r[2]));
        if (!ReadRegister(kCompressor, 4, r)) return false;
        c.gen2.release = DecodeGen2Release(ReadInt32(&r[2]));
        if (!ReadRegister(kCompressor, 5, r)) return false;
        c.gen2.gain = DecodeGen2Gain(ReadInt32(&r[2]));
    }
    else if (caps.registerProtocol && c.mode == 1)
    {
        if (!ReadRegister(kCompressor, 0, r)) return false;
        c.enabled = r[2] != 0;
        // The order is the register order: entry 0 belongs to register 1, as register 0 is the
        // on/off switch. Reordering it would swap parameters without any error.
        float* fields[] = {&c.gen1.threshold, &c.gen1.ratio, &c.gen1.attack, &c.gen1.release, &c.gen1.smoothingTime, &c.gen1.gain};
        for (int reg = 1; reg <= 6; ++reg)
        {
            if (!ReadRegister(kCompressor, reg, r)) return false;
            *fields[reg - 1] = FromQ16(&r[2]);
        }
        if (!ReadRegister(kCompressor, 7, r)) return false;
        c.gen1.flag = r[2] != 0;
    }
    else if (!caps.registerProtocol)
    {
        if (!ReadBlock(kCompressor, r)) return false;
        if (c.mode == 1)
        {
            c.enabled = r[2] != 0;
            float* fields[] = {&c.gen1.threshold, &c.gen1.ratio, &c.gen1.attack, &c.gen1.release, &c.gen1.smoothingTime, &c.gen1.gain};
            // Six four-byte values follow the switch in byte 2. The last, gain, starts at 3 + 4 *
            // 5 = 23 and ends at 26, leaving byte 27, the last of the reply, for the flag.
            for (int i = 0; i < 6; ++i)
                *fields[i] = FromQ16(&r[std::size_t(3 + 4 * i)]);
            c.gen1.flag = r[27];
        }
        else if (c.mode == 2)
        {
            c.enabled = r[2] != 0;
            // In a block, generation 2 values are Q16 as well, so the register decoders are not
            // used here.
            float* fields[] = {&c.gen2.threshold, &c.gen2.ratio, &c.gen2.attack, &c.gen2.release, &c.gen2.gain};
            for (int i = 0; i < 5; ++i)
                *fields[i] = FromQ16(&r[std::size_t(3 + 4 * i)]);
        }
    }
    // The copy is stored before the property is set. If the senders are already connected, as on a
    // later ReadFromDevice, the resulting change finds no difference and writes nothing back. The
    // other three readers keep the same order.
    sentCompressor = {c, true};
    compressor.Set(c);
    return true;
}

bool BrisaFx::ReadNoiseGate(const Capabilities& caps)
{
    std::array<std::uint8_t, kMessageLength> r {};
    std::uint8_t enabled = 0;
    std::array<double, 6> v {};
    if (caps.registerProtocol)
    {
        // The scale has to match the device's number format: 1,073,741,824 is 0.5 in Q31 but would
        // read as 16,384 in Q16.
        const double scale = caps.q31 ? kQ31Scale : kQ16Scale;
        if (!ReadRegister(kNoiseGate, 0, r)) return false;
        enabled = r[2] != 0;
        for (int reg = 1; reg <= 6; ++reg)
        {
            if (!ReadRegister(kNoiseGate, reg, r)) return false;
            v[std::size_t(reg - 1)] = double(plexo::brisa::ReadInt32(&r[2])) / scale;
        }
    }
    else
    {
        if (!ReadBlock(kNoiseGate, r)) return false;
        enabled = r[2] != 0;
        for (std::size_t i = 0; i < 6; ++i)
            v[i] = double(plexo::brisa::ReadInt32(&r[3 + 4 * i])) / kQ16Scale;
    }

    NoiseGateParams gate = plexo::brisa::DecodeNoiseGate(enabled, v);
    if (caps.registerProtocol)
    {
        const auto outside = [](float s) { return s < 0.05f || s > 2.1f; };
        // One time outside 0.05 to 2.1 s discards the whole gate, not just that field. A hold of 0
        // with a release of 1 s replaces threshold, range and the rest with the product's defaults
        // too.
        const bool reset = outside(gate.hold) || outside(gate.release);
        const auto clampTime = [](float s) { return s < 0.05f ? 0.05f : (s > 2.1f ? 2.0f : s); };
        gate.hold = clampTime(gate.hold);
        gate.release = clampTime(gate.release);
        if (reset)
        {
            const auto info = hidDevices->GetDeviceInfo(target.Get());
            NoiseGateParams defaults;
            defaults.enabled = 0;
            // The device info may be empty by now; product 0 is passed in that case.
            gate = plexo::DefaultNoiseGateParams(defaults, info ? info->productId : 0);
            // Sent explicitly because during a target change the senders are not connected yet, so
            // setting the property alone would not reach the device.
            SendNoiseGate(gate);
        }
    }
    sentNoiseGate = {gate, true};
    noiseGate.Set(gate);
    return true;
}

bool BrisaFx::ReadSheenex(const Capabilities& caps)
{
    std::array<std::uint8_t, kMessageLength> r {};
    SheenexParams s;
    if (caps.registerProtocol)
    {
        if (!ReadRegister(kSheenex, 0, r)) return false;
        s.enabled = r[2] != 0;
        if (!ReadRegister(kSheenex, 1, r)) return false;
        // Devices that speak only registers return this byte at 6 instead of 2. A byte of 51 is 51
        // / 255 = 20 percent.
        s.harmonics = plexo::brisa::DecodePercent(caps.blockProtocol ? r[2] : r[6]);
        if (!ReadRegister(kSheenex, 2, r)) return false;
        // Here the register-only position is byte 10. The byte spans 600 to 5,000 Hz, so 51 gives
        // 0.2 * 4400 + 600 = 1,480 Hz.
        s.tune = plexo::brisa::DecodeSheenexTune(caps.blockProtocol ? r[2] : r[10]);
        if (!ReadRegister(kSheenex, 3, r)) return false;
        s.extra = float(r[2]);
    }
    else if (caps.blockProtocol)
    {
        if (!ReadBlock(kSheenex, r)) return false;
        s.enabled = r[2] != 0;
        s.harmonics = plexo::brisa::DecodePercent(r[3]);
        s.tune = plexo::brisa::DecodeSheenexTune(r[4]);
        s.extra = float(r[5]);
    }
    else
    {
        return false;
    }
    sentSheenex = {s, true};
    sheenex.Set(s);
    return true;
}

bool BrisaFx::ReadBassolo(const Capabilities& caps)
{
    std::array<std::uint8_t, kMessageLength> r {};
    BassoloParams b;
    if (caps.registerProtocol)
    {
        if (!ReadRegister(kBassolo, 0, r)) return false;
        b.enabled = r[2] != 0;
        if (!ReadRegister(kBassolo, 1, r)) return false;
        b.drive = plexo::brisa::DecodePercent(caps.blockProtocol ? r[2] : r[6]);
        if (!ReadRegister(kBassolo, 2, r)) return false;
        b.tune = plexo::brisa::DecodeBassoloTune(r[2]);
    }
    else if (caps.blockProtocol)
    {
        if (!ReadBlock(kBassolo, r)) return false;
        b.enabled = r[2] != 0;
        b.drive = plexo::brisa::DecodePercent(r[3]);
        // The byte spans 60 to 312 Hz: 51 gives 0.2 * 252 + 60 = 110.4 Hz.
        b.tune = plexo::brisa::DecodeBassoloTune(r[4]);
    }
    else
    {
        return false;
    }
    sentBassolo = {b, true};
    bassolo.Set(b);
    return true;
}

// This and the queries below look the device up on each call, so the answer can change when the
// target's device does; an absent one gives false or version 0.
bool SupportsBrisaFx(HidDevices& hidDevices, int target) { return CapabilitiesOfTarget(hidDevices, target).supported; }

int GetBrisaFxVersion(HidDevices& hidDevices, int target) { return CapabilitiesOfTarget(hidDevices, target).version; }

bool UsesBlockProtocol(HidDevices& hidDevices, int target) { return CapabilitiesOfTarget(hidDevices, target).blockProtocol; }

bool UsesQ31Values(HidDevices& hidDevices, int target) { return CapabilitiesOfTarget(hidDevices, target).q31; }
