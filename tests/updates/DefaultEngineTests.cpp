// The default update engine against simulated microphones: its step courses, what goes on the wire, the
// restart report id, and the stall rule.

#include "updates/engines/DefaultFirmwareUpdater.h"

#include "EngineTestSupport.h"

namespace plexo {
namespace {

using sim::SimulatedUpdatableMicrophone;
using State = FirmwareUpdater::State;

// Runs DefaultFirmwareUpdater against simulated microphones and checks the order of its steps, the
// reports it sends and the state it ends in. A typical test plugs a device into the rig, builds an
// engine for its target, gives it an image, starts it and lets RunToEnd drive it to its end. What
// the engine announced on the way is then read from the fixture's lists, such as finished and
// progress. Those lists outlive a single engine, so a test that runs several devices in a loop
// clears finished before each one. Time comes from simulated clocks, so the stall rule can be
// reached without real waiting.
class DefaultEngine : public test::EngineTest
{
protected:
    // Watch is called before the target is set, so anything the engine announces on taking its
    // target is recorded too. The image is left to the caller, because some tests start without
    // one.
    std::unique_ptr<DefaultFirmwareUpdater> MakeEngine(int target)
    {
        auto engine = std::make_unique<DefaultFirmwareUpdater>(rig.Devices(), thread, *data, engineClock);
        Watch(*engine);
        engine->Target.Set(target);
        return engine;
    }

    // Rounds up to whole blocks with integer division: 1000 bytes in blocks of 64 give 1063 / 64 =
    // 16 blocks, so 1024. A size that is already a multiple stays as it is, as 128 does.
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

    // The full course of a device with an update mode: steps 2 and 3 lead up to the restart, 4
    // waits for the device to come back, and the blocks go out before the closing steps.
    EXPECT_EQ(RunToEnd(*engine, *mic), (std::vector<int> { 2, 3, 4, 5, 11, 12, 14 }));
    ASSERT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    EXPECT_EQ(atFinish, (std::vector<double> { 1.0, -1.0, 0.0 }));
    auto received = mic->ReceivedImage();
    // The device receives whole blocks, so 1000 image bytes arrive as 1024. The two checks below
    // split them at the image's end: the first 1000 must match and the last 24 must be 0xFF.
    ASSERT_EQ(received.size(), Padded(image.size(), 64));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), received.begin()));
    EXPECT_TRUE(std::all_of(received.begin() + long(image.size()), received.end(), [](auto b) { return b == 0xFF; }));
    EXPECT_FALSE(mic->InUpdateMode());
    // Progress rose block by block to 1 before the end.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // One progress value for each block: 1000 bytes need 16 blocks of 64, the last one only partly
    // filled by the image.
    EXPECT_EQ(progress.size(), 16u);
    EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(DefaultEngine, ProductTwentyEightStartsByVersionNotByImage)
{
    struct Case { std::uint16_t version; bool withImage; std::vector<int> firstSteps; };
    // The first case has an image but version 0x0099, and Start goes directly to the failing step
    // 13. The second has version 0x0100 and no image, yet Start still enters step 2. So it is the
    // version that decides the first step.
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
            // Moves the clock by the whole limit, so the run below ends by the stall rule;
            // otherwise step 2 would go on waiting for an image that never comes.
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
    // Update mode is entered before the device is plugged in, so the engine meets it there from
    // the start and begins at step 4 instead of 2.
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
    // Both transfers land in one buffer. The updater's 36592 bytes fill 572 blocks and so take
    // 36608 bytes; the image's 640 bytes are exactly ten blocks and need no padding. Together that
    // makes 37248.
    ASSERT_EQ(received.size(), Padded(36592, 64) + image.size());
    EXPECT_TRUE(std::equal(updater.data, updater.data + updater.size, reinterpret_cast<const char*>(received.data())));
    // Progress climbs to 1 twice: the updater image, then the image.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 2);
}

