/*
 * Runs Wexo2FactoryResetter against simulated HID devices on a test rig. The fixture records the
 * resetter's signals in plain members, and in all but the last test the test itself plays the
 * background thread: a slice calls useTimeSlice and then moves a manual clock, so a run advances
 * in repeatable steps. Once the slices are done, the message loop is pumped until the finished
 * signal has been recorded. The last test uses the system clock and real threads instead, to check
 * that resets and polls of one receiver do not mix their exchanges.
 */
#include "Fixtures.h"
#include "MessageLoop.h"
#include "devices/hid/KnownProducts.h"
#include "devices/models/Wexo2FactoryResetter.h"
#include "devices/models/WirelessModels.h"
#include "sim/HidTestRig.h"
#include "sim/SimulatedStorageTransmitter.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The listed ids decide which simulator PlugProduct builds and widen the search in ProductOfType
// beyond the transmitter products.
bool IsReceiverProduct(std::uint16_t p)
{
    return p == 31 || p == 42 || p == 46 || p == 70 || p == 88 || p == 97 || p == 106;
}

/** A known wireless product of a device type (from the product table). */
std::uint16_t ProductOfType(int type)
{
    // The scan goes upwards and returns the first match, so a type shared by several ids gives the
    // lowest one. Ids that are neither transmitter nor receiver are passed over, since PlugProduct
    // would build a transmitter for them.
    for (std::uint16_t p = 21; p <= 106; ++p)
        if ((IsWirelessTransmitterProduct(p) || IsReceiverProduct(p)) && GetSessionUID(p, 0).type == type)
            return p;
    // Zero means that no id matched.
    return 0;
}

/** Parameterised by device type for the record lists; the other tests take no parameter. */
class FactoryReset : public ::testing::TestWithParam<int>
{
protected:
    FactoryReset()
    {
        resetter.SetClock(clock);
        resetter.progress.Changed.connect([this](const double& p) { progressSeen.push_back(p); });
        resetter.finished.connect([this](Wexo2FactoryResetter::State s) {
            results.push_back(s);
            // Read while finished is being delivered, so a test can tell that the target was
            // already cleared to -1 when the result was announced.
            targetAtFinish = resetter.target.Get();
        });
    }

    /** A simulated device of the product (a transmitter answers the updater's "J"). */
    std::shared_ptr<plexo::sim::SimulatedWirelessDevice> PlugProduct(std::uint16_t product)
    {
        std::shared_ptr<plexo::sim::SimulatedWirelessDevice> device;
        if (IsReceiverProduct(product))
            device = std::make_shared<plexo::sim::SimulatedWirelessReceiver>(product, "RX1");
        else
            device = std::make_shared<plexo::sim::SimulatedStorageTransmitter>(product, "TX1");
        rig.Plug(device);
        return device;
    }

    // The clock moves after the call, so the first slice runs at the starting time and the second
    // sees one kSliceIntervalMs gone by.
    void Slice()
    {
        resetter.useTimeSlice();
        clock.Advance(Wexo2FactoryResetter::kSliceIntervalMs);
    }

    void RunToEnd(int maxSlices = 100)
    {
        // The i == 0 case forces one slice even if the state already reads Idle. After that Idle
        // ends the loop, and maxSlices bounds a run that never gets there.
        for (int i = 0; i < maxSlices && (i == 0 || resetter.GetState() != Wexo2FactoryResetter::Idle); ++i)
            Slice();
        // Waiting for results rather than for the state makes sure that the finished handler has
        // run before a test reads what it recorded.
        plexo::test::RunMessageLoopUntil([this] { return !results.empty(); });
    }

    plexo::ManualClock clock {5000.0};
    plexo::sim::HidTestRig rig;
    juce::TimeSliceThread thread {"test background"}; // never started: the test calls the slices
    // Declared after the clock, rig and thread it is given: members are destroyed in reverse
    // order, so the resetter goes while those still exist.
    Wexo2FactoryResetter resetter {rig.Devices(), thread};
    std::vector<double> progressSeen;
    std::vector<Wexo2FactoryResetter::State> results;
    // Starts at 0 and not at -1, so a check for -1 can pass only after the finished handler has
    // run.
    int targetAtFinish = 0;
};

using State = Wexo2FactoryResetter::State;

