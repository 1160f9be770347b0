#include "HangBound.h"
#include "SessionTestSupport.h"

#include "devices/models/WirelessDevice.h"
#include "devices/session/UpdateCheck.h"
#include "sim/DeliveringClock.h"

#include <algorithm>
#include <thread>

using namespace plexo::test;
using plexo::sim::Bytes;

namespace {

class UpdateCheck : public SessionTest
{
protected:
    bool Check(int target) { return plexo::IsFirmwareUpdateRequired(target, rig.Devices(), offers, stepping); }

    /** The commands and arguments that reached the device, as [cmd, arg] of each 16-byte report-1 frame. */
    static std::vector<std::pair<int, int>> Frames(const plexo::sim::SimulatedHidDevice& device)
    {
        std::vector<std::pair<int, int>> frames;
        for (const auto& report : device.OutputReports())
            EXPECT_EQ(report.reportId, 1);
        for (const auto& payload : device.OutputPayloads())
        {
            EXPECT_EQ(payload.size(), 16u);
            if (payload.size() < 2)
                continue;
            EXPECT_TRUE(std::all_of(payload.begin() + 2, payload.end(), [](auto b) { return b == 0; }));
            frames.push_back({ payload[0], payload[1] });
        }
        return frames;
    }

    /** Moves on 10 ms per read, once the bus has delivered the answers that are due. */
    DeliveringClock stepping { rig, 10.0 };
    const double startMs = stepping.Peek();

    double Elapsed() const { return stepping.Peek() - startMs; }
};

struct ScriptCase
{
    const char* what;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> replies; // command, byte 2 of its acknowledged reply
    bool expected;
    std::vector<std::pair<int, int>> frames;
};

} // namespace

