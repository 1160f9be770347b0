// The wireless engine's course over a simulated Wexo II receiver (product 31, firmware 2.1.0, RAM loader),
// and how it ends when the device or the image lets it down.

#include "updates/engines/Wexo2FirmwareUpdater.h"

#include "devices/hid/DeviceKey.h"

#include "WirelessTestSupport.h"

#include <algorithm>

namespace plexo {
namespace {

using State = FirmwareUpdater::State;
using test::Contains;
using Range = WirelessFirmwareUpdater::Range;

/** The decoded ranges of a built-in archive's entry. */
std::vector<Range> BuiltInRanges(std::uint16_t product, const juce::String& fragment)
{
    const auto image = FindEmbeddedImage(product, false);
    // The memory stream reads the embedded bytes in place, without a copy, and the archive deletes
    // the stream. The image data must therefore stay valid while the archive is read.
    juce::ZipFile zip(new juce::MemoryInputStream(image.data, image.size, false), true);
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (zip.getEntry(i)->filename.contains(fragment))
        {
            std::unique_ptr<juce::InputStream> entry(zip.createStreamForEntry(i));
            std::vector<Range> ranges;
            // EXPECT, because ASSERT cannot be used in a function that returns a value. After a
            // failed decode the caller still gets whatever is in the list.
            EXPECT_TRUE(WirelessFirmwareUpdater::DecodeRanges(entry->readEntireStreamAsString(), ranges));
            return ranges;
        }
    // With no matching entry the list is empty, and a caller looping over it presets nothing.
    return {};
}

class WirelessEngine : public test::WirelessTest
{
protected:
    WirelessEngine()
    {
        device = PlugDevice(31, "RX1", 0x0210);
        engine = MakeEngine<Wexo2FirmwareUpdater>();
    }

    std::vector<int> Run()
    {
        Begin(*engine, *device);
        return RunToEnd(*engine, *device, 300);
    }

