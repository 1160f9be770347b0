/*
 * Checks the sound processing settings at three levels: the value types with their per-product
 * defaults, the encoding into register writes and back, and the controller that exchanges them
 * with a simulated microphone. The controller tests plug in a product, bind a controller to it and
 * judge it by the recorded requests and its property values. Registers have to be stored before
 * binding, because binding makes the first read, and reports are cleared before a change whose
 * writes are counted.
 */
#include "MicTestSupport.h"

#include "devices/models/BrisaDefaults.h"
#include "devices/models/BrisaEncoding.h"
#include "devices/models/BrisaFx.h"

#include <cmath>
#include <limits>

using plexo::sim::Bytes;
using namespace plexo::brisa;

namespace {

CompressorParams Gen2(float threshold, float ratio, float attack, float release, float gain, std::uint8_t enabled = 1)
{
    CompressorParams c;
    c.mode = 2;
    c.gen2 = {threshold, ratio, attack, release, gain};
    c.enabled = enabled;
    return c;
}

std::int32_t PayloadInt(const RegisterWrite& w) { return ReadInt32(w.payload.data()); }

// ---------------------------------------------------------------------------------------------------------

TEST(ProcessingParams, CompressorEqualityComparesOnlyTheLiveBlock)
{
    // Equality compares the block the mode selects, gen1 for mode 1 and gen2 for mode 2, so an
    // edit to the other block stays invisible.
    CompressorParams a = Gen2(-20, 3, 0.7f, 21, 2);
    CompressorParams b = a;
    b.gen1.threshold = -5;
    EXPECT_EQ(a, b) << "mode 2 ignores gen1";
    b.gen2.attack = 0.8f;
    EXPECT_NE(a, b);

    CompressorParams one;
    one.mode = 1;
    one.gen1.threshold = -18;
    CompressorParams other = one;
    other.gen2.gain = 9;
    EXPECT_EQ(one, other) << "mode 1 ignores gen2";

    CompressorParams mode2 = one;
    mode2.mode = 2;
    EXPECT_NE(one, mode2) << "different modes never compare equal";

    // Mode 3 selects neither block, so such a value is unequal even to itself, just like one with
    // a NaN in its live block.
    CompressorParams odd;
    odd.mode = 3;
    EXPECT_NE(odd, odd);

    CompressorParams nan = a;
    nan.gen2.ratio = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(nan, nan);
    NoiseGateParams gate;
    gate.hold = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(gate, gate);
}

// Set uses the equality of the value type to decide whether Changed fires. Only gen1.gain differs
// here while mode 2 is live, so no listener is called.
TEST(ProcessingParams, EqualValueSetsNothing)
{
    Property<CompressorParams> p {Gen2(-20, 3, 0.7f, 21, 2)};
    int changes = 0;
    auto c = p.Changed.connect([&](const CompressorParams&) { ++changes; });
    CompressorParams v = p.Get();
    v.gen1.gain = 20;
    p.Set(v);
    EXPECT_EQ(changes, 0);
}

TEST(ProcessingParams, DefaultsByProduct)
{
    Property<SheenexParams> sheenex;
    SetDefaultSheenexParams(sheenex, 76);
    EXPECT_EQ(sheenex.Get().harmonics, 66.5999985f);
    EXPECT_EQ(sheenex.Get().extra, 200.0f);

    Property<NoiseGateParams> gate {NoiseGateParams {1}};
    SetDefaultNoiseGateParams(gate, 74);
    EXPECT_EQ(gate.Get().attack, 0.3f) << "group F";
    EXPECT_EQ(gate.Get().enabled, 1) << "enabled is kept";
    SetDefaultNoiseGateParams(gate, 76);
    EXPECT_EQ(gate.Get().attack, 30.0f) << "group E";

    for (std::uint16_t product : {20, 21, 25, 56, 85, 200})
    {
        Property<BassoloParams> bassolo;
        SetDefaultBassoloParams(bassolo, product);
        EXPECT_EQ(bassolo.Get().extra, 220.0f) << product;
        EXPECT_EQ(bassolo.Get().tune, 131.0f) << product;
    }
    Property<BassoloParams> d;
    SetDefaultBassoloParams(d, 58);
    EXPECT_EQ(d.Get().extra, 110.0f);
}

// Defaults go into the block the mode selects. Where a product has none for that mode, as 26 in
// mode 2 or 51 in mode 1, the value stays and Changed is silent.
TEST(ProcessingParams, CompressorDefaultsReplaceOnlyTheLiveBlock)
{
    struct Case { std::uint16_t product; int mode; bool changes; float threshold; };
    const Case cases[] = {
        {26, 2, false, -1}, {51, 1, false, -1}, {51, 2, true, -25}, {62, 2, true, -24},
        {26, 1, true, -20}, {35, 1, true, -18}, {21, 1, true, -18}, {74, 2, true, -25},
    };
    for (const auto& c : cases)
    {
        CompressorParams v;
        v.mode = c.mode;
        v.enabled = 1;
        // Both blocks start at -1, which is not a default in the changing cases, so an overwritten
        // block shows.
        v.gen1.threshold = v.gen2.threshold = -1;
        Property<CompressorParams> p {v};
        int changes = 0;
        auto conn = p.Changed.connect([&](const CompressorParams&) { ++changes; });
        SetDefaultCompressorParams(p, c.product);
        EXPECT_EQ(changes, c.changes ? 1 : 0) << c.product << " mode " << c.mode;
        const float live = c.mode == 1 ? p.Get().gen1.threshold : p.Get().gen2.threshold;
        const float other = c.mode == 1 ? p.Get().gen2.threshold : p.Get().gen1.threshold;
        EXPECT_EQ(live, c.threshold) << c.product;
        EXPECT_EQ(other, -1.0f) << "the other block stays";
        EXPECT_EQ(p.Get().enabled, 1);
    }
}

// ---------------------------------------------------------------------------------------------------------

TEST(BrisaEncode, Gen2ThresholdUsesTheTableEnds)
{
    // A null previous value asks for the full set of writes, six in this mode. Thresholds from 0
    // down to -60 are spread over the 256 table entries, so -60 takes the last entry and 0 the
    // first.
    const auto low = CompressorRegisters(Gen2(-60, 3, 0.7f, 21, 2), nullptr);
    ASSERT_EQ(low.size(), 6u);
    EXPECT_EQ(low[1].reg, 1);
    EXPECT_EQ(PayloadInt(low[1]), 2147287040);
    const auto high = CompressorRegisters(Gen2(0, 3, 0.7f, 21, 2), nullptr);
    EXPECT_EQ(PayloadInt(high[1]), 0);
}

TEST(BrisaEncode, NoiseGateNumbersInQ31AndQ16)
{
    // Fields and writes share one order: enabled, threshold, attack, hold, release, range,
    // hysteresis. A threshold of 0 is a linear 1.0, which is 65536 in Q16 but one more than Q31
    // can hold, so there it saturates.
    NoiseGateParams g {1, 0.0f, 6.0f, 0.1f, 0.4f, -25.0f, 0.2f};
    const auto q31 = NoiseGateRegisters(g, nullptr, true);
    ASSERT_EQ(q31.size(), 7u);
    EXPECT_EQ(PayloadInt(q31[1]), 2147483647);
    const auto q16 = NoiseGateRegisters(g, nullptr, false);
    EXPECT_EQ(PayloadInt(q16[1]), 65536);
    // Hold is sent as the reciprocal of its length in samples: 0.1 s at 48000 per second is 4800
    // samples, and 65536 / 4800 is about 13.65 before it becomes an integer.
    EXPECT_EQ(PayloadInt(q16[3]), Q16(1.0 / (0.1f * 48000.0)));
}

TEST(BrisaEncode, OnlyChangedFieldsAreWritten)
{
    const auto sent = Gen2(-20, 3, 0.7f, 21, 2);
    auto changed = sent;
    changed.gen2.attack = 1.5f;
    const auto writes = CompressorRegisters(changed, &sent);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, 3);
    // Attack is placed on a logarithmic scale starting at 0.1. For 1.5 the ratio is 15, its log10
    // about 1.176, and 1.176 * 0.5 * 255 is about 149.95, truncated to index 149.
    EXPECT_EQ(PayloadInt(writes[0]), GetTable(Table::A)[IndexOf(std::log10(1.5f / 0.1f) * 0.5f * 255.0f)]);

