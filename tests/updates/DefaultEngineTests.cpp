// The default update engine against simulated microphones: its step courses, what goes on the wire, the
// restart report id, and the stall rule.

#include "updates/engines/DefaultFirmwareUpdater.h"

#include "EngineTestSupport.h"

namespace plexo {
namespace {

using sim::SimulatedUpdatableMicrophone;
using State = FirmwareUpdater::State;

class DefaultEngine : public test::EngineTest
{
protected:
    std::unique_ptr<DefaultFirmwareUpdater> MakeEngine(int target)
    {
        auto engine = std::make_unique<DefaultFirmwareUpdater>(rig.Devices(), thread, *data, engineClock);
        Watch(*engine);
        engine->Target.Set(target);
        return engine;
    }

    static std::size_t Padded(std::size_t size, std::size_t block) { return (size + block - 1) / block * block; }
};

TEST_F(DefaultEngine, AnUpdateModeDeviceIsRestartedFlashedAndFollowedBack)
{
    auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(53, "C1", 0x0100, 54);
    mic->SetVersionAfterUpdate(0x0110);
    const int target = rig.TargetOf(*mic);
    auto engine = MakeEngine(target);
    const auto image = test::CountingBytes(1000);
    engine->LoadImage(target, test::ImageOf(image));
    engine->Start();
    EXPECT_EQ(states.back(), FirmwareUpdater::Updating);

    EXPECT_EQ(RunToEnd(*engine, *mic), (std::vector<int> { 2, 3, 4, 5, 11, 12, 14 }));
    ASSERT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    EXPECT_EQ(atFinish, (std::vector<double> { 1.0, -1.0, 0.0 }));
    auto received = mic->ReceivedImage();
    ASSERT_EQ(received.size(), Padded(image.size(), 64));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), received.begin()));
    EXPECT_TRUE(std::all_of(received.begin() + long(image.size()), received.end(), [](auto b) { return b == 0xFF; }));
    EXPECT_FALSE(mic->InUpdateMode());
    // Progress rose block by block to 1 before the end.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.size(), 16u);
    EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(DefaultEngine, ProductTwentyEightStartsByVersionNotByImage)
{
    struct Case { std::uint16_t version; bool withImage; std::vector<int> firstSteps; };
    for (const Case& c : { Case { 0x0099, true, { 13 } }, Case { 0x0100, false, { 2 } } })
    {
        SCOPED_TRACE(c.version);
        finished.clear();
        auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(28, "L" + std::to_string(c.version), c.version, 29);
        const int target = rig.TargetOf(*mic);
        auto engine = MakeEngine(target);
        if (c.withImage)
            engine->LoadImage(target, test::ImageOf(test::CountingBytes(200)));
        engine->Start();
        EXPECT_EQ(engine->Step(), c.firstSteps.front());
        if (c.firstSteps.front() == 2)
        {
            // Without an image the device is never ready: step 2 waits until the stall rule ends it.
            engine->useTimeSlice();
            EXPECT_EQ(engine->Step(), 2);
            engineClock.Advance(DefaultFirmwareUpdater::kStallLimitMs);
        }
        RunToEnd(*engine, *mic);
        EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
        rig.Unplug(mic);
    }
}

TEST_F(DefaultEngine, AnOldUpdateModeFirstTakesTheUpdaterImage)
{
    AllowPlaceholderFirmware(true);
    auto mic = std::make_shared<SimulatedUpdatableMicrophone>(26, "V1", 0x0200, 27);
    mic->EnterUpdateMode(0x0101);
    rig.Plug(mic);
    const int target = rig.TargetOf(*mic);
    auto engine = MakeEngine(target);
    const auto image = test::CountingBytes(640);
    engine->LoadImage(target, test::ImageOf(image));
    engine->Start();
    EXPECT_EQ(engine->Step(), 4); // already in update mode: no restart into it

    // Steps 7 and 9 wait for the restarts, which the run carries out within the same slice.
    EXPECT_EQ(RunToEnd(*engine, *mic), (std::vector<int> { 4, 5, 6, 8, 10, 4, 5, 11, 12, 14 }));
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    const auto updater = GetUpdateModeImage();
    ASSERT_EQ(updater.size, 36592u);
    const auto received = mic->ReceivedImage();
    ASSERT_EQ(received.size(), Padded(36592, 64) + image.size());
    EXPECT_TRUE(std::equal(updater.data, updater.data + updater.size, reinterpret_cast<const char*>(received.data())));
    // Progress climbs to 1 twice: the updater image, then the image.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 2);
}