TEST_F(UpdateCheck, WirelessDevicesAreAskedInOrder)
{
    const ScriptCase cases[] = {
        { "update pending", { { 56, 0 } }, true, { { 56, 0 } } },
        { "image broken", { { 56, 1 }, { 54, 1 } }, true, { { 56, 0 }, { 54, 0 } } },
        { "updater idle", { { 56, 1 }, { 54, 0 }, { 119, 0 } }, false, { { 56, 0 }, { 54, 0 }, { 119, 0 } } },
        { "updater left on", { { 56, 1 }, { 54, 0 }, { 119, 1 }, { 118, 0 } }, false,
          { { 56, 0 }, { 54, 0 }, { 119, 0 }, { 118, 0 } } },
        { "updater state unanswered", { { 56, 1 }, { 54, 0 }, { 118, 0 } }, false,
          { { 56, 0 }, { 54, 0 }, { 119, 0 }, { 118, 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto quizo = std::make_shared<plexo::sim::SimulatedHidDevice>(plexo::sim::MakeSimulatedProperties(99, "Q"));
        for (const auto& [command, value] : c.replies)
            quizo->Script().On(1, { command }).Reply(1, { command, 'A', value });
        rig.Plug(quizo);
        EXPECT_EQ(Check(rig.TargetOf(*quizo)), c.expected);
        EXPECT_EQ(Frames(*quizo), c.frames);
        rig.Unplug(quizo);
    }
}

TEST_F(UpdateCheck, OtherWirelessProductsSkipTheUpdatePendingQuestion)
{
    auto rx = Plug(42, "R");
    rx->Script().On(1, { 54 }).Reply(1, { 54, 'A', 1 });
    EXPECT_TRUE(Check(rig.TargetOf(*rx)));
    EXPECT_EQ(Frames(*rx), (std::vector<std::pair<int, int>> { { 54, 0 } }));
}

TEST_F(UpdateCheck, DecidedWithoutAnExchange)
{
    struct Case
    {
        std::uint16_t product;
        std::uint16_t version;
        std::optional<FirmwareVersion> offer;
        bool expected;
    };
    const Case cases[] = {
        { 30, 0x0300, std::nullopt, true },  { 31, 0x0300, std::nullopt, true },
        { 22, 0x0100, std::nullopt, true },  // update-mode id of product 21
        { 74, 0x0100, FirmwareVersion { 1, 0, 1 }, true }, { 74, 0x0101, FirmwareVersion { 1, 0, 1 }, false },
        { 21, 0x0100, std::nullopt, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.product);
        offers.clear();
        if (c.offer)
            Offer(c.product, *c.offer);
        auto device = Plug(c.product, "X", c.version);
        EXPECT_EQ(Check(rig.TargetOf(*device)), c.expected);
        EXPECT_TRUE(device->OutputReports().empty());
        rig.Unplug(device);
    }
    EXPECT_FALSE(Check(12345)) << "absent target";
}

TEST_F(UpdateCheck, ASilentDeviceCountsAsUpToDateAfterOneTimeOut)
{
    auto quizo = Plug(99, "S");
    EXPECT_FALSE(Check(rig.TargetOf(*quizo)));

    EXPECT_EQ(Frames(*quizo), (std::vector<std::pair<int, int>> { { 56, 0 }, { 54, 0 }, { 119, 0 }, { 118, 0 } }));
    // The limit is clock time, not real time: the clock moves only when read. The first wait runs out after
    // 2,000 ms of it; the later questions still go out but nobody waits for them.
    EXPECT_GE(Elapsed(), 2000.0);
    EXPECT_LT(Elapsed(), 2200.0);
    // A device may leave these questions unanswered: that alone does not mark it silent.
    EXPECT_FALSE(rig.Devices().IsSilent(rig.TargetOf(*quizo)));
}

TEST_F(UpdateCheck, ADeviceThatLeftTheQuestionsUnansweredIsAskedAgainWhenItComesBack)
{
    auto quizo = Plug(99, "S");
    const int target = rig.TargetOf(*quizo);
    EXPECT_FALSE(Check(target));
    EXPECT_TRUE(rig.Devices().IgnoresOptionalQuestions(target));

    // Known for its stay: later checks ask nothing and take no time.
    quizo->ClearOutputReports();
    const double before = Elapsed();
    EXPECT_FALSE(Check(target));
    EXPECT_TRUE(quizo->OutputReports().empty());
    EXPECT_EQ(Elapsed(), before);

    // Unplugged and plugged again, it is asked again, and its answer counts this time.
    rig.Unplug(quizo);
    EXPECT_FALSE(rig.Devices().IgnoresOptionalQuestions(target));
    quizo->Script().On(1, { 56 }).Reply(1, { 56, 'A', 0 });
    rig.Plug(quizo);
    EXPECT_TRUE(Check(target));
    EXPECT_EQ(Frames(*quizo), (std::vector<std::pair<int, int>> { { 56, 0 } }));
}

TEST_F(UpdateCheck, AnAnswerThatCameLateCountsForTheRestOfTheStay)
{
    // The receiver's "image broken" answer comes after the question's 2 s: the check that asked counts it as
    // no update; the answer, kept as it arrived, decides every later check of the stay.
    auto rx = Plug(42, "LATE");
    const int target = rig.TargetOf(*rx);
    HidDeviceHandle open(rig.Devices(), target); // as the asks off the window's thread keep it open
    EXPECT_FALSE(Check(target));
    EXPECT_EQ(plexo::LateUpdateNeed(target, rig.Devices()), std::nullopt) << "still out";
    rx->Reply(1, { 54, 'A', 1 });
    rig.Bus().WaitUntilDelivered(10000);
    EXPECT_EQ(plexo::LateUpdateNeed(target, rig.Devices()), std::optional<bool>(true));
    EXPECT_TRUE(Check(target));
    EXPECT_EQ(Frames(*rx).size(), 3u) << "asked once: 54, 119, 118";
}

TEST_F(UpdateCheck, AnAskWaitingBehindOneThatMissesItsAnswerSendsNothing)
{
    // Two asks of one stay, as the session's and the firmware watcher's meet: the second waits for the device
    // while the first's question runs out. It sends nothing then; the answer that comes late to the first
    // question decides both. A question of its own would have drained that answer from the device's reports
    // and started the watch again over it.
    auto rx = Plug(42, "TWO");
    rx->Script().On(1, { 54 }).Reply(1, { 54, 'A', 1 }).After(2500.0);
    const int target = rig.TargetOf(*rx);
    const double asked = clock.NowMs();
    HidDeviceHandle open(rig.Devices(), target);
    plexo::UpdateNeedReply first, second;
    std::thread a([&] { first = plexo::AskDeviceForUpdateNeedReply(target, rig.Devices(), clock); });
    ASSERT_TRUE(PollUntil([&] { return Frames(*rx).size() == 1; })) << "the first question is out";
    std::thread b([&] { second = plexo::AskDeviceForUpdateNeedReply(target, rig.Devices(), clock); });
    const bool waiting = PollUntil([&] { return rig.Devices().exchangeLock.Waiting(target) > 0; });
    clock.SetNow(asked + plexo::kUpdateCheckExchangeTimeoutMs + 1.0);
    a.join();
    b.join();
    ASSERT_TRUE(waiting) << "the second ask waited for the device";
    EXPECT_TRUE(first.missed && !first.required);
    EXPECT_TRUE(second.missed && !second.required) << "the first's miss counts for it";
    const auto frames = Frames(*rx);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), std::pair<int, int> { 54, 0 }), 1) << "asked once";

    clock.SetNow(asked + 2500.0);
    rig.Bus().WaitUntilDelivered(10000);
    EXPECT_EQ(plexo::LateUpdateNeed(target, rig.Devices()), std::optional<bool>(true)) << "the late answer was kept";
}

