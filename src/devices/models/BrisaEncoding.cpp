/*
 * Turns processing parameters into the numbers a device's registers take, and register numbers
 * back into parameters. CapabilitiesOf tells from product and firmware which protocol and number
 * format apply. The Registers functions then build a list of single writes, limited to the fields
 * that differ from the last sent value, while the Block functions pack a whole record into one
 * byte string. Both use the same scaling: fixed-point numbers through Q16 or Q31, or a byte index
 * that may pick an entry from a table. The Decode functions undo this by formula or by searching
 * the same tables, so each encoding and its decoder must change together.
 */
#include "devices/models/BrisaEncoding.h"

#include "platform/hid/HidBackend.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plexo::brisa {

namespace {

constexpr std::array<std::int32_t, kTableSize * 7> kTables = {
#include "devices/models/BrisaTables.inc"
};

// Entry i of table t lies at t * kTableSize + i in the flat list, so the tables must be included
// in the order of the Table values, by which GetTable picks one.
const std::array<std::array<std::int32_t, kTableSize>, 7> kSplitTables = [] {
    std::array<std::array<std::int32_t, kTableSize>, 7> out {};
    for (std::size_t t = 0; t < 7; ++t)
        for (std::size_t i = 0; i < kTableSize; ++i)
            out[t][i] = kTables[t * kTableSize + i];
    return out;
}();

// Converting a NaN or an out-of-range double to an integer is undefined, so these cases are
// settled first. The rest is cut toward zero: 43690.67 becomes 43690.
std::int32_t Saturate(double scaled) noexcept
{
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (scaled <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(std::trunc(scaled));
}

struct Writer
{
    std::vector<RegisterWrite> out;

    // The reference points into the vector, and the next Start may move its storage, so a register
    // must be filled before another is started.
    RegisterWrite& Start(int reg)
    {
        out.push_back({});
        out.back().reg = std::uint8_t(reg);
        return out.back();
    }
    void Byte(int reg, std::uint8_t b)
    {
        auto& w = Start(reg);
        w.payload[0] = b;
        w.length = 1;
    }
    void Int(int reg, std::int32_t v)
    {
        auto& w = Start(reg);
        Put(w, v);
    }
    // Appends four bytes, lowest first, and advances the length: 0x12345678 goes out as 78 56 34
    // 12. Repeated calls on one register line up behind each other.
    static void Put(RegisterWrite& w, std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            w.payload[std::size_t(w.length++)] = std::uint8_t(std::uint32_t(v) >> (8 * i));
    }
};

void PutInt(std::vector<std::uint8_t>& out, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
}

// The index wraps and is not checked, so a table needs an entry for each byte value from 0 to 255.
std::int32_t Entry(Table t, float index) { return GetTable(t)[IndexOf(index)]; }

// Encoded numbers, one per register.
std::int32_t Gen1Number(const CompressorParams::Gen1& g, int reg)
{
    switch (reg)
    {
        case 1: return Q16(g.threshold);
        // Ratio 2 gives 0.5, sent as 32768.
        case 2: return Q16(1.0 - 1.0 / double(g.ratio));
        // Eight divided by the attack in samples at 48 kHz: 1 ms is 48 samples, giving 0.1667,
        // sent as 10922. The cap at 1 also covers a zero attack, whose quotient is infinite.
        case 3: return Q16(std::min(1.0, 8.0 / (double(g.attack) / 1000.0 * 48000.0)));
        case 4: return Q16(g.release);
        case 5: return Q16(7.0 / (double(g.smoothingTime) * 48000.0));
        default: return Q16(g.gain);
    }
}

double GateValue(const NoiseGateParams& g, int reg)
{
    switch (reg)
    {
        case 1: return std::pow(10.0, double(g.threshold) / 20.0);
        case 2:
        {
            // The root's argument equals (1 - c)(3 - c), which is not negative for a cosine.
            // DecodeNoiseGate solves this same equation for c, so the two must stay in step.
            const double c = std::cos(5000.0 / (double(g.attack) * 48000.0));
            return double(float(std::sqrt(c * c - 4.0 * c + 3.0) + c - 1.0));
        }
        case 3: return 1.0 / (double(g.hold) * 48000.0);
        case 4: return 1.0 / (double(g.release) * 48000.0);
        case 5: return std::pow(10.0, double(g.range) / 20.0);
        // Hysteresis 0 to 1 maps to -1 to -8 dB before becoming a linear level; 0.2 gives -2.4 dB.
        default: return std::pow(10.0, (-7.0 * double(g.hysteresis) - 1.0) / 20.0);
    }
}

std::int32_t GateNumber(const NoiseGateParams& g, int reg, bool q31)
{
    // The times need the finer format: a hold of 0.05 s is 1/2400, which is 27 in Q16 but 894784
    // in Q31.
    const double v = GateValue(g, reg);
    return q31 ? Q31(v) : Q16(v);
}

float GateField(const NoiseGateParams& g, int reg)
{
    // The order must match the register numbers in GateValue, or a changed field would resend the
    // wrong register.
    const float fields[] = {g.threshold, g.attack, g.hold, g.release, g.range, g.hysteresis};
    return fields[reg - 1];
}

/** The harmonics/drive register: a byte, or a table value of H followed by the byte. */
void PercentRegister(Writer& w, int reg, float percent, bool blockForm)
{
    const float index = percent / 100.0f * 255.0f;
    if (blockForm)
    {
        w.Byte(reg, IndexOf(index));
        return;
    }
    // The long form takes five bytes: the table value, then the index it came from. 50 percent
    // gives 127.5, so index 127.
    auto& r = w.Start(reg);
    Writer::Put(r, Entry(Table::H, index));
    r.payload[r.length++] = IndexOf(index);
}

void SheenexTuneRegister(Writer& w, float tune, bool blockForm)
{
    // Spreads 600 to 5000 over 0 to 255; 3500 gives 168. The long form carries two table values
    // and the index, nine bytes in one register.
    const float index = (tune - 600.0f) / 4400.0f * 255.0f;
    if (blockForm)
    {
        w.Byte(2, IndexOf(index));
        return;
    }
    auto& r = w.Start(2);
    Writer::Put(r, Entry(Table::U1, index));
    Writer::Put(r, Entry(Table::U2, index));
    r.payload[r.length++] = IndexOf(index);
}

// Spreads 60 to 312 over 0 to 255; 90 gives 30.
std::uint8_t BassoloTuneByte(float tune) { return IndexOf((tune - 60.0f) / 252.0f * 255.0f); }

} // namespace

const std::array<std::int32_t, kTableSize>& GetTable(Table table) noexcept
{
    return kSplitTables[std::size_t(table)];
}

std::uint8_t IndexOf(float x) noexcept
{
    if (!std::isfinite(x))
        return 0;
    // The clamp keeps the conversion to 64 bits defined. The fraction is then dropped and the low
    // eight bits kept, so out-of-range input wraps rather than stops at the end: 256 gives 0 and
    // -1 gives 255.
    const double clamped = std::clamp(double(x), -9.0e18, 9.0e18);
    return std::uint8_t(std::uint64_t(std::int64_t(clamped)));
}

std::int32_t Q16(double value) noexcept { return Saturate(value * 65536.0); }

std::int32_t Q31(double value) noexcept
{
    // Plus one has no Q31 number, so it becomes the largest one. NaN passes both tests and ends as
    // 0 in Saturate.
    if (value >= 1.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value < -1.0)
        return std::numeric_limits<std::int32_t>::min();
    return Saturate(value * 2147483648.0);
}

// In a rising table the count of smaller entries is the index of the first entry not below the
// number. The last entry is left out, so the result stays within 0 to 255.
int SearchRising(Table table, std::int32_t number) noexcept
{
    const auto& t = GetTable(table);
    return int(std::count_if(t.begin(), t.begin() + 255, [number](std::int32_t e) { return e < number; }));
}

// The same search for falling tables, counting the larger entries.
int SearchFalling(Table table, std::int32_t number) noexcept
{
    const auto& t = GetTable(table);
    return int(std::count_if(t.begin(), t.begin() + 255, [number](std::int32_t e) { return e > number; }));
}

Capabilities CapabilitiesOf(std::uint16_t vendorId, std::uint16_t product, FirmwareVersion firmware) noexcept
{
    Capabilities caps;
    if (vendorId != kMakerVendorId)
        return caps;
    const auto from = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c) { return firmware >= FirmwareVersion {a, b, c}; };
    const bool gen2Family = product == 51 || product == 53 || product == 58 || product == 60 || product == 62
                            || product == 74 || product == 76 || product == 84;

