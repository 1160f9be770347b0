// Wireless receivers that answer the firmware question late, or not at all, beside the device session and the
// firmware watcher as the application builds them (arrivals off the window's thread, the shipped device
// models), on the fake HID bus and the system's clock: what one stay left unanswered is asked again at the
// next, an answer that comes late is used, and one silent receiver holds no other's answer back.

#include "updates/engines/FirmwareWatcher.h"

#include "devices/hid/KnownProducts.h"
#include "devices/session/Session.h"
#include "devices/session/SessionServices.h"
#include "devices/session/UpdateCheck.h"
#include "platform/audio/FakeAudioHal.h"
#include "sim/SimulatedWirelessDevice.h"

#include "EngineTestSupport.h"

#include <chrono>
#include <cstdio>

namespace plexo {
namespace {

constexpr std::uint8_t kImageBroken = 54; // byte 2 of the acknowledged answer non-zero: must be updated

class MissedAnswers : public test::EngineTest
{
protected:
    MissedAnswers()
    {
        Session::Services services;
        services.firmwareOffers = &offers; // nothing offered: only the device can say it needs an update
        services.arrivalsOffMessageThread = true;
        session = std::make_unique<Session>(rig.Devices(), hal, sessionUpdater, asleep, services);
        watcher = std::make_unique<FirmwareWatcher>(rig.Devices(), *session, updater, offers, Clock::System());
        prompts = watcher->UpdateRequired.connect([this] { ++prompted; });
        sessionRequired = session->UpdateRequired.connect([this](BaseSessionInfo::UID uid) { required.push_back(uid.commsUID); });
    }
    ~MissedAnswers() override
    {
        watcher.reset();
        session.reset();
    }

    /** A receiver that leaves every firmware question unanswered, save the "image broken" one as `broken`
        sets up. */
    std::shared_ptr<sim::SimulatedWirelessReceiver> Receiver(const std::string& serial)
    {
        auto rx = std::make_shared<sim::SimulatedWirelessReceiver>(42, serial);
        for (const std::uint8_t question : { 56, 119, 118 })
            rx->Script().On(1, { question }).Silent();
        return rx;
    }

    /** How many "image broken" questions reached the device. */
    static int Asked(const sim::SimulatedHidDevice& device)
    {
        int count = 0;
        for (const auto& payload : device.OutputPayloads())
            count += !payload.empty() && payload[0] == kImageBroken ? 1 : 0;
        return count;
    }

    bool InUse(int target) const { return session->FindRecordIndex(target) >= 0; }

    std::list<FirmwareOffer> offers;
    test::IdleUpdater updater { *data };
    SessionUpdaterFor<test::IdleUpdater, FirmwareDataOTA> sessionUpdater { updater, *data };
    Property<bool> asleep { false };
    FakeAudioHal hal;
    std::unique_ptr<Session> session;
    std::unique_ptr<FirmwareWatcher> watcher;
    int prompted = 0;
    std::vector<int> required;
    sigslot::scoped_connection prompts, sessionRequired;
};

using OneMissedAnswerIsAskedAgain = MissedAnswers;

TEST_F(OneMissedAnswerIsAskedAgain, ALateAnswerIsUsed)
{
    // The receiver's answer comes half a second after the question's 2 s: the arrival takes it in meanwhile,
    // as the window never waits for it, and the answer, when it comes, asks for an update.
    auto rx = Receiver("LATE");
    rx->Script().On(1, { kImageBroken }).Reply(1, { kImageBroken, 'A', 1 }).After(2500.0);
    rig.Plug(rx);
    const int target = rig.TargetOf(*rx);
    EXPECT_TRUE(session->IsArrivalPending(target)) << "the plug's scan returned before the device answered";
    EXPECT_EQ(prompted, 0);

    ASSERT_TRUE(test::RunMessageLoopUntil([&] { return prompted > 0; })) << "the late answer brought the prompt";
    ASSERT_TRUE(test::RunMessageLoopUntil([&] { return !InUse(target); })) << "and took the receiver out of use";
    EXPECT_EQ(required, std::vector<int> { target });
}

TEST_F(OneMissedAnswerIsAskedAgain, AReplugAsksAgainAndItsAnswerCounts)
{
    // The first stay's question goes unanswered: the receiver is taken in as needing nothing. After a
    // replug it is asked again, answers at once, and the prompt comes.
    auto rx = Receiver("MISS");
    rx->Script().On(1, { kImageBroken }).Silent();
    rig.Plug(rx);
    const int target = rig.TargetOf(*rx);
    ASSERT_TRUE(test::RunMessageLoopUntil([&] { return !session->IsArrivalPending(target) && InUse(target); }));
    watcher->Flush();
    EXPECT_EQ(prompted, 0);
    EXPECT_TRUE(rig.Devices().IgnoresOptionalQuestions(target));
    EXPECT_GE(Asked(*rx), 1); // the session's arrival and the watcher may each have sent it

    rig.Unplug(rx);
    EXPECT_FALSE(rig.Devices().IgnoresOptionalQuestions(target)) << "the memory ends as the device leaves";
    rx->Script().Clear();
    rx->Script().On(1, { kImageBroken }).Reply(1, { kImageBroken, 'A', 1 });
    rx->ClearOutputReports();
    rig.Plug(rx);
    ASSERT_TRUE(test::RunMessageLoopUntil([&] { return prompted > 0 && !session->IsArrivalPending(target); }));
    EXPECT_GE(Asked(*rx), 1) << "asked again at its arrival";
    EXPECT_FALSE(InUse(target));
    EXPECT_EQ(required, std::vector<int> { target });
}

using SilentDevicesHoldNoOtherBack = MissedAnswers;

TEST_F(SilentDevicesHoldNoOtherBack, APromptComesWithinThreeSeconds)
{
    // Twenty receivers that never answer, and one whose image is broken, plugged at once: its prompt comes
    // as soon as it answered, not after the others' time-outs one by one.
    std::vector<std::shared_ptr<sim::SimulatedWirelessReceiver>> silent;
    for (int i = 0; i < 20; ++i)
    {
        silent.push_back(Receiver("SILENT" + std::to_string(i)));
        silent.back()->Script().On(1, { kImageBroken }).Silent();
        rig.Plug(silent.back(), false);
    }
    auto broken = Receiver("BROKEN");
    broken->Script().On(1, { kImageBroken }).Reply(1, { kImageBroken, 'A', 1 });
    rig.Plug(broken, false);

    const auto start = std::chrono::steady_clock::now();
    rig.Scan();
    ASSERT_TRUE(test::RunMessageLoopUntil([&] { return prompted > 0; }));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::testing::Test::RecordProperty("prompt_ms", std::to_string(ms));
    std::printf("[ measured ] prompt among 20 silent receivers: %.1f ms\n", ms);
    EXPECT_LT(ms, 3000.0);
    const int target = rig.TargetOf(*broken);
    ASSERT_TRUE(test::RunMessageLoopUntil([&] { return !session->IsArrivalPending(target); }));
    EXPECT_EQ(required, std::vector<int> { target }) << "the session told of it as well, without a record";
    EXPECT_FALSE(InUse(target));
}

} // namespace
} // namespace plexo