TEST_F(UpdateCheck, ALateAnswerOutlivesTheOpenItCameToUntilTheDeviceLeaves)
{
    // The open that watched for the answer closes once it came (a watch's time ran out, a pause dropped the
    // arrival that held it): the answer is still the device's for its stay, and gone with it.
    auto rx = Plug(42, "KEPT");
    const int target = rig.TargetOf(*rx);
    {
        HidDeviceHandle open(rig.Devices(), target);
        EXPECT_FALSE(Check(target));
        rx->Reply(1, { 54, 'A', 1 });
        rig.Bus().WaitUntilDelivered(10000);
    }
    EXPECT_EQ(rig.Devices().TrafficOf(target), std::nullopt) << "closed";
    EXPECT_EQ(plexo::LateUpdateNeed(target, rig.Devices()), std::optional<bool>(true));
    EXPECT_TRUE(Check(target));
    EXPECT_EQ(Frames(*rx).size(), 3u) << "asked once: 54, 119, 118";

    rig.Unplug(rx);
    rig.Plug(rx);
    EXPECT_EQ(plexo::LateUpdateNeed(target, rig.Devices()), std::nullopt) << "forgotten as the device left";
    EXPECT_FALSE(Check(target)) << "asked again, and left unanswered";
}

TEST_F(UpdateCheck, UnansweredQuestionsLeaveALiveDevicesNextReadWaitedFor)
{
    // A transmitter that ignores the update questions but answers its settings, as the firmware window meets
    // it: the battery query right after the check gets its answer.
    auto tx = Plug(41, "T");
    tx->Script().On(9, { 0, 1 }).Reply(9, { 0, 'A', 3 });
    const int target = rig.TargetOf(*tx);
    EXPECT_FALSE(Check(target));
    EXPECT_EQ(Frames(*tx), (std::vector<std::pair<int, int>> { { 54, 0 }, { 119, 0 }, { 118, 0 } }));
    EXPECT_LT(Elapsed(), 2200.0) << "one time-out";

    bool low = false;
    EXPECT_TRUE(QueryBatteryLow(low, rig.Devices(), target, stepping));
    EXPECT_TRUE(low);
}

TEST_F(UpdateCheck, AnswersForViewsNeverWaitAndAreKeptWhileTheDeviceStays)
{
    plexo::UpdateNeedAnswers answers(rig.Devices(), offers, stepping);
    std::vector<int> answered;
    sigslot::scoped_connection seen = answers.Answered.connect([&](int target) { answered.push_back(target); });

    auto rx = Plug(42, "R");
    rx->Script().On(1, { 54 }).Reply(1, { 54, 'A', 1 }); // its image is broken: an update is required
    auto silent = Plug(99, "S");                          // never answers: up to date after its time-outs
    auto plain = Plug(21, "P");                           // decided without asking
    const int r = rig.TargetOf(*rx), s = rig.TargetOf(*silent), p = rig.TargetOf(*plain);

    // Nothing is asked on the calling thread: what needs asking is unknown for now.
    EXPECT_EQ(answers.Find(p), std::optional<bool>(false));
    EXPECT_EQ(answers.Find(12345), std::optional<bool>(false)) << "absent target";
    EXPECT_EQ(answers.Find(r), std::nullopt);
    EXPECT_EQ(answers.Find(s), std::nullopt);
    EXPECT_EQ(answers.Find(r), std::nullopt) << "asked once";
    answers.Flush();
    EXPECT_EQ(answered, (std::vector<int> { r, s }));
    EXPECT_EQ(answers.Find(r), std::optional<bool>(true));
    EXPECT_EQ(answers.Find(s), std::optional<bool>(false));
    EXPECT_EQ(Frames(*rx), (std::vector<std::pair<int, int>> { { 54, 0 } }));

    // The answer is kept while the device stays; it is asked again after it left and came back.
    EXPECT_EQ(answers.Find(r), std::optional<bool>(true));
    answers.Flush();
    EXPECT_EQ(Frames(*rx).size(), 1u);
    rig.Unplug(rx);
    EXPECT_EQ(answers.Find(r), std::optional<bool>(false)) << "absent";
    rx->ClearOutputReports();
    rig.Plug(rx);
    EXPECT_EQ(answers.Find(r), std::nullopt);
    answers.Flush();
    EXPECT_EQ(answers.Find(r), std::optional<bool>(true));
    EXPECT_EQ(Frames(*rx), (std::vector<std::pair<int, int>> { { 54, 0 } })) << "asked again";
}