TEST_F(DefaultEngine, AnUpdaterRefusedWithNGoesStraightOnToItsRestart)
{
    auto mic = std::make_shared<SimulatedUpdatableMicrophone>(26, "V2", 0x0200, 27);
    mic->EnterUpdateMode(0x0100);
    // Has the device answer the updater with 'N'. The test expects this to lead on to the restart
    // steps 7 and 8, not to the failing step 13.
    mic->SetUpdateAnswer('N');
    rig.Plug(mic);
    const int target = rig.TargetOf(*mic);
    auto engine = MakeEngine(target);
    engine->LoadImage(target, test::ImageOf(test::CountingBytes(128)));
    engine->Start();
    // Slices are given one at a time instead of through RunToEnd, so that each step can be seen
    // before the next begins. The third slice, given in step 6, must leave the engine in step 7.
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
    // The pairs sit on either side of a version limit: product 21 changes from report 0 to 2
    // between 0x0118 and 0x0119, product 26 between 0x0201 and 0x0202. Products 53 and 27 take
    // report 2 already at 0x0100, while 34 takes 0 there.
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

    // Another maker's device (which the transport never lists, so only its listing can show it): report 0,
    // even as a product and version that would take report 2.
    for (const std::uint16_t product : { 21, 53, 84 })
    {
        HidDeviceInfo info;
        info.vendorId = 0x1234;
        info.productId = product;
        // The same version as 0x0119 in the table above, the first one there at which product 21
        // takes report 2. Since only the vendor id changes between the two checks below, it alone
        // must account for the different result.
        info.firmwareVersion = { 1, 1, 9 };
        EXPECT_EQ(DefaultFirmwareUpdater::RestartReportIdFor(info), 0) << product;
        info.vendorId = 0xF0A5;
        EXPECT_EQ(DefaultFirmwareUpdater::RestartReportIdFor(info), 2) << product;
    }
}

TEST_F(DefaultEngine, DefaultEngineReplyRules)
{
    // An image under 38 bytes is no image; a restart that gets no answer counts as done, one answered with
    // anything but 'A' as failed.
    struct Case
    {
        const char* name;
        std::size_t imageSize;
        std::uint8_t restartAnswer; // 0: none
        State end;
        std::vector<int> steps;
    };
    // The first two rows sit on either side of the size limit: 37 bytes fail at once in step 13,
    // while 38 run the whole course and go out padded to one block of 64. The last row gets as far
    // as the restart in step 3 and fails before any block is sent.
    const Case cases[] = {
        { "37 bytes", 37, 0, FirmwareUpdater::Failed, { 13 } },
        { "38 bytes", 38, 0, FirmwareUpdater::Done, { 2, 3, 4, 5, 11, 12, 14 } },
        { "restart acknowledged", 100, 'A', FirmwareUpdater::Done, { 2, 3, 4, 5, 11, 12, 14 } },
        { "restart refused", 100, 'N', FirmwareUpdater::Failed, { 2, 3, 13 } },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        finished.clear();
        // Cardino from 1.1.9 restarts on report 2 and is awaited for an answer.
        auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(21, "RR" + std::to_string(n++), 0x0119, 22);
        mic->SetRestartAnswer(c.restartAnswer);
        const int target = rig.TargetOf(*mic);
        auto engine = MakeEngine(target);
        engine->LoadImage(target, test::ImageOf(test::CountingBytes(c.imageSize)));
        engine->Start();
        EXPECT_EQ(RunToEnd(*engine, *mic), c.steps);
        EXPECT_EQ(finished, (std::vector<State> { c.end }));
        const auto received = mic->ReceivedImage();
        if (c.end == FirmwareUpdater::Done)
            EXPECT_EQ(received.size(), Padded(c.imageSize, 64));
        else
            EXPECT_TRUE(received.empty()) << "a block went out";
        mic->ApplyRestart(rig);
        rig.Unplug(mic);
    }
}

