/*
 * Checks how a request to a wireless device is sent and how its reply is awaited: matching by
 * command byte, time limits, refusals, late replies and the mark on a target that stays silent.
 * Input reports land in a ring for the open target, and a wait takes them from there until one
 * matches or time runs out. Substitute clocks make the limits pass without real waiting, and their
 * count of reads shows whether, and for how long, a wait went on.
 */
#include "WirelessTestSupport.h"

#include "devices/models/DeviceExchange.h"
#include "devices/models/WirelessModels.h"

#include <optional>
#include <thread>

using plexo::sim::Bytes;
using plexo::test::ScriptedClock;
using plexo::test::SteppingClock;

namespace {

class ExchangeTest : public plexo::test::WirelessTest
{
protected:
    void SetUp() override
    {
        device = Plug(99, "TX1");
        target = TargetOf(*device);
        // Keeps the target open for the whole test, so that reports can gather in its ring before
        // a wait begins.
        open = std::make_unique<HidTargetRef>(rig.Devices(), target);
    }

    /** Puts input reports in the target's ring, as if they had arrived earlier. */
    void Queue(std::initializer_list<Bytes> reports)
    {
        for (const auto& r : reports)
            device->Reply(9, r);
        // Without this a wait could look before the reports are in. A failed ASSERT leaves only
        // this helper, and the test goes on.
        ASSERT_TRUE(rig.WaitForInput());
    }

    // The length is fixed at 36, so the buffer passed in must hold that many bytes. In a reply,
    // byte 0 is the command, byte 1 the acknowledge and byte 2 the first value.
    bool Wait(std::uint8_t command, std::uint8_t* buffer, std::uint32_t timeoutMs, const plexo::Clock& clock)
    {
        return ::WaitForReply(command, buffer, 36, target, &rig.Devices(), timeoutMs, clock);
    }

