// Wireless receivers that answer the firmware question late, in the engine the application builds, over the fake
// HID bus, with the session's time on a clock the test moves: an answer that comes during a pause (another
// device's firmware job, run by the firmware window's queue, or a sleep told by the power source) takes its
// receiver out of use by the end of the pause, and one receiver's late answer never waits behind silent ones.

#include "ApplicationEngineFixture.h"

#include "ManualClock.h"
#include "devices/hid/DeviceKey.h"
#include "devices/hid/HidDevice.h"
#include "devices/models/Wexo2BackUp.h"
#include "devices/models/Wexo2FactoryResetter.h"
#include "devices/session/Session.h"
#include "platform/hid/FakeHidBackend.h"
#include "updates/engines/FirmwareUpdateQueue.h"
#include "updates/engines/FirmwareWatcher.h"
#include "updates/engines/GenericFirmwareUpdater.h"
#include "sim/SimulatedWirelessDevice.h"

#include <algorithm>
#include <string>

namespace plexo::test {
namespace {

constexpr std::uint8_t kImageBroken = 54; // byte 2 of the acknowledged answer non-zero: must be updated
constexpr double kQuestionWaitMs = 2000.0;

class LateAnswersApp : public ApplicationEngineFixture
{
protected:
    TaloPlexoEngine::Services EngineServices() override
    {
        TaloPlexoEngine::Services s;
        s.hidBackend = &bus;
        s.clock = &clock;
        return s;
    }

    /** A receiver that leaves every firmware question unanswered; one that must be updated answers the
        "image broken" question `lateMs` after it was asked, a silent one never does. */
    static std::shared_ptr<sim::SimulatedWirelessReceiver> Receiver(const std::string& serial, double lateMs = -1.0)
    {
        auto rx = std::make_shared<sim::SimulatedWirelessReceiver>(42, serial);
        for (const std::uint8_t question : { 56, 119, 118 })
            rx->Script().On(1, { question }).Silent();
        if (lateMs < 0.0)
            rx->Script().On(1, { kImageBroken }).Silent();
        else
            rx->Script().On(1, { kImageBroken }).Reply(1, { kImageBroken, 'A', 1 }).After(lateMs);
        return rx;
    }

    static int TargetOf(const FakeHidDevice& device)
    {
        const auto p = device.Properties();
        return MakeDeviceKey(p.vendorId, p.productId, HidDevice::SerialText(p));
    }

    static bool Asked(const sim::SimulatedHidDevice& device)
    {
        const auto sent = device.OutputPayloads();
        return std::any_of(sent.begin(), sent.end(), [](const auto& p) { return !p.empty() && p[0] == kImageBroken; });
    }

    /** Starts the application and follows the session's and the watcher's word on devices to be updated. */
    TaloPlexoEngine& StartFollowing()
    {
        auto& engine = Start();
        session = engine.session.get();
        connections.emplace_back(engine.firmwareWatcher->UpdateRequired.connect([this] {
            if (promptedAt < 0.0)
                promptedAt = clock.NowMs();
        }));
        connections.emplace_back(session->UpdateRequired.connect([this](BaseSessionInfo::UID uid) { required.push_back(uid.commsUID); }));
        return engine;
    }

    /** Moves the session's time on, once the bus has delivered what is due. */
    void AdvanceTo(double ms)
    {
        clock.SetNow(ms);
        bus.WaitUntilDelivered(int(HangBoundMs()));
    }

    bool InUse(int target) const { return session->FindRecordIndex(target) >= 0; }