    switch (product)
    {
        case 21: caps.supported = from(1, 1, 9); break;
        case 26: caps.supported = from(2, 0, 4); break;
        case 28: case 35: caps.supported = true; break;
        default: caps.supported = gen2Family; break;
    }

    // The version is set independently of `supported`: products 56 and 85 get version 2 though the
    // switch above leaves them unsupported.
    if (product == 21)
        caps.version = from(2, 1, 3) ? 2 : 1;
    else if (product == 28)
        caps.version = from(1, 0, 4) ? 2 : 1;
    else if (product == 26 || product == 35)
        caps.version = 1;
    else if (gen2Family || product == 56 || product == 85)
        caps.version = 2;

    // Product 21 changes from blocks to registers at 2.1.3. For product 28 registers begin with
    // 1.0.4 and blocks end before 1.0.5, so 1.0.4 has both flags.
    caps.registerProtocol = gen2Family || (product == 21 && from(2, 1, 3)) || (product == 28 && from(1, 0, 4));
    caps.blockProtocol = product == 26 || product == 35 || (product == 21 && !from(2, 1, 3))
                         || (product == 28 && !from(1, 0, 5));
    caps.q31 = caps.registerProtocol; // the same products and firmware
    return caps;
}

std::vector<RegisterWrite> CompressorRegisters(const CompressorParams& v, const CompressorParams* sent)
{
    Writer w;
    // With nothing sent before, each field counts as different and the full set is written.
    const auto differs = [&](auto field) { return sent == nullptr || field(v) != field(*sent); };
    if (v.mode != 1 && v.mode != 2)
        return {};
    if (differs([](const CompressorParams& c) { return c.enabled; }))
        w.Byte(0, v.enabled);
    if (v.mode == 2)
    {
        const auto& g = v.gen2;
        // 0 to -60 maps to index 0 to 255: -25 gives 106, which DecodeGen2Threshold reads back as
        // about -24.9.
        if (differs([](const CompressorParams& c) { return c.gen2.threshold; }))
            w.Int(1, Entry(Table::T, (1.0f - (g.threshold + 60.0f) / 60.0f) * 255.0f));
        if (differs([](const CompressorParams& c) { return c.gen2.ratio; }))
            w.Byte(2, IndexOf((g.ratio - 1.5f) / 3.0f * 255.0f));
        // Two decades, 0.1 to 10, are spread evenly by logarithm: 0.7 gives index 107.
        if (differs([](const CompressorParams& c) { return c.gen2.attack; }))
            w.Int(3, Entry(Table::A, std::log10(g.attack / 0.1f) * 0.5f * 255.0f));
        // 1.60206 is log10 of 40, so the scale runs from 5 to 200; 21 gives index 99.
        if (differs([](const CompressorParams& c) { return c.gen2.release; }))
            w.Int(4, Entry(Table::R, std::log10(g.release / 5.0f) / 1.60206f * 255.0f));
        if (differs([](const CompressorParams& c) { return c.gen2.gain; }))
            w.Int(5, Entry(Table::M, g.gain / 9.0f * 255.0f));
        return w.out;
    }
    // Listed in register order from 1, the order that Gen1Number's cases follow.
    const float CompressorParams::Gen1::*fields[] = {&CompressorParams::Gen1::threshold, &CompressorParams::Gen1::ratio,
                                                     &CompressorParams::Gen1::attack, &CompressorParams::Gen1::release,
                                                     &CompressorParams::Gen1::smoothingTime, &CompressorParams::Gen1::gain};
    for (int reg = 1; reg <= 6; ++reg)
    {
        const auto field = fields[reg - 1];
        if (sent == nullptr || v.gen1.*field != sent->gen1.*field)
            w.Int(reg, Gen1Number(v.gen1, reg));
    }
    if (differs([](const CompressorParams& c) { return c.gen1.flag; }))
        w.Byte(7, v.gen1.flag);
    return w.out;
}