TEST_F(DefaultEngine, PackageBelongsToItsRunNotToAnotherProduct)
{
    // An Embrelo's package is fetched, but its device goes before any engine takes it. A Cardino's update
    // then fails to download its own package: it must fail, not flash the Embrelo's bytes.
    FakeHttpClient client;
    const auto manifest = "{" + test::ManifestEntry("embrelo-manifest", "main-version", "9.0.0", "p35") + ", "
                          + test::ManifestEntry("cardino-manifest", "main-version", "9.0.0", "p21") + "}";
    FirmwareDataOTA packages(manifest, "", "", true, test::ScriptedNetwork(client, cache), clock);
    // Both manifest entries must be known before anything is fetched. The main number comes back
    // in the lowest byte, so "9.0.0" reads as 0x09.
    for (const std::uint16_t p : { 35, 21 })
        EXPECT_EQ(packages.GetAvailableVersion(p), 0x09u);
    const auto embrelo = test::CountingBytes(3000);
    test::ServePackage(client, "p35", juce::MemoryBlock(embrelo.data(), embrelo.size()));
    // Only the checksum is served for p21, not the archive itself, so the Cardino's download ends
    // without a package while the Embrelo's can succeed.
    client.SetAnswer("https://updates.test/p21/archive.md5", juce::MD5(juce::String("cardino").toUTF8()).toHexString());

    auto ota = rig.PlugNew<sim::SimulatedOtaMicrophone>("E1");
    packages.PrepareForDevice(rig.Devices().GetDeviceInfo(rig.TargetOf(*ota)), false);
    RunToIdle(packages);
    ASSERT_TRUE(packages.HasPackage()) << "the Embrelo's package waits";
    rig.Unplug(ota);

    auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(21, "C21", 0x0119, 22);
    const int target = rig.TargetOf(*mic);
    // Built by hand instead of with MakeEngine, because the engine must share the package store
    // that still holds the Embrelo's package.
    DefaultFirmwareUpdater engine(rig.Devices(), thread, packages, engineClock);
    Watch(engine);
    engine.Target.Set(target); // a new run: the Cardino's package is fetched, and is not there (404)
    EXPECT_FALSE(packages.HasPackage()) << "a new run drops what an earlier one left";
    RunToIdle(packages);
    engine.Load(target);
    engine.Start();
    RunToEnd(engine, *mic);
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
    EXPECT_TRUE(mic->ReceivedImage().empty());
    for (const auto& report : mic->wire.Reports())
        EXPECT_NE(report[0], 3) << "a block went out";

    // A package fetched for one product is not handed to another, even within its run.
    packages.PrepareForDevice(test::Device(35), false);
    RunToIdle(packages);
    // The order of these two checks matters: it is the request for product 21 that drops the
    // package, so HasPackage can only be asked afterwards.
    EXPECT_EQ(packages.GetImage(test::Device(21)), nullptr);
    EXPECT_FALSE(packages.HasPackage()) << "asked for by another product, it is dropped";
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
            // Once set, started stays set, so block reports, which begin with 3, are kept although
            // they match neither letter. The size test comes first because the second byte is read
            // right after it.
            started = started || (bytes.size() > 1 && bytes[0] == 2 && (bytes[1] == 'E' || bytes[1] == 'W'));
            // Leaves out the 'R' reports that follow the transfer, so the expected lists hold only
            // announcements and blocks.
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
    // 65 is the report id plus a block of 64. The second block carries the image's last 36 bytes,
    // so 28 bytes of 0xFF are added.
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
    // Two blocks of 64, each preceded by its 'E' report, make four reports. A padding block would
    // add two more.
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
    // With no update mode there is no restart into it, so steps 3 and 4 are missing and step 2
    // leads directly to 5.
    EXPECT_EQ(RunToEnd(*engine, *mic), (std::vector<int> { 2, 5, 11, 12, 14 }));
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    const auto wire = Transfer(*mic);
    ASSERT_EQ(wire.size(), 3u);
    // The size announced is that of the image, 100, not the 128 bytes that the two padded blocks
    // carry.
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
    // Failing is not enough: the image must be refused before its first block, so no report with
    // id 3 may have reached the device.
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
    // Stops 100 ms short of the limit to show that the engine still waits in step 4. The next
    // advance reaches the limit exactly, and that must be enough to fail.
    engineClock.Advance(DefaultFirmwareUpdater::kStallLimitMs - 100);
    engine->useTimeSlice();
    EXPECT_EQ(engine->Step(), 4);
    engineClock.Advance(100);
    RunToEnd(*engine, *mic);
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
}

TEST_F(FirmwareStall, ALongGoodTransferEndsDone)
{
    // Every clock read is 40 ms, so 256 blocks take far beyond 20 s; each read first lets the bus deliver the
    // device's answers, so no reply wait runs out while the bus thread has yet to run.
    test::DeliveringClock slow { rig, 40.0 };
    auto mic = rig.PlugNew<SimulatedUpdatableMicrophone>(34, "S2", 0x0100, -1, 16);
    const int target = rig.TargetOf(*mic);
    DefaultFirmwareUpdater engine(rig.Devices(), thread, *data, slow);
    Watch(engine);
    engine.Target.Set(target);
    engine.LoadImage(target, test::ImageOf(test::CountingBytes(8192)));
    engine.Start();
    const double before = slow.Peek();
    RunToEnd(engine, *mic);
    // The transfer as a whole lasts longer than the 20 s limit and still ends Done, so the limit
    // cannot be measured from the start of the run.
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
    // A minute is three times the stall limit. Without the pause the next slice would end the run,
    // or at least move it on from step 2.
    engineClock.Advance(60000);
    engine->useTimeSlice();
    EXPECT_EQ(engine->Step(), 2);
    engine->Paused.Set(false); // restarts the stall timer
    EXPECT_EQ(RunToEnd(*engine, *mic), (std::vector<int> { 2, 3, 4, 5, 11, 12, 14 }));
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
}

} // namespace
} // namespace plexo