    ManualClock clock { 0.0 };
    FakeHidBackend bus { clock };
    Session* session = nullptr;
    double promptedAt = -1.0; // the session's time of the watcher's first prompt
    std::vector<int> required;
    std::vector<sigslot::scoped_connection> connections;
};

// A pause (another device's firmware job, or a sleep) from 0.5 s or 2.5 s to 6 s, and a receiver that must be
// updated answering at 3 s: the pause began before or after the session took it in without its answer (2 s).

enum class Pause { job, sleep };

struct PauseCase
{
    const char* name;
    Pause pause;
    double beginsMs;
};

class LateAnswerOutlivesAPause : public LateAnswersApp, public ::testing::WithParamInterface<PauseCase>
{
protected:
    /** Begins or ends the pause the way the application meets it. */
    void SetPaused(TaloPlexoEngine& engine, bool paused)
    {
        if (GetParam().pause == Pause::job)
        {
            // The firmware window's queue runs another device's update: the updater reports its start and end.
            if (paused)
                engine.firmwareUpdater->StateChanged(FirmwareUpdater::Updating);
            else
                engine.firmwareUpdater->Finished(FirmwareUpdater::Done);
            EXPECT_EQ(session->Suspended.Get(), paused) << "the queue's suspension holds as the updater reports";
            return;
        }
        if (paused)
            power->PostWillSleep();
        else
            power->PostHasPoweredOn();
        ASSERT_TRUE(RunMessageLoopUntil([&] { return session->Suspended.Get() == paused; }));
    }
};

TEST_P(LateAnswerOutlivesAPause, TheReceiverIsOutOfUseWithThePromptByTheEndOfThePause)
{
    const auto& c = GetParam();
    auto& engine = StartFollowing();
    Property<bool> busy { false };
    FirmwareUpdateQueue jobs(*engine.session, *engine.hidDevices, *engine.firmwareUpdater, *engine.backUp,
                             *engine.factoryResetter, busy, [] { return std::vector<FirmwareUpdateQueue::Device*> {}; },
                             [] {});
    jobs.Attach();

    auto rx = Receiver("LATE", 3000.0);
    bus.Plug(rx);
    const int target = TargetOf(*rx);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return session->IsArrivalPending(target) && Asked(*rx); }));

    const bool beforeTakenIn = c.beginsMs < kQuestionWaitMs;
    if (beforeTakenIn)
    {
        AdvanceTo(c.beginsMs);
        SetPaused(engine, true);
    }
    AdvanceTo(kQuestionWaitMs + 1.0);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !session->IsArrivalPending(target); }));
    EXPECT_EQ(InUse(target), !beforeTakenIn) << "taken in without the answer only when no pause held it back";
    EXPECT_TRUE(session->IsLateAnswerWatched(target));
    if (!beforeTakenIn)
    {
        AdvanceTo(c.beginsMs);
        SetPaused(engine, true);
    }

    AdvanceTo(3000.0); // the answer: must be updated
    RunMessageLoopFor(20);
    EXPECT_TRUE(required.empty()) << "nothing is taken out of use during the pause";

    AdvanceTo(6000.0);
    bool usedAfterThePause = false;
    connections.emplace_back(session->DeviceChanged.connect([&](BaseSessionInfo::UID) { usedAfterThePause |= InUse(target); }));
    SetPaused(engine, false);
    EXPECT_FALSE(InUse(target)) << "out of use as the pause ends";
    EXPECT_EQ(required, std::vector<int> { target });
    ASSERT_TRUE(RunMessageLoopUntil([&] { return promptedAt >= 0.0; })) << "the watcher prompts";
    EXPECT_LE(promptedAt, 6000.0);

    // A later pause and resume ask again and meet the same answer: still never used.
    SetPaused(engine, true);
    SetPaused(engine, false);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !session->IsArrivalPending(target); }));
    RunMessageLoopFor(20);
    EXPECT_FALSE(InUse(target));
    EXPECT_FALSE(usedAfterThePause);
    EXPECT_EQ(required.back(), target);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, LateAnswerOutlivesAPause,
    ::testing::Values(PauseCase { "JobBeforeTakenIn", Pause::job, 500.0 }, PauseCase { "JobAfterTakenIn", Pause::job, 2500.0 },
                      PauseCase { "SleepBeforeTakenIn", Pause::sleep, 500.0 },
                      PauseCase { "SleepAfterTakenIn", Pause::sleep, 2500.0 }),
    [](const auto& info) { return std::string(info.param.name); });

// Beside silent receivers, whichever came first or whether all were there at start-up, the receiver that
// answers 2.5 s late prompts when its answer comes: the session's time stands still from then on, and the
// silent receivers' watches (10 s) never end meanwhile.

enum class Arrival { first, middle, last, atStartUp };

struct QueueCase
{
    int silent;
    Arrival arrival;
};

class LateAnswersNeverQueue : public LateAnswersApp, public ::testing::WithParamInterface<QueueCase>
{
};

TEST_P(LateAnswersNeverQueue, TheLateReceiverPromptsWhenItsAnswerComes)
{
    const auto& c = GetParam();
    std::vector<std::shared_ptr<sim::SimulatedWirelessReceiver>> receivers;
    for (int i = 0; i < c.silent; ++i)
        receivers.push_back(Receiver("SILENT" + std::to_string(i)));
    const auto late = Receiver("LATE", 2500.0);
    const auto at = c.arrival == Arrival::first ? 0 : c.arrival == Arrival::middle ? c.silent / 2 : c.silent;
    receivers.insert(receivers.begin() + at, late);
    const int target = TargetOf(*late);

    if (c.arrival == Arrival::atStartUp)
        for (const auto& rx : receivers)
            bus.Plug(rx);
    StartFollowing();
    if (c.arrival != Arrival::atStartUp)
        for (const auto& rx : receivers)
        {
            // One after another, each seen by the session before the next comes.
            bus.Plug(rx);
            const int t = TargetOf(*rx);
            ASSERT_TRUE(RunMessageLoopUntil([&] { return session->IsArrivalPending(t); }));
        }
    ASSERT_TRUE(RunMessageLoopUntil([&] {
        return std::all_of(receivers.begin(), receivers.end(), [](const auto& rx) { return Asked(*rx); });
    })) << "every receiver was asked";

    AdvanceTo(kQuestionWaitMs + 1.0);
    ASSERT_TRUE(RunMessageLoopUntil([&] {
        return std::none_of(receivers.begin(), receivers.end(),
                            [&](const auto& rx) { return session->IsArrivalPending(TargetOf(*rx)); });
    }));
    EXPECT_TRUE(InUse(target)) << "taken in without its answer";
    EXPECT_LT(promptedAt, 0.0);

    AdvanceTo(2500.0);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return promptedAt >= 0.0 && !InUse(target); }));
    EXPECT_LE(promptedAt - 2500.0, 1000.0);
    EXPECT_EQ(required, std::vector<int> { target });
    for (const auto& rx : receivers)
        EXPECT_TRUE(rx == late || InUse(TargetOf(*rx))) << "a silent receiver stays in use";
}

std::vector<QueueCase> QueueCases()
{
    std::vector<QueueCase> cases;
    for (const int silent : { 4, 8, 20 })
        for (const auto arrival : { Arrival::first, Arrival::middle, Arrival::last, Arrival::atStartUp })
            cases.push_back({ silent, arrival });
    return cases;
}

std::string QueueCaseName(const ::testing::TestParamInfo<QueueCase>& info)
{
    const char* names[] = { "First", "Middle", "Last", "AtStartUp" };
    return std::to_string(info.param.silent) + "Silent" + names[int(info.param.arrival)];
}

INSTANTIATE_TEST_SUITE_P(Orders, LateAnswersNeverQueue, ::testing::ValuesIn(QueueCases()), QueueCaseName);

} // namespace
} // namespace plexo::test
