// The loader transfers of the wireless engine, byte by byte on the wire, and the device's flow control.

#include "updates/engines/Wexo2FirmwareUpdater.h"

#include "WirelessTestSupport.h"

#include <functional>

namespace plexo {
namespace {

using Range = WirelessFirmwareUpdater::Range;

// Reads the expected wire traffic from a fixture file. The result has the same type as the
// simulated wire's report list, so the two can be compared directly, report IDs included.
std::vector<sim::Bytes> Golden(const char* name)
{
    return sim::ParseHexLines(test::Fixture(juce::String("fw/wireless/") + name).loadFileAsString().toStdString());
}

/** Credit report: [C, 0, count A, count B, range start], little-endian. */
sim::Bytes Credit(std::uint32_t countA, std::uint32_t countB, std::uint32_t start)
{
    sim::Bytes report(14, 0);
    report[0] = 'C';
    for (int i = 0; i < 4; ++i)
    {
        // The low byte goes first: a start of 0x1000 fills bytes 10 to 13 with 00 10 00 00.
        report[std::size_t(2 + i)] = std::uint8_t(countA >> (8 * i));
        report[std::size_t(6 + i)] = std::uint8_t(countB >> (8 * i));
        report[std::size_t(10 + i)] = std::uint8_t(start >> (8 * i));
    }
    return report;
}

// Calls the engine's transfer methods directly, without Load, Start or the step sequence, so a
// failure points to one transfer. The engine only needs its target set and the device open.
class LoaderTest : public test::WirelessTest
{
protected:
    explicit LoaderTest(double clockStep = 10.0) : clock(rig, clockStep)
    {
        device = PlugDevice(31, "RX1", 0x0210);
        target = rig.TargetOf(*device);
        engine = std::make_unique<Wexo2FirmwareUpdater>(rig.Devices(), thread, *data, clock, Sleeper(clock));
        engine->Target.Set(target);
        // The tests never use this handle themselves. It keeps the device open while single
        // transfers are called outside the engine's own course.
        open = std::make_unique<HidDeviceHandle>(rig.Devices(), target);
    }

    /** Data lengths of the range chunks sent (report 5). */
    std::vector<int> ChunkLengths() const
    {
        std::vector<int> lengths;
        for (const auto& chunk : Sent(*device, 5))
            lengths.push_back(chunk[0] | chunk[1] << 8);
        return lengths;
    }