TEST_F(DefaultEngine, AnUpdaterRefusedWithNGoesStraightOnToItsRestart)
{
    auto mic = std::make_shared<SimulatedUpdatableMicrophone>(26, "V2", 0x0200, 27);
    mic->EnterUpdateMode(0x0100);
    mic->SetUpdateAnswer('N');
    rig.Plug(mic);
    const int target = rig.TargetOf(*mic);
    auto engine = MakeEngine(target);
    engine->LoadImage(target, test::ImageOf(test::CountingBytes(128)));
    engine->Start();
    for (int s : { 4, 5, 6 })
    {
        ASSERT_EQ(engine->Step(), s);
        engine->useTimeSlice();
    }
    EXPECT_EQ(engine->Step(), 7);
    test::RunMessageLoopUntil([&] { return engine->Step() == 8; }); // the posted re-announcement of Target
    EXPECT_EQ(engine->Step(), 8);
}

TEST_F(DefaultEngine, RestartReportIdByProductAndVersion)
{
    struct Case { std::uint16_t product; std::uint16_t version; std::uint16_t vendor; std::uint8_t id; };
    const Case cases[] = {
        { 21, 0x0118, 0xF0A5, 0 }, { 21, 0x0119, 0xF0A5, 2 }, { 26, 0x0201, 0xF0A5, 0 }, { 26, 0x0202, 0xF0A5, 2 },
        { 26, 0xFFFF, 0xF0A5, 2 }, { 53, 0x0100, 0xF0A5, 2 }, { 27, 0x0100, 0xF0A5, 2 }, { 34, 0x0100, 0xF0A5, 0 },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        auto properties = sim::MakeSimulatedProperties(c.product, "R" + std::to_string(n++), c.version);
        properties.vendorId = c.vendor;
        auto device = rig.PlugNew<sim::SimulatedHidDevice>(properties);
        EXPECT_EQ(DefaultFirmwareUpdater::GetRestartReportId(rig.Devices(), rig.TargetOf(*device)), c.id)
            << c.product << " " << std::hex << c.version;
    }
    EXPECT_EQ(DefaultFirmwareUpdater::GetRestartReportId(rig.Devices(), 12345), 2); // not listed
}

// --- the wire ---

class DefaultEngineWire : public DefaultEngine
{
protected:
    /** Output reports as they went on the wire, from the first 'E' or 'W' on. */
    static std::vector<sim::Bytes> Transfer(const SimulatedUpdatableMicrophone& device)
    {
        std::vector<sim::Bytes> out;
        bool started = false;
        for (const auto& bytes : device.wire.Reports())
        {
            started = started || (bytes.size() > 1 && bytes[0] == 2 && (bytes[1] == 'E' || bytes[1] == 'W'));
            if (started && !(bytes.size() > 1 && bytes[0] == 2 && bytes[1] == 'R'))
                out.push_back(bytes);
        }
        return out;
    }
};

TEST_F(DefaultEngineWire, BlocksFollowTheirIndexAndTheLastIsPadded)
{
    auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(53, "W1", 0x0100, 54);
    const int target = rig.TargetOf(*mic);
    auto engine = MakeEngine(target);
    const auto image = test::CountingBytes(100);
    engine->LoadImage(target, test::ImageOf(image));
    engine->Start();
    RunToEnd(*engine, *mic);
    ASSERT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));

    sim::Bytes block0 { 3 }, block1 { 3 };
    block0.insert(block0.end(), image.begin(), image.begin() + 64);
    block1.insert(block1.end(), image.begin() + 64, image.end());
    block1.resize(65, 0xFF);
    const std::vector<sim::Bytes> expected {
        { 2, 'E', 0, 0, 0, 0, 0, 0, 0, 0 }, block0, { 2, 'E', 1, 0, 0, 0, 0, 0, 0, 0 }, block1,
    };
    EXPECT_EQ(Transfer(*mic), expected);
}