TEST_P(FactoryReset, WireLogEqualsTheFixtureOneRecordPerSlice)
{
    const int type = GetParam();
    const auto product = ProductOfType(type);
    ASSERT_NE(product, 0);
    auto device = PlugProduct(product);
    const auto expected = plexo::sim::ParseHexLines(
        plexo::test::Fixture("reset/type" + juce::String(type) + ".hex").loadFileAsString().toStdString());
    // A fixture that disagrees with the resetter's record list stops the test here, before the
    // loop would report wrong counts slice by slice.
    ASSERT_EQ(expected.size(), Wexo2FactoryResetter::RecordsFor(type).size());

    int starts = 0;
    resetter.started.connect([&](State s) {
        EXPECT_EQ(s, State::Starting);
        ++starts;
    });
    ASSERT_TRUE(resetter.Start(rig.TargetOf(*device)));
    // The message loop has not run since Start, so the signal must have been delivered within that
    // call.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(resetter.GetDeviceType(), type);

    Slice(); // finds the device
    // The slice above went into finding the device; from here pass i must leave exactly i reports,
    // so four records take five slices in all.
    for (std::size_t i = 1; i <= expected.size(); ++i)
    {
        Slice();
        EXPECT_EQ(device->OutputReports().size(), i) << "after slice " << i;
    }
    RunToEnd();

    std::vector<plexo::sim::Bytes> wire;
    for (const auto& report : device->OutputReports())
        wire.push_back(report.bytes);
    EXPECT_EQ(wire, expected);
    EXPECT_EQ(results, std::vector<State> {State::Done});
    EXPECT_EQ(targetAtFinish, -1);
    ASSERT_FALSE(progressSeen.empty());
    EXPECT_DOUBLE_EQ(progressSeen.back(), 1.0);
    EXPECT_EQ(device->OpenCount(), 0); // the target is closed again
}

// Each type needs its own fixture file, such as reset/type10.hex, and the lambda puts the same
// number in the test name.
INSTANTIATE_TEST_SUITE_P(Types, FactoryReset, ::testing::Values(1, 2, 3, 4, 10, 7, 6),
                         [](const auto& info) { return "type" + std::to_string(info.param); });