    std::shared_ptr<plexo::sim::SimulatedWirelessDevice> device;
    int target = -1;
    std::unique_ptr<HidTargetRef> open;
};

// Suites named after what they test; the fixture is the same.
using WaitForReply = ExchangeTest;
using Exchange = ExchangeTest;

TEST_F(WaitForReply, TimeoutZeroReadsNothing)
{
    Queue({{5, 'A', 7}});
    std::uint8_t buffer[36] {};
    SteppingClock clock;
    EXPECT_FALSE(Wait(5, buffer, 0, clock));
    // The report is still there for the next wait.
    EXPECT_TRUE(Wait(5, buffer, 1000, clock));
    EXPECT_EQ(buffer[2], 7);
}

TEST_F(WaitForReply, AWaitThatRunsOutOnAnyThreadMarksTheTargetAndNobodyButItsOwnerWaitsUntilItSpeaks)
{
    auto& hid = rig.Devices();
    std::thread([&] {
        std::uint8_t b[36] {};
        SteppingClock running(100.0);
        EXPECT_FALSE(Wait(5, b, 2000, running));
    }).join();
    EXPECT_TRUE(hid.IsSilent(target)) << "a wait that ran out on another thread than the window's";

    struct Case
    {
        const char* who;
        bool otherThread;
        bool owner;
        bool waits;
    };
    // The target is marked silent by now. The window and an ordinary thread give up before reading
    // the clock even once, while the thread that owns the device still waits out its limit.
    for (const auto& c : { Case { "the window", false, false, false }, Case { "another thread", true, false, false },
                           Case { "the job that owns the device", true, true, true } })
    {
        SteppingClock clock;
        const auto wait = [&] {
            // Made inside the lambda, so ownership is taken on the thread that waits and ends with
            // that wait.
            std::optional<plexo::ExchangeOwnerScope> own;
            if (c.owner)
                own.emplace(target);
            std::uint8_t b[36] {};
            EXPECT_FALSE(Wait(5, b, 2000, clock)) << c.who;
        };
        if (c.otherThread)
            std::thread(wait).join();
        else
            wait();
        EXPECT_EQ(clock.Reads() > 0, c.waits) << c.who;
    }

    // Closed and opened again, it has still said nothing; once it says anything it is waited for again.
    open.reset();
    open = std::make_unique<HidTargetRef>(rig.Devices(), target);
    EXPECT_TRUE(hid.IsSilent(target));
    Queue({{5, 'A', 9}});
    EXPECT_FALSE(hid.IsSilent(target));
    std::uint8_t buffer[36] {};
    SteppingClock clock;
    EXPECT_TRUE(Wait(5, buffer, 2000, clock));
    EXPECT_EQ(buffer[2], 9);

    // A device that leaves takes its mark along.
    hid.MarkSilentNow(target);
    open.reset();
    rig.Unplug(device);
    rig.Plug(device);
    open = std::make_unique<HidTargetRef>(rig.Devices(), target);
    EXPECT_FALSE(hid.IsSilent(target));
}

TEST_F(WaitForReply, TakesQueuedReplyWithoutSleeping)
{
    Queue({{5, 'A', 9}});
    std::uint8_t buffer[36] {};
    SteppingClock clock;
    EXPECT_TRUE(Wait(5, buffer, 2000, clock));
    EXPECT_EQ(clock.Reads(), 2); // entry and the first pass: no second pass, so no sleep
}

// Waiting for 5 takes the reports for 7 and 8 out of the ring and drops them, so a later wait for
// 7 finds nothing.
TEST_F(WaitForReply, SkipsForeignReports)
{
    Queue({{7, 'A', 1}, {8, 'A', 2}, {5, 'A', 3}});
    std::uint8_t buffer[36] {};
    SteppingClock clock(1.0);
    EXPECT_TRUE(Wait(5, buffer, 2000, clock));
    EXPECT_EQ(buffer[2], 3);
    EXPECT_FALSE(Wait(7, buffer, 5, clock)) << "foreign reports are consumed";
}

TEST_F(WaitForReply, EndsAtOnceWhenTheDeviceIsUnplugged)
{
    rig.Unplug(device);
    std::uint8_t buffer[36] {};
    // At 1 ms per read, running to the limit would take about 2000 reads; three at most shows that
    // the unplugging ended the wait.
    SteppingClock clock(1.0);
    EXPECT_FALSE(Wait(5, buffer, 2000, clock));
    EXPECT_LE(clock.Reads(), 3);
}

TEST_F(WaitForReply, KeepsWaitingAfterABackwardClockStep)
{
    Queue({{5, 'A', 4}});
    std::uint8_t buffer[36] {};
    // The wait starts at 100000 and the next read gives 11, so the elapsed time is negative. That
    // must not count as past the limit.
    ScriptedClock clock([](int read) { return read == 0 ? 100000.0 : 10.0 + read; });
    EXPECT_TRUE(Wait(5, buffer, 2000, clock));
    EXPECT_EQ(buffer[2], 4);
}

TEST_F(WaitForReply, AWaiterThatNoticesItsLimitLateStillTakesTheReplyThatCameInTime)
{
    // The reply sits in the ring behind a foreign report; the waiter first looks when its limit has passed
    // (a loaded machine kept it from running).
    Queue({{7, 'A', 1}, {5, 'A', 6}});
    std::uint8_t buffer[36] {};
    ScriptedClock clock([](int read) { return read == 0 ? 0.0 : 5000.0; });
    EXPECT_TRUE(Wait(5, buffer, 2000, clock));
    EXPECT_EQ(buffer[2], 6);
    EXPECT_FALSE(rig.Devices().IsSilent(target)) << "a device that answered is not silent";
}

TEST_F(WaitForReply, TimesOutOnASilentDevice)
{
    std::uint8_t buffer[36] {};
    // Each read moves this clock on by 100 ms, so a limit of 2000 ms takes at least 20 reads.
    SteppingClock clock(100.0);
    EXPECT_FALSE(Wait(5, buffer, 2000, clock));
    EXPECT_GE(clock.Reads(), 20);
}

TEST_F(Exchange, FailedWriteDoesNotWait)
{
    device->Script().On(9, {5}).Refuse();
    const std::uint8_t request[36] {5, 1, 0};
    std::uint8_t reply[36] {};
    SteppingClock clock;
    EXPECT_FALSE(plexo::ExchangeReport(rig.Devices(), target, 9, request, 36, reply, 36, 2000, clock));
    EXPECT_EQ(clock.Reads(), 1) << "the time of the send, read before it; no wait after it failed";
}

TEST_F(Exchange, FailsOnAReplyWithoutAcknowledge)
{
    // The device still answers, but with 'N' in byte 1. The call fails and yet fills in the reply.
    device->SetAcknowledge('N');
    std::uint8_t reply[16] {};
    EXPECT_FALSE(SendWirelessCommand('B', target, 2000, rig.Devices(), reply));
    EXPECT_EQ(reply[0], 'B') << "the refusal is still there to read";
    device->SetAcknowledge('A');
    EXPECT_TRUE(SendWirelessCommand('B', target, 2000, rig.Devices(), reply));
}

TEST_F(Exchange, UnansweredLettersSucceedOnTheWrite)
{
    // R, Y and Z are done once written, so even a silent device gives success and the clock is not
    // read. B needs a reply and fails.
    device->SetSilent(true);
    std::uint8_t reply[16] {};
    SteppingClock clock(100.0);
    for (const std::uint8_t letter : {'R', 'Y', 'Z'})
        EXPECT_TRUE(SendWirelessCommandWithArg(letter, 1, target, 2000, rig.Devices(), reply, clock)) << letter;
    EXPECT_EQ(clock.Reads(), 0);
    EXPECT_FALSE(SendWirelessCommand('B', target, 2000, rig.Devices(), reply, clock));
    const auto sent = device->Requests(1);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1], (Bytes {'Y', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Exchange, DoesNotTakeALateReplyAsTheNextAnswer)
{
    // The first request goes unanswered and times out. Its answer, 0xEE, then arrives with the
    // same command byte as the next request, so matching by command alone would return it instead
    // of 0x22.
    device->Script().On(9, {5}).Silent().Times(1);
    const std::uint8_t request[36] {5, 1, 0};
    std::uint8_t reply[36] {};
    SteppingClock clock(100.0);
    EXPECT_FALSE(plexo::ExchangeReport(rig.Devices(), target, 9, request, 36, reply, 36, 250, clock));

    device->Reply(9, {5, 'A', 0xEE}); // the late answer
    ASSERT_TRUE(rig.WaitForInput());
    device->SetValue(5, {0x22});
    ASSERT_TRUE(plexo::ExchangeReport(rig.Devices(), target, 9, request, 36, reply, 36, 2000));
    EXPECT_EQ(reply[2], 0x22);
}

TEST_F(Exchange, OpensAndClosesBalance)
{
    // Gives up the fixture's own hold, so the count changes only through the calls below. The
    // model is unbound once by target -1 and once by being destroyed while bound, and both must
    // bring the count back.
    open.reset();
    const int before = device->OpenCount();
    {
        bool low = false;
        EXPECT_TRUE(QueryBatteryLow(low, rig.Devices(), target));
        EXPECT_TRUE(SendMassStorageRequest(target, &rig.Devices(), false));
        Quizo quizo(rig.Devices());
        Bind(quizo, *device);
        EXPECT_GT(device->OpenCount(), before);
        quizo.target.Set(-1);
        EXPECT_EQ(device->OpenCount(), before);
        Bind(quizo, *device);
    }
    Drain();
    EXPECT_EQ(device->OpenCount(), before);
}

} // namespace