TEST_F(DefaultEngineWire, ABlockAlignedImageGetsNoExtraBlock)
{
    auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(53, "W2", 0x0100, 54);
    const int target = rig.TargetOf(*mic);
    auto engine = MakeEngine(target);
    engine->LoadImage(target, test::ImageOf(test::CountingBytes(128)));
    engine->Start();
    RunToEnd(*engine, *mic);
    EXPECT_EQ(Transfer(*mic).size(), 4u);
    EXPECT_EQ(mic->ReceivedImage(), test::CountingBytes(128));
}

TEST_F(DefaultEngineWire, WithoutUpdateModeTheSizeIsAnnouncedAndNoIndexSent)
{
    auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(34, "P1", 0x0100, -1);
    const int target = rig.TargetOf(*mic);
    auto engine = MakeEngine(target);
    engine->LoadImage(target, test::ImageOf(test::CountingBytes(100)));
    engine->Start();
    EXPECT_EQ(RunToEnd(*engine, *mic), (std::vector<int> { 2, 5, 11, 12, 14 }));
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    const auto wire = Transfer(*mic);
    ASSERT_EQ(wire.size(), 3u);
    EXPECT_EQ(wire[0], (sim::Bytes { 2, 'W', 100, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(wire[1][0], 3);
    EXPECT_EQ(wire[2][0], 3);
}

TEST_F(DefaultEngineWire, MoreBlocksThanTheIndexCarriesFailWithoutSending)
{
    auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(34, "P2", 0x0100, -1, 1);
    const int target = rig.TargetOf(*mic);
    auto engine = MakeEngine(target);
    engine->LoadImage(target, test::ImageOf(std::vector<std::uint8_t>(65536, 0x11)));
    engine->Start();
    RunToEnd(*engine, *mic);
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
    for (const auto& report : mic->wire.Reports())
        EXPECT_NE(report[0], 3) << "a block went out";
}

// --- stalls ---

class FirmwareStall : public DefaultEngine
{
};

TEST_F(FirmwareStall, ADeviceThatNeverReturnsFailsTwentySecondsAfterTheLastRestart)
{
    auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(53, "S1", 0x0100, 54);
    mic->SetStaysAway(true);
    const int target = rig.TargetOf(*mic);
    auto engine = MakeEngine(target);
    engine->LoadImage(target, test::ImageOf(test::CountingBytes(256)));
    engine->Start();
    engine->useTimeSlice(); // 2 -> 3
    engine->useTimeSlice(); // restart
    mic->ApplyRestart(rig);
    ASSERT_EQ(engine->Step(), 4);
    engineClock.Advance(DefaultFirmwareUpdater::kStallLimitMs - 100);
    engine->useTimeSlice();
    EXPECT_EQ(engine->Step(), 4);
    engineClock.Advance(100);
    RunToEnd(*engine, *mic);
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
}

TEST_F(FirmwareStall, ALongGoodTransferEndsDone)
{
    test::SteppingClock slow { 40.0 }; // every clock read is 40 ms: 256 blocks take far beyond 20 s
    auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(34, "S2", 0x0100, -1, 16);
    const int target = rig.TargetOf(*mic);
    DefaultFirmwareUpdater engine(rig.Devices(), thread, *data, slow);
    Watch(engine);
    engine.Target.Set(target);
    engine.LoadImage(target, test::ImageOf(test::CountingBytes(8192)));
    engine.Start();
    const double before = slow.Peek();
    RunToEnd(engine, *mic);
    EXPECT_GT(slow.Peek() - before, 30000.0);
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
}

TEST_F(FirmwareStall, PausedHaltsStepsAndTheStallRule)
{
    auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(53, "S3", 0x0100, 54);
    const int target = rig.TargetOf(*mic);
    auto engine = MakeEngine(target);
    engine->LoadImage(target, test::ImageOf(test::CountingBytes(256)));
    engine->Start();
    engine->Paused.Set(true);
    engineClock.Advance(60000);
    engine->useTimeSlice();
    EXPECT_EQ(engine->Step(), 2);
    engine->Paused.Set(false); // restarts the stall timer
    EXPECT_EQ(RunToEnd(*engine, *mic), (std::vector<int> { 2, 3, 4, 5, 11, 12, 14 }));
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
}

} // namespace
} // namespace plexo