std::vector<RegisterWrite> NoiseGateRegisters(const NoiseGateParams& v, const NoiseGateParams* sent, bool q31)
{
    Writer w;
    if (sent == nullptr || v.enabled != sent->enabled)
        w.Byte(0, v.enabled);
    // Raw fields are compared, not encoded numbers, so a change too small to alter the number is
    // still written.
    for (int reg = 1; reg <= 6; ++reg)
        if (sent == nullptr || GateField(v, reg) != GateField(*sent, reg))
            w.Int(reg, GateNumber(v, reg, q31));
    return w.out;
}

std::vector<RegisterWrite> SheenexRegisters(const SheenexParams& v, const SheenexParams* sent, bool blockForm)
{
    Writer w;
    if (sent == nullptr || v.enabled != sent->enabled)
        w.Byte(0, v.enabled);
    // `extra` is not compared or written here; SheenexBlock carries it.
    if (sent == nullptr || v.harmonics != sent->harmonics)
        PercentRegister(w, 1, v.harmonics, blockForm);
    if (sent == nullptr || v.tune != sent->tune)
        SheenexTuneRegister(w, v.tune, blockForm);
    return w.out;
}

std::vector<RegisterWrite> BassoloRegisters(const BassoloParams& v, const BassoloParams* sent, bool blockForm)
{
    Writer w;
    if (sent == nullptr || v.enabled != sent->enabled)
        w.Byte(0, v.enabled);
    if (sent == nullptr || v.drive != sent->drive)
        PercentRegister(w, 1, v.drive, blockForm);
    if (sent == nullptr || v.tune != sent->tune)
        w.Byte(2, BassoloTuneByte(v.tune));
    return w.out;
}