    std::shared_ptr<sim::SimulatedWirelessUpdateDevice> device;
    std::unique_ptr<Wexo2FirmwareUpdater> engine;
};

TEST_F(WirelessEngine, AReceiverIsUpdatedStepByStep)
{
    std::vector<int> announcedTargets;
    Begin(*engine, *device);
    // Connected after Begin, so the list holds only the changes made during the course itself.
    connections.emplace_back(engine->Target.Changed.connect([&](const int& t) { announcedTargets.push_back(t); }));
    EXPECT_EQ(engine->Role(), 0);

    std::vector<int> steps;
    int targetAtConfirm = 0;
    // The slices are called by hand here instead of through Run, to see the step before each one.
    // The limit of 60 turns an engine that never gets back to step 0 into a failed expectation
    // instead of a hang.
    for (int i = 0; i < 60 && engine->Step() != 0; ++i)
    {
        // A step that takes several slices is recorded once: 2, 2, 3 becomes 2, 3. Going back to
        // an earlier step would show up as a new entry.
        if (steps.empty() || steps.back() != engine->Step())
            steps.push_back(engine->Step());
        if (engine->Step() == 9)
            targetAtConfirm = engine->ThreadTarget();
        engine->useTimeSlice();
        device->ApplyRestart(rig);
        test::RunMessageLoopFor(1);
    }
    // The end is reported through the message loop, so it may arrive after the step is already 0.
    test::RunMessageLoopUntil([&] { return !finished.empty(); });

    EXPECT_EQ(steps, (std::vector<int> { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13 }));
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    EXPECT_NE(std::find(states.begin(), states.end(), FirmwareUpdater::Updating), states.end());
    // These fractions are exact in binary, so they can be looked up with plain equality.
    for (const double passed : { 0.125, 0.25, 0.5, 0.75 })
        EXPECT_NE(std::find(progress.begin(), progress.end(), passed), progress.end()) << passed;
    // Progress may not fall before the first -1.0. If there is no -1.0, find returns the end and
    // the whole list is checked.
    EXPECT_TRUE(std::is_sorted(progress.begin(), std::find(progress.begin(), progress.end(), -1.0)));
    EXPECT_EQ(progress.back(), 1.0);

    // Images: the RAM programs, Lunda in the Pemsa flash, the receiver's nordic image, one full OTA block.
    EXPECT_EQ(device->RamPrograms().size(), 2u);
    EXPECT_EQ(device->RamPrograms()[0].size(), 76u);
    EXPECT_EQ(device->RamPrograms()[1].size(), 9872u);
    EXPECT_TRUE(Contains(device->Flash(false, 0, 64), "LundaRx"));
    EXPECT_TRUE(Contains(device->Flash(true, 0, 64), "wexo2.5_nordic_rx"));
    // The built-in image has 2,048 bytes: one full block of 1,536 goes out, the remaining 512 do
    // not.
    EXPECT_EQ(device->OtaBlocks(), 1u);
    EXPECT_TRUE(Contains(device->OtaImage(), "wexo2_rx_2.50"));

    // After "Z" the receiver came back as product 46, and the engine followed it without announcing it.
    EXPECT_EQ(device->ProductId(), 46);
    // The key was read at step 9. It has the old serial but the new product, while the public
    // target kept its value until the end.
    EXPECT_EQ(targetAtConfirm, MakeDeviceKey(kMakerVendorId, 46, "RX1"));
    EXPECT_EQ(Letters(*device, '7'), 1);
    EXPECT_EQ(Letters(*device, 'Y'), 1);
    EXPECT_EQ(announcedTargets, (std::vector<int> { -1 }));
    EXPECT_EQ(engine->Target.Get(), -1);
}

TEST_F(WirelessEngine, AMatchingNordicImageIsNeitherErasedNorWritten)
{
    // With the flash already holding the decoded image, the engine's comparison succeeds and it
    // has no reason to erase.
    for (const auto& range : BuiltInRanges(30, "wexo2.5_nordic_rx"))
        device->PresetFlash(true, range.start, range.bytes);
    Run();
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    EXPECT_EQ(device->Erases(), 0);
    for (const auto& command : Sent(*device, 3))
        EXPECT_NE(command[0], 'N');
    // Skipping the write leaves no progress values between 0.5 and 0.75. The assertion keeps the
    // next line from reading past the list.
    const auto half = std::find(progress.begin(), progress.end(), 0.5);
    ASSERT_NE(half, progress.end());
    EXPECT_EQ(*std::next(half), 0.75);
}

TEST_F(WirelessEngine, TheOtaImageResumesWhereTheDeviceAsks)
{
    // The built-in OTA image has 2,048 bytes: only full blocks go out, from the offset the device names.
    struct Case { std::uint32_t offset; std::size_t blocks; State end; int attempts; };
    // 512 is the last offset from which a full block fits: 512 + 1,536 = 2,048. From 513 only
    // 1,535 bytes remain.
    const Case cases[] = {
        { 0, 1, FirmwareUpdater::Done, 1 },
        { 512, 1, FirmwareUpdater::Done, 1 },
        { 513, 0, FirmwareUpdater::Done, 1 },   // within the last 1,535 bytes: nothing to send
        { 2048, 0, FirmwareUpdater::Done, 1 },
        { 2049, 0, FirmwareUpdater::Failed, 6 }, // beyond the image: the step fails, six times
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // The fixture's list collects the results of all engines, so the previous case's result
        // has to go first.
        finished.clear();
        auto fresh = PlugDevice(31, "RX-" + std::to_string(c.offset), 0x0210);
        fresh->SetResumeOffset(c.offset);
        auto own = MakeEngine<Wexo2FirmwareUpdater>();
        Begin(*own, *fresh);
        RunToEnd(*own, *fresh, 300);
        EXPECT_EQ(finished, (std::vector<State> { c.end }));
        EXPECT_EQ(fresh->OtaBlocks(), c.blocks);
        EXPECT_EQ(Letters(*fresh, 'O'), c.attempts);
        EXPECT_EQ(Letters(*fresh, 'Z'), c.end == FirmwareUpdater::Done ? 1 : 0);
        rig.Unplug(fresh);
    }
}

TEST_F(WirelessEngine, TheSixthFailureInARowEndsTheUpdate)
{
    device->SetRefusing('O');
    Run();
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
    EXPECT_EQ(Letters(*device, 'O'), 6);
    EXPECT_EQ(Letters(*device, 'R'), 6); // after each of the first five, and at the end
    EXPECT_EQ(engine->Target.Get(), -1);
}

TEST_F(WirelessEngine, AnImageThatNeverVerifiesFailsOnTheThirdPass)
{
    device->SetFlashCorrupts(true);
    Run();
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
    int pemsaWrites = 0;
    for (const auto& command : Sent(*device, 3))
        pemsaWrites += command[0] == 'P' ? 1 : 0;
    // One 'P' command goes out per pass. This limit of three is separate from the six failures in
    // a row that end a refused step.
    EXPECT_EQ(pemsaWrites, 3);
    EXPECT_EQ(Letters(*device, 'Z'), 0);
}

TEST_F(WirelessEngine, AHexImageWithErrorsIsNeverFlashedOneWithWarningsIs)
{
    const std::vector<std::uint8_t> nordic(40, 0x5A);
    const std::string good = test::HexText(0x1000, nordic);
    // Line 1 sets the upper address, line 2 is the first data record.
    const auto secondLineEnd = good.find('\n', good.find('\n') + 1);
    std::string damaged = good;
    // The character before the line break is the checksum's last digit. Swapping it for a
    // different hex digit keeps the record well formed but makes its sum wrong.
    damaged[secondLineEnd - 1] = damaged[secondLineEnd - 1] == '0' ? '1' : '0'; // its checksum
    const std::string repeated = good.substr(0, secondLineEnd + 1) + good.substr(good.find('\n') + 1); // warnings only

    struct Case { const char* name; std::string hex; State end; };
    const Case cases[] = {
        { "checksum error", damaged, FirmwareUpdater::Failed },
        { "repeated record", repeated, FirmwareUpdater::Done },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        finished.clear();
        auto fresh = PlugDevice(31, std::string("RX-") + c.name, 0x0210);
        // The archive has no Pemsa image, so only the nordic one decides the result. The OTA entry
        // is two full blocks long: 2 * 1,536 = 3,072.
        auto own = MakeEngine<test::ArchiveUpdater>(
            test::MakeArchive({ { "wexo2.5_nordic_rx.hex", c.hex }, { "rx_ota.bin", std::string(3072, 'o') } }), false);
        Begin(*own, *fresh);
        RunToEnd(*own, *fresh, 300);
        EXPECT_EQ(finished, (std::vector<State> { c.end }));
        const bool flashed = fresh->Flash(true, 0x1000, 40) == nordic;
        EXPECT_EQ(flashed, c.end == FirmwareUpdater::Done);
        if (c.end == FirmwareUpdater::Failed)
        {
            // The image is rejected before the flash is touched: no chunk was sent and nothing was
            // erased, so the old content is still there.
            EXPECT_TRUE(Sent(*fresh, 5).empty());
            EXPECT_EQ(fresh->Erases(), 0);
        }
        rig.Unplug(fresh);
    }
}

TEST_F(WirelessEngine, NothingRunsWhilePausedAndUnsupportedDevicesFailAtOnce)
{
    Begin(*engine, *device);
    engine->Paused.Set(true);
    // A paused engine returns from its slice without leaving step 2 or sending a report, and later
    // goes on from that same step.
    for (int i = 0; i < 3; ++i)
        engine->useTimeSlice();
    EXPECT_EQ(engine->Step(), 2);
    EXPECT_TRUE(device->wire.Reports().empty());
    engine->Paused.Set(false);
    RunToEnd(*engine, *device, 300);
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));

    finished.clear();
    states.clear();
    auto other = PlugDevice(68, "MX1", 0x0100);
    auto wrongModel = MakeEngine<Wexo2FirmwareUpdater>();
    Begin(*wrongModel, *other);
    // The failed state is there right after Begin, before a slice has run; the Finished signal is
    // only checked after RunToEnd.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), FirmwareUpdater::Failed);
    RunToEnd(*wrongModel, *other, 10);
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
    EXPECT_EQ(Letters(*other, 'O'), 0);
}

} // namespace
} // namespace plexo
