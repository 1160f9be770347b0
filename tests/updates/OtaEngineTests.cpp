// The over-the-air engine of product 35 against its simulated microphone: the wire, the acknowledgement
// wait and the retries.

#include "updates/engines/OtaFirmwareUpdater.h"

#include "EngineTestSupport.h"

namespace plexo {
namespace {

using sim::SimulatedOtaMicrophone;
using State = FirmwareUpdater::State;

// Runs the updater against a simulated microphone and compares the steps it passes through, the
// reports it sends and how it finishes. Begin hands back a started engine at step 2, which a test
// then drives with RunToEnd or one useTimeSlice at a time. A successful run passes 2, 3, 4, 5 and
// 7, while one that runs out of attempts goes from 4 to 6.
class OtaEngine : public test::EngineTest
{
protected:
    // The engine is watched before Start, so nothing it signals from then on is missed. The clock
    // is picked here, so a test that wants another must set engineClockInUse before calling this.
    std::unique_ptr<OtaFirmwareUpdater> Begin(SimulatedOtaMicrophone& mic, std::size_t size)
    {
        const int target = rig.TargetOf(mic);
        auto engine = std::make_unique<OtaFirmwareUpdater>(rig.Devices(), thread, *data, *engineClockInUse);
        Watch(*engine);
        engine->Target.Set(target);
        engine->LoadImage(target, test::ImageOf(test::CountingBytes(size)));
        engine->Start();
        return engine;
    }

    /** Output reports on one report id, with the id. */
    static std::vector<sim::Bytes> OnReport(const SimulatedOtaMicrophone& device, std::uint8_t id)
    {
        std::vector<sim::Bytes> out;
        for (const auto& report : device.wire.Reports())
            if (report[0] == id)
                out.push_back(report);
        return out;
    }

    test::DeliveringClock* engineClockInUse = &engineClock;
};

TEST_F(OtaEngine, ImagesGoOutInBlocksOfUpTo1024Bytes)
{
    // 1024 fills one block exactly, 1025 spills a single byte into a second, 0 sends no block yet
    // still succeeds, and 5000 needs four full blocks plus 904 bytes.
    struct Case { std::size_t size; std::size_t blocks; };
    int n = 0;
    for (const Case c : { Case { 1024, 1 }, Case { 1025, 2 }, Case { 0, 0 }, Case { 5000, 5 } })
    {
        SCOPED_TRACE(c.size);
        finished.clear();
        auto mic = rig.PlugNew<SimulatedOtaMicrophone>("O" + std::to_string(n++));
        auto engine = Begin(*mic, c.size);
        EXPECT_EQ(RunToEnd(*engine, *mic), (std::vector<int> { 2, 3, 4, 5, 7 }));
        EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));

        const auto commands = OnReport(*mic, 2);
        ASSERT_EQ(commands.size(), 2u);
        // The size goes low byte first: 1025 is 0x0401, so bytes 2 and 3 are 1 and 4.
        sim::Bytes w { 2, 'W', std::uint8_t(c.size), std::uint8_t(c.size >> 8), 0, 0 };
        w.resize(13, 0);
        EXPECT_EQ(commands[0], w);
        sim::Bytes r { 2, 'R' };
        r.resize(13, 0);
        EXPECT_EQ(commands[1], r);

        // Every block is sent at full length: the id, two length bytes and 1024 data bytes make
        // 1027, however little of it is image.
        const auto blocks = OnReport(*mic, 4);
        ASSERT_EQ(blocks.size(), c.blocks);
        for (const auto& block : blocks)
            EXPECT_EQ(block.size(), 1027u);
        if (c.size == 1025)
        {
            EXPECT_EQ(blocks[0][1] | blocks[0][2] << 8, 1024);
            EXPECT_EQ(blocks[1][1] | blocks[1][2] << 8, 1);
            EXPECT_EQ(blocks[1][3], test::CountingBytes(1025)[1024]);
            EXPECT_TRUE(std::all_of(blocks[1].begin() + 4, blocks[1].end(), [](auto b) { return b == 0; }));
        }
        EXPECT_EQ(mic->ReceivedImage(), test::CountingBytes(c.size));
        rig.Unplug(mic);
    }
}

TEST_F(OtaEngine, AcknowledgementsWithAnotherCountAreIgnoredAndTheFourthFailedAttemptEnds)
{
    // Declared before the engine so that it outlives it.
    test::DeliveringClock coarse { rig, 10.0 }; // an acknowledgement wait is 500 reads
    engineClockInUse = &coarse;
    auto mic = rig.PlugNew<SimulatedOtaMicrophone>("OX");
    mic->SetCountError(1);
    // 3000 bytes need three blocks, so an acknowledgement wrongly accepted would show as a second
    // block.
    auto engine = Begin(*mic, 3000);
    engine->useTimeSlice(); // 2 -> 3
    engine->useTimeSlice(); // 3 -> 4
    // One slice is one whole attempt: it sends the block, waits out the full acknowledgement time
    // and stays at step 4. The fourth such slice moves to 6.
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        const double before = coarse.Peek();
        engine->useTimeSlice();
        EXPECT_EQ(engine->Step(), 4) << attempt;
        EXPECT_GE(coarse.Peek() - before, double(OtaFirmwareUpdater::kAckWaitMs));
    }
    engine->useTimeSlice();
    EXPECT_EQ(engine->Step(), 6);
    RunToEnd(*engine, *mic);
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
    EXPECT_EQ(atFinish, (std::vector<double> { 1.0, -1.0, 0.0 }));
    EXPECT_EQ(OnReport(*mic, 4).size(), 4u); // one block per attempt, never the second
}

TEST_F(OtaEngine, PausedDoesNotHoldIt)
{
    auto mic = rig.PlugNew<SimulatedOtaMicrophone>("OP");
    auto engine = Begin(*mic, 2048);
    engine->Paused.Set(true);
    EXPECT_EQ(RunToEnd(*engine, *mic), (std::vector<int> { 2, 3, 4, 5, 7 }));
}

} // namespace
} // namespace plexo