    auto otherMode = sent;
    otherMode.mode = 5;
    EXPECT_TRUE(CompressorRegisters(otherMode, nullptr).empty());
}

// An index is truncated and then wraps, so 256 becomes 0 and -1 becomes 255. The fixed-point
// formats clamp to the 32-bit limits instead. Q31 scales by 2^31 and Q16 by 65536, which turns
// -1.5 into -98304.
TEST(BrisaEncode, NumberFormatsTruncateAndSaturate)
{
    EXPECT_EQ(IndexOf(255.9f), 255);
    EXPECT_EQ(IndexOf(256.0f), 0) << "low eight bits";
    EXPECT_EQ(IndexOf(-1.0f), 255);
    EXPECT_EQ(IndexOf(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(Q31(-2.0), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Q31(0.5), 1073741824);
    EXPECT_EQ(Q16(-1.5), -98304);
    EXPECT_EQ(Q16(1.0e12), std::numeric_limits<std::int32_t>::max());
}

TEST(BrisaEncode, TablesKeepTheirKnownRowsAndOrder)
{
    EXPECT_EQ(GetTable(Table::M)[128], 753987951);
    EXPECT_EQ(GetTable(Table::U1)[255], 1409286144);
    EXPECT_EQ(GetTable(Table::H)[64], 107748608);
    for (auto t : {Table::T, Table::M, Table::H, Table::U2})
        for (int i = 1; i < 255; ++i)
            EXPECT_LE(GetTable(t)[i - 1], GetTable(t)[i]);
    for (auto t : {Table::A, Table::R})
        for (int i = 1; i < 255; ++i)
            EXPECT_GE(GetTable(t)[i - 1], GetTable(t)[i]);
}

// A raw number beyond the end of a table decodes to that end: the largest integer lies above the
// last threshold entry and still gives -60. The release table falls, so 0 selects its long end,
// about 200.
TEST(BrisaDecode, TableSearch)
{
    EXPECT_FLOAT_EQ(DecodeGen2Threshold(GetTable(Table::T)[128]), -60.0f * 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(DecodeGen2Threshold(std::numeric_limits<std::int32_t>::max()), -60.0f);
    EXPECT_FLOAT_EQ(DecodeGen2Threshold(0), 0.0f);
    EXPECT_FLOAT_EQ(DecodeGen2Attack(GetTable(Table::A)[0]), 0.1f);
    EXPECT_FLOAT_EQ(DecodeGen2Release(0), 5.0f * std::pow(10.0f, 1.60206f));
}

TEST(BrisaDecode, NoiseGateRoundTripsThroughItsNumbers)
{
    const NoiseGateParams g {1, -40.0f, 30.0f, 0.05f, 0.2f, -9.0f, 0.2f};
    std::array<double, 6> v {};
    const auto writes = NoiseGateRegisters(g, nullptr, true);
    // The first write carries the enabled flag, which DecodeNoiseGate takes separately, so the six
    // numbers start at index 1. Dividing by 2^31 undoes the Q31 scaling.
    for (std::size_t i = 0; i < 6; ++i)
        v[i] = double(PayloadInt(writes[i + 1])) / 2147483648.0;
    const auto back = DecodeNoiseGate(1, v);
    EXPECT_NEAR(back.threshold, -40.0f, 0.01f);
    EXPECT_NEAR(back.attack, 30.0f, 0.1f);
    EXPECT_NEAR(back.hold, 0.05f, 0.001f);
    EXPECT_NEAR(back.release, 0.2f, 0.001f);
    EXPECT_NEAR(back.range, -9.0f, 0.01f);
    EXPECT_NEAR(back.hysteresis, 0.2f, 0.01f);
}

// ---------------------------------------------------------------------------------------------------------

} // namespace

// The suite is named after the controller; inside this namespace the name is the fixture's.
namespace brisa_fx_tests {

class BrisaFx : public plexo::test::MicTest
{
protected:
    // The first read has been made by the time this returns, so the microphone must be plugged in
    // and its registers stored beforehand.
    std::unique_ptr<::BrisaFx> Bind(const plexo::sim::SimulatedUsbMicrophone& mic, int channel = 0)
    {
        auto fx = std::make_unique<::BrisaFx>(rig.Devices(), channel);
        fx->enable.Set(true);
        fx->target.Set(TargetOf(mic));
        return fx;
    }

    // Fills the simulator's registers directly, with no request recorded. Only the first length
    // bytes of the payload belong to the register.
    static void Store(plexo::sim::SimulatedUsbMicrophone& mic, std::uint8_t block, const std::vector<RegisterWrite>& writes)
    {
        for (const auto& w : writes)
            mic.SetRegister(block, w.reg, Bytes(w.payload.begin(), w.payload.begin() + w.length));
    }

    /** Register writes (operation 2) since the last clear, as [block, register]. */
    static std::vector<Bytes> RegisterWrites(const plexo::sim::SimulatedUsbMicrophone& mic)
    {
        std::vector<Bytes> out;
        for (const auto& r : mic.Requests(4))
            if (r[1] == 2)
                out.push_back({r[0], r[2]});
        return out;
    }
};

// The firmware version picks the protocol: 0x0118 gets no traffic, 0x0119 reads with operation 1
// and writes with 0, 0x0213 reads with 3 and writes with 2. The write operation is thus the read
// operation minus one.
TEST_F(BrisaFx, ProtocolFollowsProductAndFirmware)
{
    struct Case { std::uint16_t version; int readOperation; };
    const Case cases[] = {{0x0118, -1}, {0x0119, 1}, {0x0213, 3}};
    int n = 0;
    for (const auto& c : cases)
    {
        auto mic = Plug(21, c.version, "S" + std::to_string(n++));
        auto fx = Bind(*mic);
        const auto requests = mic->Requests(4);
        if (c.readOperation < 0)
        {
            EXPECT_TRUE(mic->OutputReports().empty()) << "1.1.8 is left alone";
            continue;
        }
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0][1], c.readOperation);
        for (const auto& r : requests)
        {
            EXPECT_EQ(r.size(), 28u);
            // reads, and the writes of the same protocol (a zeroed gate resets to its defaults)
            EXPECT_TRUE(r[1] == c.readOperation || r[1] == c.readOperation - 1) << std::hex << c.version;
        }
    }
}

TEST_F(BrisaFx, Product35UsesReportSix)
{
    auto mic = Plug(35);
    auto fx = Bind(*mic);
    EXPECT_FALSE(mic->Requests(6).empty());
    EXPECT_TRUE(mic->Requests(4).empty());
    EXPECT_EQ(fx->compressor.Get().mode, 1);
}

TEST_F(BrisaFx, SecondGenerationReadTakesTwentyExchanges)
{
    auto mic = Plug(58);
    Store(*mic, 0, CompressorRegisters(Gen2(-30, 3, 0.7f, 21, 3), nullptr));
    Store(*mic, 1, NoiseGateRegisters({1, -40.0f, 30.0f, 0.05f, 0.2f, -9.0f, 0.2f}, nullptr, true));
    Store(*mic, 2, SheenexRegisters({1, 85.0f, 3500.0f, 0.0f}, nullptr, false));
    mic->SetRegister(2, 3, {200});
    Store(*mic, 3, BassoloRegisters({1, 80.0f, 90.0f, 110.0f}, nullptr, false));
    auto fx = Bind(*mic);

    // One register is read per exchange. The total fits six for the compressor, seven for the
    // gate, four for Sheenex and three for Bassolo.
    EXPECT_EQ(mic->Requests(4).size(), 20u);
    const auto& c = fx->compressor.Get();
    EXPECT_EQ(c.mode, 2);
    EXPECT_EQ(c.enabled, 1);
    // Values sent through an eight-bit index come back on a grid, so the tolerance is about one
    // step; for the threshold that is 60/255, or 0.24.
    EXPECT_NEAR(c.gen2.threshold, -30.0f, 0.3f);
    EXPECT_NEAR(c.gen2.gain, 3.0f, 0.05f);
    EXPECT_NEAR(fx->noiseGate.Get().threshold, -40.0f, 0.01f);
    EXPECT_NEAR(fx->sheenex.Get().harmonics, 85.0f, 0.4f);
    EXPECT_EQ(fx->sheenex.Get().extra, 200.0f);
    EXPECT_NEAR(fx->bassolo.Get().drive, 80.0f, 0.4f);
    EXPECT_EQ(fx->bassolo.Get().extra, 0.0f) << "Bassolo extra is never read";

    mic->ClearOutputReports();
    fx->compressor.Set(fx->compressor.Get());
    EXPECT_TRUE(mic->OutputReports().empty()) << "the read sends nothing back";
}

// Channel 0 has blocks 0 to 3 for compressor, gate, Sheenex and Bassolo, so the compressor of
// channel 1 is block 4; attack is register 3.
TEST_F(BrisaFx, ChangedFieldAloneIsWritten)
{
    auto mic = Plug(62);
    auto fx = Bind(*mic, 1);
    mic->ClearOutputReports();
    auto c = fx->compressor.Get();
    c.gen2.attack = 3.0f;
    fx->compressor.Set(c);
    EXPECT_EQ(RegisterWrites(*mic), (std::vector<Bytes> {{4, 3}})) << "channel 1 uses block 4";
}

// Writes are worked out against what the device last acknowledged, not against the property's
// previous value. Refused and unsent fields therefore stay pending until the next real change.
TEST_F(BrisaFx, FailureResendsEveryUnacknowledgedField)
{
    auto mic = Plug(51);
    auto fx = Bind(*mic);
    mic->ClearOutputReports();
    // Answers the write of register 3 in block 0 with 'N', once. Attack goes out first and is
    // refused, so gain in register 5 is not tried.
    mic->Script().On(4, {0, 2, 3}).Reply(4, Padded({0, 'N'}, 28)).Times(1);

    auto c = fx->compressor.Get();
    c.gen2.attack = 3.0f;
    c.gen2.gain = 4.0f;
    fx->compressor.Set(c);
    EXPECT_EQ(RegisterWrites(*mic), (std::vector<Bytes> {{0, 3}})) << "the refusal ends the walk";
    EXPECT_EQ(fx->compressor.Get(), c) << "the property keeps the new value";

    mic->ClearOutputReports();
    fx->compressor.Set(c);
    EXPECT_TRUE(mic->OutputReports().empty());

    c.gen2.ratio = 2.0f;
    fx->compressor.Set(c);
    EXPECT_EQ(RegisterWrites(*mic), (std::vector<Bytes> {{0, 2}, {0, 3}, {0, 5}}));
}

// A change sends the whole Sheenex record in one request. Harmonics of 50 becomes 127, since
// 50/100 * 255 is 127.5 and is truncated; extra goes as a plain 7.
TEST_F(BrisaFx, BlockDeviceSendsWholeRecordsAndSkipsEqualOnes)
{
    auto mic = Plug(26, 0x0204);
    auto fx = Bind(*mic);
    EXPECT_EQ(fx->compressor.Get().mode, 1);
    mic->ClearOutputReports();

    auto s = fx->sheenex.Get();
    s.harmonics = 50.0f;
    s.extra = 7.0f;
    fx->sheenex.Set(s);
    const auto requests = mic->Requests(4);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Bytes(requests[0].begin(), requests[0].begin() + 6), (Bytes {2, 0, 0, 127, 0, 7}));

    mic->ClearOutputReports();
    auto c = fx->compressor.Get();
    c.mode = 2;
    c.enabled = 1;
    fx->compressor.Set(c);
    EXPECT_TRUE(mic->OutputReports().empty()) << "no block for a mode other than 1";
}