std::vector<std::uint8_t> CompressorBlock(const CompressorParams& v)
{
    // Blocks exist for mode 1 alone; another mode gives an empty result. A full block is 26 bytes:
    // enabled, six numbers of four bytes and the flag.
    if (v.mode != 1)
        return {};
    std::vector<std::uint8_t> out {v.enabled};
    for (int reg = 1; reg <= 6; ++reg)
        PutInt(out, Gen1Number(v.gen1, reg));
    out.push_back(v.gen1.flag);
    return out;
}

std::vector<std::uint8_t> NoiseGateBlock(const NoiseGateParams& v, bool q31)
{
    // Fills 25 bytes: enabled, then the six numbers in register order.
    std::vector<std::uint8_t> out {v.enabled};
    for (int reg = 1; reg <= 6; ++reg)
        PutInt(out, GateNumber(v, reg, q31));
    return out;
}

std::vector<std::uint8_t> SheenexBlock(const SheenexParams& v)
{
    return {v.enabled, IndexOf(v.harmonics / 100.0f * 255.0f), IndexOf((v.tune - 600.0f) / 4400.0f * 255.0f),
            ToByte(v.extra)};
}

std::vector<std::uint8_t> BassoloBlock(const BassoloParams& v)
{
    return {v.enabled, IndexOf(v.drive / 100.0f * 255.0f), BassoloTuneByte(v.tune), ToByte(v.extra)};
}

float DecodeGen2Threshold(std::int32_t number) noexcept
{
    return -60.0f * float(SearchRising(Table::T, number)) / 255.0f;
}

// Inverts the byte scale of 1.5 to 4.5. Ratio 3 was sent as 127 and returns as about 2.994, since
// encoding drops the fraction.
float DecodeGen2Ratio(std::uint8_t byte) noexcept { return float(byte) / 255.0f * 3.0f + 1.5f; }

float DecodeGen2Attack(std::int32_t number) noexcept
{
    return 0.1f * std::pow(10.0f, 2.0f * float(SearchFalling(Table::A, number)) / 255.0f);
}

float DecodeGen2Release(std::int32_t number) noexcept
{
    return 5.0f * std::pow(10.0f, 1.60206f * float(SearchFalling(Table::R, number)) / 255.0f);
}

float DecodeGen2Gain(std::int32_t number) noexcept { return 9.0f * float(SearchRising(Table::M, number)) / 255.0f; }

NoiseGateParams DecodeNoiseGate(std::uint8_t enabled, const std::array<double, 6>& v) noexcept
{
    // Levels below 0.00001 read as -100 dB, which keeps zero out of the logarithm.
    const auto level = [](double x) { return x < 0.00001 ? -100.0 : 20.0 * std::log10(x); };
    const auto period = [](double x) { return x == 0.0 ? 0.0 : 1.0 / (x * 48000.0); };

    NoiseGateParams g;
    g.enabled = enabled;
    g.threshold = float(level(v[0]));
    // The limits hold the decoded attack between about 0.1 and 1000. Without the lower one, a
    // value of 0 would make the angle 0 and the division below infinite.
    const double b = std::clamp(v[1], 0.00010416124, 0.61639196) + 1.0;
    const double w = std::acos((3.0 - b * b) / (4.0 - 2.0 * b));
    g.attack = float(5000.0 / (w * 48000.0));
    g.hold = float(period(v[2]));
    g.release = float(period(v[3]));
    g.range = float(level(v[4]));
    const double hysteresisLevel = level(v[5]);
    // Undoes the -1 to -8 dB mapping: -2.4 dB gives 0.2, levels above -1 dB give 0 and those below
    // -8 dB give 1.
    g.hysteresis = hysteresisLevel < -8.0 ? 1.0f : float((std::min(hysteresisLevel, -1.0) + 1.0) / -7.0);
    return g;
}

} // namespace plexo::brisa