TEST_F(FactoryReset, MirvexTxReportsProgressInQuartersThenDone)
{
    auto device = PlugProduct(ProductOfType(BaseSessionInfo::MirvexTx));
    ASSERT_TRUE(resetter.Start(rig.TargetOf(*device)));
    RunToEnd();
    // Each accepted record adds an equal share: 1 / 4 = 0.25 after the first of four, 1.0 after
    // the last.
    EXPECT_EQ(progressSeen, (std::vector<double> {0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(results, std::vector<State> {State::Done});
}

TEST_F(FactoryReset, AnswerWithoutAcknowledgeStopsTheRunAndKeepsTheProgress)
{
    auto device = PlugProduct(ProductOfType(BaseSessionInfo::MirvexTx));
    ASSERT_TRUE(resetter.Start(rig.TargetOf(*device)));
    Slice();
    Slice(); // first record accepted
    // The second record is therefore sent but refused: two reports are on the wire, while progress
    // stays at the 0.25 earned by the first.
    device->SetAcknowledge('N');
    RunToEnd();
    EXPECT_EQ(results, std::vector<State> {State::Failed});
    EXPECT_DOUBLE_EQ(resetter.progress.Get(), 0.25);
    EXPECT_EQ(device->OutputReports().size(), 2u);
}

TEST_F(FactoryReset, UnplugDuringTheRunFails)
{
    auto device = PlugProduct(ProductOfType(BaseSessionInfo::Wexo2Tx));
    ASSERT_TRUE(resetter.Start(rig.TargetOf(*device)));
    Slice();
    Slice();
    rig.Unplug(device);
    RunToEnd();
    EXPECT_EQ(results, std::vector<State> {State::Failed});
    EXPECT_EQ(device->OutputReports().size(), 1u);
}

TEST_F(FactoryReset, RunLimitOfSixteenSecondsFails)
{
    // No device at the target: the job waits until the limit.
    ASSERT_TRUE(resetter.Start(12345));
    clock.Advance(15000.0);
    Slice();
    EXPECT_EQ(resetter.GetState(), State::Starting);
    // The next slice runs 15000 + kSliceIntervalMs + 490 ms after Start, still under the limit.
    // Its own closing advance then carries the clock past the limit for the third slice.
    clock.Advance(490.0); // 15,990 ms
    Slice();
    EXPECT_EQ(resetter.GetState(), State::Starting);
    Slice(); // 16,000 ms
    plexo::test::RunMessageLoopUntil([this] { return !results.empty(); });
    EXPECT_EQ(results, std::vector<State> {State::Failed});
    EXPECT_EQ(resetter.target.Get(), -1);
}

TEST_F(FactoryReset, DeviceTypesWithoutAListFail)
{
    // 5: the charge case; 0: a known product without a device type; 15: a microphone.
    const std::pair<int, std::uint16_t> cases[] = {{5, 0}, {0, 8}, {15, 0}};
    for (auto [type, product] : cases)
    {
        SCOPED_TRACE(type);
        // Zero asks for a search by type, which takes the first matching id of any kind. Product 8
        // is given outright because it lies below the scanned range.
        if (product == 0)
            for (std::uint16_t p = 21; p <= 106 && product == 0; ++p)
                if (GetSessionUID(p, 0).type == type)
                    product = p;
        ASSERT_NE(product, 0);
        // One resetter serves all the cases. A Failed left over from the previous case would end
        // the wait in RunToEnd at once.
        results.clear();
        auto device = std::make_shared<plexo::sim::SimulatedWirelessDevice>(product, "X1");
        rig.Plug(device);
        ASSERT_TRUE(resetter.Start(rig.TargetOf(*device)));
        RunToEnd();
        EXPECT_EQ(results, std::vector<State> {State::Failed});
        EXPECT_TRUE(device->OutputReports().empty());
        rig.Unplug(device);
    }
}

TEST_F(FactoryReset, TargetChangesFollowTheProductTable)
{
    auto rx = PlugProduct(ProductOfType(BaseSessionInfo::ProvaRx));
    // The type follows the target itself, without a run being started.
    resetter.target.Set(rig.TargetOf(*rx));
    EXPECT_EQ(resetter.GetDeviceType(), BaseSessionInfo::ProvaRx);
    resetter.target.Set(-1);
    EXPECT_EQ(resetter.GetDeviceType(), 0);
}

/** A receiver that counts requests arriving while an answer is still on its way: two exchanges
    interleaving on the wire. */
class WatchedReceiver : public plexo::sim::SimulatedWirelessReceiver
{
public:
    using SimulatedWirelessReceiver::SimulatedWirelessReceiver;

    // Not owned; while it is null, no overlap is counted.
    plexo::FakeHidBackend* bus = nullptr;
    // Atomic because requests arrive from the reset worker, the poller and the model's timer
    // thread.
    std::atomic<int> overlaps {0};

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override
    {
        // Checked before the base class queues its own answer, so a pending report belongs to an
        // earlier request. Afterwards, a request could be counted against its own reply.
        if (bus != nullptr && bus->PendingInputReports() != 0)
            ++overlaps;
        return SimulatedWirelessReceiver::HandleOutputReport(reportId, payload, length);
    }
};

TEST_F(FactoryReset, ResetOnTheBackgroundThreadBesideAPollingReceiverNeverInterleaves)
{
    resetter.SetClock(plexo::Clock::System());
    auto rx = std::make_shared<WatchedReceiver>(31, "RX1"); // a Wexo2Rx receiver
    rx->bus = &rig.Bus();
    // Holding each answer back opens the gap in which another thread's request could slip in.
    rx->SetReplyDelay(1.0);
    rig.Plug(rx);
    const int target = rig.TargetOf(*rx);

    Wexo2Rx model(rig.Devices(), false);
    model.target.Set(target);
    model.polling.Set(true); // its own timer thread polls every 500 ms

    ASSERT_TRUE(resetter.Start(target));

    // Keeps the poller going for as long as the slices run; the worker clears it last, so both
    // joins can end.
    std::atomic<bool> resetting {true};
    std::thread worker([&] { // the background thread's part: the slices back to back
        for (int i = 0; i < 200 && resetter.GetState() != Wexo2FactoryResetter::Idle; ++i)
            resetter.useTimeSlice();
        resetting = false;
    });
    std::thread poller([&] {
        while (resetting)
            model.Poll(false);
    });
    worker.join();
    poller.join();
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return !results.empty(); }));
    model.polling.Set(false);

    EXPECT_EQ(results, std::vector<Wexo2FactoryResetter::State> {Wexo2FactoryResetter::Done});
    EXPECT_EQ(rx->overlaps.load(), 0);
    EXPECT_DOUBLE_EQ(resetter.progress.Get(), 1.0);
    // Every reset record went out whole and in order among the polls.
    const auto expected = plexo::sim::ParseHexLines(plexo::test::Fixture("reset/type1.hex").loadFileAsString().toStdString());
    std::size_t found = 0;
    // Matches a subsequence: with poll, A, poll, B on the wire and A, B expected, found reaches 2,
    // while B before A would leave it at 1.
    for (const auto& report : rx->OutputReports())
        if (found < expected.size() && report.bytes == expected[found])
            ++found;
    EXPECT_EQ(found, expected.size());
}

} // namespace