    // Declared before the engine, which is given this clock and a sleeper built on it: the clock
    // has to be constructed first and destroyed last.
    test::DeliveringClock clock;
    std::shared_ptr<sim::SimulatedWirelessUpdateDevice> device;
    int target = -1;
    std::unique_ptr<Wexo2FirmwareUpdater> engine;
    std::unique_ptr<HidDeviceHandle> open;
};

using LoaderWire = LoaderTest;

TEST_F(LoaderWire, AnUnalignedRangeIsPaddedToPagesAndAcknowledgedAtItsPage)
{
    // The end is exclusive: 0x1010 + 300 = 0x113C. Rounded out to pages of 256 bytes this becomes
    // 0x1000 to 0x1200, that is 16 bytes in front, the 300 and 196 behind, 512 in all. WriteRange
    // changes the range itself, so the caller can verify what was really written.
    Range range { 0x1010, 0x1010 + 300, test::CountingBytes(300) };
    ASSERT_TRUE(engine->WriteRange(range, false, 0, 1, false));
    EXPECT_EQ(device->wire.Reports(), Golden("write_300_at_0x1010.txt"));
    EXPECT_EQ(range.start, 0x1000u);
    EXPECT_EQ(range.end, 0x1200u);
    ASSERT_EQ(range.bytes.size(), 512u);

    // The padded record verifies against exactly the pages written.
    bool matches = false;
    ASSERT_TRUE(engine->VerifyRange(range.start, range.bytes, matches, false));
    EXPECT_TRUE(matches);
    EXPECT_EQ(device->Flash(false, 0x1010, 300), test::CountingBytes(300));
}

TEST_F(LoaderWire, ABlobCarriesItsLengthAndXor)
{
    std::vector<std::uint8_t> program(76);
    // The values wrap at 256 but do not repeat within 76 bytes, so a swapped or missing byte would
    // be noticed.
    for (std::size_t i = 0; i < program.size(); ++i)
        program[i] = std::uint8_t(i * 7 + 3);
    const std::uint8_t start = 'S';
    ASSERT_TRUE(engine->SendBootCommand('U', &start, 1));
    juce::MemoryInputStream stream(program.data(), program.size(), false);
    ASSERT_TRUE(engine->SendBlob(stream, rig.Devices(), target));

    const auto wire = device->wire.Reports();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0], (sim::Bytes { 3, 'U', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // Golden returns a list, so the one report is wrapped in a list too; this also requires the
    // fixture to hold exactly one report.
    EXPECT_EQ(std::vector<sim::Bytes> { wire[1] }, Golden("blob_76.txt"));
    EXPECT_EQ(device->RamPrograms(), std::vector<sim::Bytes> { program });
}

TEST_F(LoaderWire, EraseIsAnEmptyNordicHeaderWithTheEraseByte)
{
    // A named variable is needed because WriteRange takes its range by reference and may change
    // it.
    Range none;
    ASSERT_TRUE(engine->WriteRange(none, true, 0, 0, true));
    EXPECT_EQ(device->wire.Reports(), Golden("erase.txt"));
    EXPECT_EQ(device->Erases(), 1);
}

TEST_F(LoaderWire, VerifyComparesCrc32PaddingOddPemsaRangesOnly)
{
    // The standard check value of CRC-32, computed over the digits 1 to 9.
    EXPECT_EQ(WirelessFirmwareUpdater::Crc32({ '1', '2', '3', '4', '5', '6', '7', '8', '9' }), 0xCBF43926u);

    const std::vector<std::uint8_t> odd { 1, 2, 3 };
    device->PresetFlash(false, 0x2000, odd);
    // The fourth byte is 0x00 on purpose: if the nordic range were padded with 0xFF like a Pemsa
    // one, the checksums would differ and the case would fail.
    device->PresetFlash(true, 0x3000, { 1, 2, 3, 0x00 }); // a nordic range is taken as it is: no 0xFF
    struct Case { bool nordic; std::uint32_t start; std::vector<std::uint8_t> bytes; bool matches; std::uint8_t length; };
    const Case cases[] = {
        { false, 0x2000, odd, true, 4 },
        { true, 0x3000, odd, true, 3 },
        { false, 0x2000, { 1, 2, 4 }, false, 4 },
    };
    for (const auto& c : cases)
    {
        auto bytes = c.bytes;
        // Starts as the opposite of the expected result, so a VerifyRange that never sets it fails
        // the case.
        bool matches = !c.matches;
        ASSERT_TRUE(engine->VerifyRange(c.start, bytes, matches, c.nordic));
        EXPECT_EQ(matches, c.matches);
        EXPECT_EQ(bytes, c.bytes); // the padding byte is gone again
        const auto command = Sent(*device, 3).back();
        EXPECT_EQ(command[0], c.nordic ? 'A' : 'V');
        EXPECT_EQ(command[5], c.length);
    }

    // Without an answer the call returns false and the result keeps its old value, here true.
    // Callers must look at the return value first.
    device->SetSilent(true);
    auto bytes = odd;
    bool matches = true;
    EXPECT_FALSE(engine->VerifyRange(0x2000, bytes, matches, false));
    EXPECT_TRUE(matches); // left alone
}

class LoaderCredits : public LoaderTest
{
protected:
    // A clock step of 50 instead of 10 reaches the fifteen-second limit in 300 steps rather than
    // 1,500.
    LoaderCredits() : LoaderTest(50.0) {}
};

TEST_F(LoaderCredits, TheFirstCreditAllowsFourteenThousandBytes)
{
    Range range { 0, 20000, test::CountingBytes(20000) };
    ASSERT_TRUE(engine->WriteRange(range, true, 1, 0, false));
    // 13 * 1,070 = 13,910, and a short chunk of 90 uses up the credit of 14,000. The range is
    // padded from 20,000 to 20,224 bytes, which leaves 6,224 = 5 * 1,070 + 874.
    std::vector<int> expected(13, 1070);
    expected.push_back(90);
    expected.insert(expected.end(), 5, 1070);
    expected.push_back(874); // 6,224 bytes: the rest and the page padding
    EXPECT_EQ(ChunkLengths(), expected);
    EXPECT_EQ(device->Flash(true, 0, 20000), test::CountingBytes(20000));
}

TEST_F(LoaderCredits, OnlyCreditsForThisRangeWithinTheWindowCount)
{
    struct Case { const char* name; std::vector<sim::Bytes> credits; bool written; };
    const Case cases[] = {
        { "this range", { Credit(0, 0, 0x1000) }, true },
        { "address 0", { Credit(0, 0, 0) }, true },
        { "another range, then address 0", { Credit(0, 0, 0x2000), Credit(0, 0, 0) }, true },
        { "another range only", { Credit(0, 0, 0x2000) }, false },
        { "window above 15000", { Credit(1, 1, 0x1000) }, false },
        { "count B wrapped below the bytes sent", { Credit(0xFFFFFFFF, 0xFFFFFFFF, 0x1000) }, false },
        { "count A too far ahead", { Credit(15000, 0, 0x1000) }, false },
        { "not a credit", { sim::Bytes { 'X', 0 } }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->InjectAfterHeader(c.credits);
        // Four whole pages, so no padding moves the start and the credits can name 0x1000. The
        // size is far below the first credit, so one accepted report is enough. A report for
        // another range is passed over, not taken as a failure: the third case still succeeds.
        Range range { 0x1000, 0x1400, test::CountingBytes(1024) };
        EXPECT_EQ(engine->WriteRange(range, false, 0, 1, false), c.written);
    }
}

TEST_F(LoaderCredits, ACreditArrivingBetweenChunksIsKept)
{
    device->SetEarlyCredit(true);
    // More than the first credit covers, so the write depends on a later one. If a credit that
    // came in while chunks were going out were dropped, the engine would wait for it in vain.
    Range range { 0, 30000, test::CountingBytes(30000) };
    EXPECT_TRUE(engine->WriteRange(range, false, 0, 1, false));
    EXPECT_EQ(device->Flash(false, 0, 30000), test::CountingBytes(30000));
}

TEST_F(LoaderCredits, NoCreditForFifteenSecondsFailsTheWrite)
{
    device->SetGivesCredits(false);
    Range range { 0, 1024, test::CountingBytes(1024) };
    const double before = clock.Peek();
    EXPECT_FALSE(engine->WriteRange(range, false, 0, 1, false));
    // The time passes on the simulated clock only, and no chunk may go out before the first
    // credit.
    EXPECT_GE(clock.Peek() - before, 15000.0);
    EXPECT_TRUE(Sent(*device, 5).empty());
}

} // namespace
} // namespace plexo

namespace plexo {
namespace {

using WirelessEngineOta = LoaderTest;

TEST_F(WirelessEngineOta, TheDeviceEndsOrSteersTheTransfer)
{
    // 4,708 bytes: three full blocks and a rest that is never sent on its own.
    const auto image = test::CountingBytes(3 * 1536 + 100);
    struct Case
    {
        const char* name;
        std::function<void(sim::SimulatedWirelessUpdateDevice&)> fault;
        bool sent;
        std::size_t blocks;
    };
    // D, O and R end the transfer early as a success, E as a failure. When the device asks for
    // offset 0 after the first block, all three go out again: 1 + 3 = 4. Offset 5,000 lies beyond
    // the 4,708 bytes and fails.
    const Case cases[] = {
        { "every block acknowledged", [](auto&) {}, true, 3 },
        { "status D", [](auto& d) { d.SetOtaStatus('D'); }, true, 1 },
        { "status O", [](auto& d) { d.SetOtaStatus('O'); }, true, 1 },
        { "status R", [](auto& d) { d.SetOtaStatus('R'); }, true, 1 },
        { "status E", [](auto& d) { d.SetOtaStatus('E'); }, false, 1 },
        { "asked again from the start", [](auto& d) { d.SetNextOtaOffset(0); }, true, 4 },
        { "asked for an offset past the image", [](auto& d) { d.SetNextOtaOffset(5000); }, false, 1 },
        { "no answer", [](auto& d) { d.SetOtaSilent(true); }, false, 1 },
        { "an unexpected report", [](auto& d) { d.Script().On(7, {}).Reply(7, { 'X', 0 }).Times(1); }, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fault stays set on its device, so each case gets a device, handle and engine of its
        // own.
        auto own = PlugDevice(31, std::string("OTA-") + c.name, 0x0210);
        const int ownTarget = rig.TargetOf(*own);
        HidDeviceHandle ownOpen(rig.Devices(), ownTarget);
        Wexo2FirmwareUpdater fresh(rig.Devices(), thread, *data, clock, Sleeper(clock));
        fresh.Target.Set(ownTarget);
        c.fault(*own);
        juce::MemoryInputStream stream(image.data(), image.size(), false);
        EXPECT_EQ(fresh.StreamOta(stream), c.sent);
        EXPECT_EQ(own->OtaBlocks(), c.blocks);
        if (c.sent && c.blocks == 3)
        {
            // Only the first case reaches this. The 100 bytes after the third block must be
            // missing from what the device received.
            EXPECT_EQ(own->OtaImage(), sim::Bytes(image.begin(), image.begin() + 3 * 1536));
        }
        rig.Unplug(own);
    }
}

} // namespace
} // namespace plexo