TEST_F(BrisaFx, OneByteHarmonicsOnProduct28At104)
{
    auto mic = Plug(28, 0x0104);
    auto fx = Bind(*mic);
    mic->ClearOutputReports();
    auto s = fx->sheenex.Get();
    s.harmonics = 100.0f;
    fx->sheenex.Set(s);
    const auto requests = mic->Requests(4);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Bytes(requests[0].begin(), requests[0].begin() + 5), (Bytes {2, 2, 1, 255, 0}));
}

// A stored release of 2.05 is accepted and 2.2 is not. One time out of range discards the whole
// gate that was read, its enabled flag included.
TEST_F(BrisaFx, GateTimesOutsideTheirRangeResetToDefaults)
{
    struct Case { float release; bool reset; };
    int n = 0;
    for (const auto& c : {Case {2.05f, false}, Case {2.2f, true}})
    {
        auto mic = Plug(76, 0x0100, "G" + std::to_string(n++));
        Store(*mic, 1, NoiseGateRegisters({1, -40.0f, 30.0f, 0.1f, c.release, -9.0f, 0.2f}, nullptr, true));
        auto fx = Bind(*mic);
        const auto& g = fx->noiseGate.Get();
        if (!c.reset)
        {
            EXPECT_NEAR(g.release, 2.05f, 0.001f);
            EXPECT_EQ(g.enabled, 1);
            continue;
        }
        EXPECT_EQ(g, plexo::DefaultNoiseGateParams({}, 76));
        EXPECT_EQ(g.enabled, 0);
        // Counts operation 2 on block 1 only, because the recorded requests also hold the reads
        // made while binding.
        std::size_t writes = 0;
        for (const auto& r : mic->Requests(4))
            writes += r[0] == 1 && r[1] == 2;
        EXPECT_EQ(writes, 7u) << "the defaults are sent";
    }
}

// Switching on again repeats the full read of 20 exchanges, so values changed on the device
// meanwhile are picked up.
TEST_F(BrisaFx, EnableOffAndOnReadsAgainAndSendsNothing)
{
    auto mic = Plug(53);
    auto fx = Bind(*mic);
    fx->enable.Set(false);
    mic->ClearOutputReports();
    fx->enable.Set(true);
    for (const auto& r : mic->Requests(4))
        EXPECT_EQ(r[1], 3);
    EXPECT_EQ(mic->Requests(4).size(), 20u);
}

} // namespace brisa_fx_tests
