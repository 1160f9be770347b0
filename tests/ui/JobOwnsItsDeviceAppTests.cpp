// A firmware job owns its device until it ends, in the engine the application builds, over the fake HID bus
// with simulated devices that count the output reports the program sends them from any thread but the
// job's ("Firmware Updater"): a sleep and a wake during the job hand the device back to none of the program's
// objects, and an answer the device gave before its own update is not applied after it.

#include "FakeBusApplicationFixture.h"
#include "Sanitizers.h"
#include "WindowStalls.h"

#include "devices/session/Session.h"
#include "ui/firmware/FirmwareUpdateComponent.h"
#include "ui/firmware/FirmwareUpdateWindow.h"
#include "ui/main/MainWindow.h"
#include "updates/engines/FirmwareUpdateQueue.h"
#include "updates/engines/FirmwareWatcher.h"
#include "updates/engines/GenericFirmwareUpdater.h"
#include "updates/packages/EmbeddedFirmware.h"
#include "devices/models/DeferredSets.h"
#include "devices/models/Wexo2BackUp.h"
#include "devices/models/Wexo2FactoryResetter.h"
#include "sim/SimulatedStorageTransmitter.h"
#include "sim/SimulatedUpdatableMicrophone.h"
#include "sim/SimulatedWirelessDevice.h"
#include "sim/SimulatedWirelessUpdateDevice.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace plexo::test {
namespace {

/** The thread every firmware engine runs on: what it sends is the job's, the rest the program's objects'. */
const std::string kJobThread = "Firmware Updater";

constexpr std::uint8_t kAskImageBroken = 54, kAskUpdaterState = 119;

/** A wireless device that answers the firmware questions at once: its image is fine, its updater off. */
void AnswersTheFirmwareQuestions(sim::SimulatedHidDevice& device)
{
    device.Script().On(1, { kAskImageBroken }).Reply(1, { kAskImageBroken, 'A', 0 });
    device.Script().On(1, { kAskUpdaterState }).Reply(1, { kAskUpdaterState, 'A', 0 });
}

enum class Kind { usb, wireless, overTheAir };

class JobOwnsItsDeviceApp : public FakeBusApplicationFixture
{
protected:
    // The images the program carries are placeholders, handed out for the simulated devices only.
    void SetUp() override
    {
        placeholdersWereAllowed = PlaceholderFirmwareAllowed();
        AllowPlaceholderFirmware(true);
        FakeBusApplicationFixture::SetUp();
    }
    void TearDown() override
    {
        FakeBusApplicationFixture::TearDown();
        AllowPlaceholderFirmware(placeholdersWereAllowed);
    }

    /** A device of the kind that takes firmware: with the firmware the program carries (`current`) or an
        older one, and the carried one once updated. */
    static std::shared_ptr<sim::SimulatedHidDevice> UpdatableDevice(Kind kind, bool current)
    {
        switch (kind)
        {
            case Kind::usb:
            {
                auto mic = std::make_shared<sim::SimulatedUpdatableMicrophone>(53, "JOB", current ? 0x0109 : 0x0100, 54);
                mic->SetVersionAfterUpdate(0x0109);
                return mic;
            }
            case Kind::wireless:
            {
                auto rx = std::make_shared<sim::SimulatedWirelessUpdateDevice>(42, "JOB", current ? 0x0250 : 0x0210);
                rx->SetVersionsAfterUpdate({ 0x0250 });
                AnswersTheFirmwareQuestions(*rx);
                return rx;
            }
            case Kind::overTheAir:
                return std::make_shared<sim::SimulatedOtaMicrophone>("JOB", current ? 0x0121 : 0x0100);
        }
        return nullptr;
    }

    /** Carries out a restart the device asked for, on the application's own bus and transport. */
    bool ApplyRestart(Kind kind, sim::SimulatedHidDevice& device)
    {
        const sim::BusAccess access { bus, [this] { engine->hidDevices->Scan(); } };
        switch (kind)
        {
            case Kind::usb: return static_cast<sim::SimulatedUpdatableMicrophone&>(device).ApplyRestart(access);
            case Kind::wireless: return static_cast<sim::SimulatedWirelessUpdateDevice&>(device).ApplyRestart(access);
            case Kind::overTheAir: return static_cast<sim::SimulatedOtaMicrophone&>(device).ApplyRestart(access);
        }
        return false;
    }

    /** Holds the job once its engine has begun (the default and wireless engines pause; the over-the-air
        engine, which does not, waits for a block's acknowledgement that the device keeps back), or lets it go. */
    void HoldJob(Kind kind, sim::SimulatedHidDevice& device, bool held)
    {
        if (kind == Kind::overTheAir)
            static_cast<sim::SimulatedOtaMicrophone&>(device).SetAcknowledgesBlocks(!held);
        else if (!held)
            engine->firmwareUpdater->Paused.Set(false);
        holding = held;
    }

    /** Whether the held job has begun on the device: the engine paused, or the first block sent. */
    bool JobHeld(Kind k, sim::SimulatedHidDevice& device) const
    {
        if (k == Kind::overTheAir)
            return !static_cast<sim::SimulatedOtaMicrophone&>(device).ReceivedImage().empty();
        return engine->firmwareUpdater->Paused.Get();
    }

    TaloPlexoEngine& StartFollowing()
    {
        engine = &Start();
        session = engine->session.get();
        connections.emplace_back(engine->firmwareWatcher->UpdateRequired.connect([this] { ++prompts; }));
        // The default and wireless engines pause from their first state report on while the test holds them.
        connections.emplace_back(engine->firmwareUpdater->StateChanged.connect([this](FirmwareUpdater::State state) {
            if (holding && state == FirmwareUpdater::Updating && kind != Kind::overTheAir)
                engine->firmwareUpdater->Paused.Set(true);
        }));
        return *engine;
    }

    /** The firmware window, shown, and the queue that runs its jobs. */
    FirmwareUpdateQueue& WindowJobs()
    {
        auto& content = app->GetMainWindow()->GetContent();
        content.firmwareUpdateWindow->Show(content);
        return content.firmwareUpdateWindow->Content().Jobs();
    }
    Property<bool>& WindowBusy() { return app->GetMainWindow()->GetContent().firmwareUpdateWindow->Busy; }

    /** Runs what has been posted to the message thread so far. */
    static void Settle()
    {
        bool ran = false;
        juce::MessageManager::callAsync([&ran] { ran = true; });
        ASSERT_TRUE(RunMessageLoopUntil([&ran] { return ran; }));
    }

    void Sleep(bool asleep)
    {
        if (asleep)
            power->PostWillSleep();
        else
            power->PostHasPoweredOn();
        ASSERT_TRUE(RunMessageLoopUntil([&] { return app->Suspended.Get() == asleep; }));
        Settle(); // the session's own reaction is posted on
    }

    bool InUse(int target) const { return session->FindRecordIndex(target) >= 0; }

    /** Whether the device's record points its objects at it (a receiver's or a microphone's object). */
    bool Attached(int target) const
    {
        const int index = session->FindRecordIndex(target);
        return index >= 0 && session->devices[std::size_t(index)].inputDevice->target.Get() == target;
    }

    /** Waits until the device hears again from the program's objects (its polls run). */
    static bool HearsFromTheProgram(const sim::SimulatedHidDevice& device)
    {
        const int from = device.ReportsNotFrom(kJobThread);
        return RunMessageLoopUntil([&] { return device.ReportsNotFrom(kJobThread) > from + 2; });
    }

    bool placeholdersWereAllowed = false;
    TaloPlexoEngine* engine = nullptr;
    Session* session = nullptr;
    Kind kind = Kind::usb;
    bool holding = false;
    int prompts = 0;
    std::vector<sigslot::scoped_connection> connections;
};

// A sleep and a wake during a job of each engine kind, the job begun before the session took its device in
// (the device came needing the update) or after (the device was in use), run by the firmware window's queue
// as the application runs it: the device hears nothing from the program's objects until the job ends, the
// session stays off every device while the window's job runs (a wake included), and after the job the
// device and the other devices are in use as they would be without the sleep.

struct WakeCase
{
    const char* name;
    Kind kind;
    bool takenInFirst;
    bool inUseAfter; // the over-the-air microphone keeps its old version through a job, so stays out of use
};

class WakeDuringAJobLeavesTheDeviceToIt : public JobOwnsItsDeviceApp, public ::testing::WithParamInterface<WakeCase>
{
};

TEST_P(WakeDuringAJobLeavesTheDeviceToIt, NothingButTheJobReachesTheDeviceUntilItEnds)
{
    const auto& c = GetParam();
    kind = c.kind;
    StartFollowing();
    auto other = std::make_shared<sim::SimulatedWirelessReceiver>(42, "OTHER");
    AnswersTheFirmwareQuestions(*other);
    bus.Plug(other);
    auto device = UpdatableDevice(c.kind, c.takenInFirst);
    bus.Plug(device);
    const int target = TargetOf(*device);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return InUse(TargetOf(*other)); }));
    ASSERT_TRUE(HearsFromTheProgram(*other));
    if (c.takenInFirst)
    {
        ASSERT_TRUE(RunMessageLoopUntil([&] { return InUse(target); }));
        ASSERT_TRUE(HearsFromTheProgram(*device)) << "in use: its objects talk to it";
    }
    else
    {
        ASSERT_TRUE(RunMessageLoopUntil([&] { return !session->IsArrivalPending(target); }));
        EXPECT_FALSE(InUse(target)) << "it must be updated first";
    }

    // The job's end, as the updater reports it, and what the device had heard from the program by then.
    int heardAtEnd = -1;
    connections.emplace_back(engine->firmwareUpdater->Target.Changed.connect([&](const int& t) {
        if (t == -1)
            heardAtEnd = device->ReportsNotFrom(kJobThread);
    }));
    auto& jobs = WindowJobs();
    HoldJob(c.kind, *device, true);
    jobs.Update({ target, 0 });
    ASSERT_TRUE(RunMessageLoopUntil([&] { return JobHeld(c.kind, *device); })) << "the job began";
    EXPECT_TRUE(WindowBusy().Get());
    const int heardAtStart = device->ReportsNotFrom(kJobThread);

    Sleep(true);
    Sleep(false);
    EXPECT_TRUE(session->Suspended.Get()) << "the window's job still holds the session";
    const int otherAtWake = other->ReportsNotFrom(kJobThread);
    RunMessageLoopFor(1500); // three polls' time: a receiver given back would be polled meanwhile
    EXPECT_EQ(device->ReportsNotFrom(kJobThread), heardAtStart) << "the job's device heard from the program";
    EXPECT_EQ(other->ReportsNotFrom(kJobThread), otherAtWake) << "the window's job keeps the session off every device";

    HoldJob(c.kind, *device, false);
    ASSERT_TRUE(RunMessageLoopUntil([&] {
        ApplyRestart(c.kind, *device);
        return !WindowBusy().Get();
    })) << "the job ends";
    EXPECT_EQ(heardAtEnd, heardAtStart) << "nothing but the job reached the device until it ended";

    // After the job: as without the sleep.
    EXPECT_FALSE(session->Suspended.Get());
    ASSERT_TRUE(HearsFromTheProgram(*other)) << "the other device is in use again";
    if (c.inUseAfter)
    {
        ASSERT_TRUE(RunMessageLoopUntil([&] { return Attached(target); }));
        EXPECT_TRUE(HearsFromTheProgram(*device));
    }
    else
    {
        RunMessageLoopFor(200);
        EXPECT_FALSE(InUse(target));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WakeDuringAJobLeavesTheDeviceToIt,
    ::testing::Values(WakeCase { "UsbBeforeTakenIn", Kind::usb, false, true },
                      WakeCase { "UsbAfterTakenIn", Kind::usb, true, true },
                      WakeCase { "WirelessBeforeTakenIn", Kind::wireless, false, true },
                      WakeCase { "WirelessAfterTakenIn", Kind::wireless, true, true },
                      WakeCase { "OverTheAirBeforeTakenIn", Kind::overTheAir, false, false },
                      WakeCase { "OverTheAirAfterTakenIn", Kind::overTheAir, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

// The same over a job the updater runs by itself, outside the firmware window (nothing else holds the
// session): the wake gives the other devices back at once and the job's device still to nobody.

TEST_F(JobOwnsItsDeviceApp, WakeDuringAJobLeavesTheDeviceToItAndResumesTheOthersAtTheWake)
{
    kind = Kind::usb;
    StartFollowing();
    auto other = std::make_shared<sim::SimulatedWirelessReceiver>(42, "OTHER");
    AnswersTheFirmwareQuestions(*other);
    bus.Plug(other);
    auto device = UpdatableDevice(kind, true);
    bus.Plug(device);
    const int target = TargetOf(*device);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return InUse(target) && InUse(TargetOf(*other)); }));
    ASSERT_TRUE(HearsFromTheProgram(*device));

    int heardAtEnd = -1;
    connections.emplace_back(engine->firmwareUpdater->Target.Changed.connect([&](const int& t) {
        if (t == -1)
            heardAtEnd = device->ReportsNotFrom(kJobThread);
    }));
    HoldJob(kind, *device, true);
    engine->firmwareUpdater->Target.Set(target);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return JobHeld(kind, *device); })) << "the job began";
    const int heardAtStart = device->ReportsNotFrom(kJobThread);

    Sleep(true);
    Sleep(false);
    EXPECT_FALSE(session->Suspended.Get());
    ASSERT_TRUE(HearsFromTheProgram(*other)) << "the other device resumed at the wake";
    EXPECT_EQ(device->ReportsNotFrom(kJobThread), heardAtStart) << "the job's device heard from the program";

    HoldJob(kind, *device, false);
    ASSERT_TRUE(RunMessageLoopUntil([&] {
        ApplyRestart(kind, *device);
        return heardAtEnd >= 0 && !engine->firmwareUpdater->IsRunning();
    })) << "the job ends";
    EXPECT_EQ(heardAtEnd, heardAtStart);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return Attached(target); }));
    EXPECT_TRUE(HearsFromTheProgram(*device)) << "in use again after the job";
}

// A receiver taken in without its answer to "must it be updated?" (it came too late); the user updates it,
// and the late "must update" comes while the update runs. The answer was given for the firmware the update
// replaces: an update that ends Done (the receiver staying on the bus, now answering at once that it is
// fine) brings no prompt and leaves the receiver in use; one that ends Failed, tried four times, brings
// exactly one prompt, from the receiver's own answer after the job.

struct AnswerCase
{
    const char* name;
    bool fails;
};

class AnAnswerBelongsToItsVersion : public JobOwnsItsDeviceApp, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(AnAnswerBelongsToItsVersion, ALateMustUpdateFromBeforeTheJobPromptsNothingAfterIt)
{
    const bool fails = GetParam().fails;
    kind = Kind::wireless;
    StartFollowing();
    auto rx = std::make_shared<sim::SimulatedWirelessUpdateDevice>(42, "LATE", 0x0250);
    rx->Script().On(1, { kAskImageBroken }).Silent(); // answered late, below
    rx->Script().On(1, { kAskUpdaterState }).Reply(1, { kAskUpdaterState, 'A', 0 });
    bus.Plug(rx);
    const int target = TargetOf(*rx);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return InUse(target) && session->IsLateAnswerWatched(target); }))
        << "taken in without its answer, which is watched for";
    EXPECT_EQ(prompts, 0);

    auto& jobs = WindowJobs();
    std::vector<FirmwareUpdater::State> ends;
    connections.emplace_back(engine->firmwareUpdater->Finished.connect([&](FirmwareUpdater::State s) { ends.push_back(s); }));
    HoldJob(kind, *rx, true);
    jobs.Update({ target, BaseSessionInfo::Wexo2Rx });
    ASSERT_TRUE(RunMessageLoopUntil([&] { return engine->firmwareUpdater->Paused.Get(); })) << "the job began";

    rx->Reply(1, { kAskImageBroken, 'A', 1 }); // the late answer, for the firmware being replaced
    RunMessageLoopFor(100);

    // The firmware the job leaves answers at once: fine after a good update, still broken after a failed one.
    rx->Script().Clear();
    rx->Script().On(1, { kAskImageBroken }).Reply(1, { kAskImageBroken, 'A', std::uint8_t(fails ? 1 : 0) });
    rx->Script().On(1, { kAskUpdaterState }).Reply(1, { kAskUpdaterState, 'A', 0 });
    if (fails)
    {
        rx->SetRefusing('O'); // the running try fails: the receiver refuses its update mode
        AllowPlaceholderFirmware(false); // and the window's three tries after it find no image
    }
    HoldJob(kind, *rx, false);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !ends.empty() && !WindowBusy().Get(); })) << "the job ends";
    AllowPlaceholderFirmware(true);
    EXPECT_EQ(ends.back(), fails ? FirmwareUpdater::Failed : FirmwareUpdater::Done);
    if (fails)
    {
        EXPECT_EQ(ends.size(), 4u) << "tried four times";
    }

    // Whatever the watcher and the session ask after the job is answered; the prompts are counted then.
    engine->firmwareWatcher->Flush();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !session->IsArrivalPending(target); }));
    if (fails)
    {
        ASSERT_TRUE(RunMessageLoopUntil([&] { return prompts > 0; }));
        RunMessageLoopFor(300);
        EXPECT_EQ(prompts, 1) << "one prompt for the need the failed job left";
        EXPECT_FALSE(InUse(target));
    }
    else
    {
        ASSERT_TRUE(RunMessageLoopUntil([&] { return Attached(target); })) << "in use after its update";
        RunMessageLoopFor(300);
        EXPECT_EQ(prompts, 0) << "the answer from before the update prompted after it";
        EXPECT_TRUE(InUse(target));
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, AnAnswerBelongsToItsVersion,
                         ::testing::Values(AnswerCase { "Done", false }, AnswerCase { "Failed", true }),
                         [](const auto& info) { return std::string(info.param.name); });

// A device job (an update, a backup, a factory reset) owns its device against every lane: settings sets queued
// for it on its "Device settings" lane just before the job, its object's polls, the firmware questions. The
// device answers each exchange after 1 ms or 30 ms; 20 or 100 sets wait in its lane as the job takes it.
// Every report the device receives is noted with its time and sending thread: from the take until the job
// lets the device go, only the job's thread reaches it, and afterwards the device is read again and in use.

enum class JobKind { update, backUp, factoryReset };

struct LaneCase
{
    const char* name;
    JobKind job;
    int sets;
    double exchangeMs;
};

/** Steady-clock milliseconds, as the simulated devices note their reports. */
double SteadyMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** A clock ten times as fast as the system's: the backup's waits for a volume (3 s, then 5 s) pass sooner. */
struct TenfoldClock : Clock
{
    double NowMs() const noexcept override { return Clock::System().NowMs() * 10.0; }
};

class NoLaneReachesAJobsDevice : public JobOwnsItsDeviceApp, public ::testing::WithParamInterface<LaneCase>
{
};

TEST_P(NoLaneReachesAJobsDevice, OnlyTheJobsThreadReachesItFromTheTakeToTheRelease)
{
    const auto& c = GetParam();
    kind = Kind::usb;
    StartFollowing();
    TenfoldClock fast;
    engine->backUp->SetClock(fast);
    engine->backUp->SetVolumeFinder([](const juce::String&) { return juce::String(); }); // no volume: it fails

    std::shared_ptr<sim::SimulatedAcknowledgingDevice> device;
    std::string jobThread = "TALO Plexo background";
    switch (c.job)
    {
        case JobKind::update:
            device = std::static_pointer_cast<sim::SimulatedAcknowledgingDevice>(UpdatableDevice(Kind::usb, true));
            jobThread = kJobThread;
            break;
        case JobKind::backUp:
        {
            auto tx = std::make_shared<sim::SimulatedStorageTransmitter>(45, "LANE", 0x0250);
            AnswersTheFirmwareQuestions(*tx);
            device = tx;
            break;
        }
        case JobKind::factoryReset:
        {
            auto rx = std::make_shared<sim::SimulatedWirelessUpdateDevice>(42, "LANE", 0x0250);
            AnswersTheFirmwareQuestions(*rx);
            device = rx;
            break;
        }
    }
    bus.Plug(device);
    const int target = TargetOf(*device);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return Attached(target); }));
    ASSERT_TRUE(HearsFromTheProgram(*device)) << "in use: its polls run";
    auto& jobs = WindowJobs();

    // A set the device answers: one of the reads its object made, sent again as a settings set.
    const auto log = device->ReceivedLog();
    const auto read = std::find_if(log.rbegin(), log.rend(), [](const auto& r) { return r.bytes.size() > 1; });
    ASSERT_NE(read, log.rend());
    const std::uint8_t reportId = read->bytes[0];
    const std::vector<std::uint8_t> request(read->bytes.begin() + 1, read->bytes.end());
    device->SetReplyDelay(c.exchangeMs);

    double released = -1.0;
    connections.emplace_back(engine->hidDevices->JobReleased.connect([&](int t) {
        if (t == target && released < 0.0)
            released = SteadyMs();
    }));
    auto* lanes = DeferredSets::For(*engine->hidDevices);
    ASSERT_NE(lanes, nullptr);
    for (int i = 0; i < c.sets; ++i)
        lanes->Post(target, reportId, request.data(), std::uint16_t(request.size()), std::uint8_t(request.size()),
                    2000);

    bool finished = false;
    // The job's thread may talk to the device before the call that starts it returns (on a busy machine, long
    // before): its own reports count from before the call, the others' from its return.
    const double asked = SteadyMs();
    switch (c.job)
    {
        case JobKind::update:
            connections.emplace_back(engine->firmwareUpdater->Finished.connect([&](FirmwareUpdater::State) { finished = true; }));
            jobs.Update({ target, BaseSessionInfo::Cardova });
            break;
        case JobKind::backUp:
            connections.emplace_back(engine->backUp->finished.connect([&](Wexo2BackUp::State) { finished = true; }));
            jobs.BackUpFirst = true;
            jobs.Update({ target, BaseSessionInfo::Wexo2Tx });
            break;
        case JobKind::factoryReset:
        {
            // The reset that follows a critical update, as the queue starts it once that update is done.
            connections.emplace_back(engine->factoryResetter->finished.connect([&](auto) { finished = true; }));
            auto& rows = app->GetMainWindow()->GetContent().firmwareUpdateWindow->Content().Rows();
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r->uid.commsUID == target; });
            ASSERT_NE(row, rows.end()) << "the window lists the receiver";
            (*row)->Critical.Set(true);
            jobs.CurrentTarget = target;
            jobs.OnUpdaterFinished(FirmwareUpdater::Done);
            break;
        }
    }
    const double taken = SteadyMs(); // the queue took the device before its call returned

    ASSERT_TRUE(RunMessageLoopUntil([&] {
        if (c.job == JobKind::update)
            ApplyRestart(Kind::usb, *device);
        return finished && !WindowBusy().Get() && released >= 0.0;
    })) << "the job ends and lets the device go";
    ASSERT_TRUE(RunMessageLoopUntil([&] { return lanes->Idle(); }));

    // The test's own slot hears the release after the program's slots, which may already have asked the device
    // again by then: what the job owned ends, at the latest, with the job's own last report before that.
    const auto received = device->ReceivedLog();
    double lastOfJob = taken;
    for (const auto& r : received)
        if (r.thread == jobThread && r.atMs > asked && r.atMs < released)
            lastOfJob = std::max(lastOfJob, r.atMs);
    int others = 0, fromJob = 0;
    std::string firstOther;
    for (const auto& r : received)
    {
        if (r.atMs > lastOfJob)
            continue;
        if (r.thread == jobThread && r.atMs > asked)
            ++fromJob;
        else if (r.thread != jobThread && r.atMs > taken && ++others == 1)
            firstOther = r.thread;
    }
    EXPECT_EQ(others, 0) << "reports from \"" << firstOther << "\" reached the job's device";
    EXPECT_GT(fromJob, 0) << "the job itself talked to the device";

    ASSERT_TRUE(RunMessageLoopUntil([&] { return Attached(target); })) << "in use again after the job";
    EXPECT_TRUE(HearsFromTheProgram(*device)) << "read again after the job";
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, NoLaneReachesAJobsDevice,
    ::testing::Values(LaneCase { "Update20At1ms", JobKind::update, 20, 1.0 },
                      LaneCase { "Update100At30ms", JobKind::update, 100, 30.0 },
                      LaneCase { "BackUp20At1ms", JobKind::backUp, 20, 1.0 },
                      LaneCase { "BackUp100At30ms", JobKind::backUp, 100, 30.0 },
                      LaneCase { "FactoryReset20At30ms", JobKind::factoryReset, 20, 30.0 },
                      LaneCase { "FactoryReset100At1ms", JobKind::factoryReset, 100, 1.0 }),
    [](const auto& info) { return std::string(info.param.name); });

// The end of a job on a wireless receiver: the session and the watcher ask it whether it still needs an
// update, off the window's thread. From the job's end until the outcome, the receiver hears nothing from the
// window's thread, and the window keeps no message waiting as long as the receiver's own waits: the receiver
// silent, answering "image broken?" after 1.95 s, or at once; after a job that ended Done (the receiver fine)
// or Failed (its image still broken, save when it stays silent).

struct EndCase
{
    const char* name;
    bool fails;
    enum class Answer { silent, late, atOnce } answer;
};

class JobEndApp : public JobOwnsItsDeviceApp
{
protected:
    /** The application started, with a receiver in use that answers its firmware questions at once. */
    std::shared_ptr<sim::SimulatedWirelessUpdateDevice> StartWithReceiver(const std::string& serial)
    {
        kind = Kind::wireless;
        StartFollowing();
        auto rx = std::make_shared<sim::SimulatedWirelessUpdateDevice>(42, serial, 0x0250);
        AnswersTheFirmwareQuestions(*rx);
        bus.Plug(rx);
        EXPECT_TRUE(RunMessageLoopUntil([&] { return Attached(TargetOf(*rx)); }));
        return rx;
    }

    /** Updates the receiver through the window's queue, the firmware it leaves answering `imageBroken` after
        `answerMs` (never when negative); returns once the job has ended. */
    void RunJob(sim::SimulatedWirelessUpdateDevice& rx, bool fails, std::uint8_t imageBroken, double answerMs)
    {
        auto& jobs = WindowJobs();
        connections.emplace_back(engine->firmwareUpdater->Finished.connect([&](FirmwareUpdater::State s) { ends.push_back(s); }));
        HoldJob(kind, rx, true);
        jobs.Update({ TargetOf(rx), BaseSessionInfo::Wexo2Rx });
        ASSERT_TRUE(RunMessageLoopUntil([&] { return engine->firmwareUpdater->Paused.Get(); })) << "the job began";
        rx.Script().Clear();
        if (answerMs < 0.0)
            rx.Script().On(1, { kAskImageBroken }).Silent();
        else
            rx.Script().On(1, { kAskImageBroken }).Reply(1, { kAskImageBroken, 'A', imageBroken }).After(answerMs);
        rx.Script().On(1, { kAskUpdaterState }).Reply(1, { kAskUpdaterState, 'A', 0 });
        if (fails)
        {
            rx.SetRefusing('O');
            AllowPlaceholderFirmware(false);
        }
        stalls.Reset();
        fromTheJobsEnd = rx.ReceivedLog().size();
        HoldJob(kind, rx, false);
        ASSERT_TRUE(RunMessageLoopUntil([&] { return !ends.empty() && !WindowBusy().Get(); })) << "the job ends";
        AllowPlaceholderFirmware(true);
        ASSERT_EQ(ends.back(), fails ? FirmwareUpdater::Failed : FirmwareUpdater::Done);
    }

    /** Runs the window until the session's ask after the job is answered (or given up) and its outcome is in,
        then waits for the watcher's asks, whose first answers decide its prompt. That wait is the test's own,
        on the window's thread: the measure leaves it out. */
    void Settled(int target)
    {
        ASSERT_TRUE(RunMessageLoopUntil([&] { return !session->IsArrivalPending(target); }));
        stalls.Excluding([&] { engine->firmwareWatcher->Flush(); });
    }

    /** Checks the window's thread since the job's end: it sent the receiver nothing, and it kept no message
        waiting as long as one of the receiver's own waits. */
    void ExpectTheWindowNeverWaited(const sim::SimulatedWirelessUpdateDevice& rx)
    {
        const auto log = rx.ReceivedLog();
        const auto fromWindow = std::count_if(log.begin() + std::ptrdiff_t(std::min(fromTheJobsEnd, log.size())),
                                              log.end(), [](const auto& r) { return r.windowThread; });
        EXPECT_EQ(fromWindow, 0) << "reports sent to the receiver from the window's thread after the job";
        // The receiver's waits here are its late answer (1.95 s) and the ask's time-out (2 s): a wait on it
        // would keep the window's messages that long. What the thread holds them for besides is its own
        // drawing in software and the display server's (up to 60 ms traced here, 118 ms measured on a slower
        // machine): under the thread sanitizer several times slower, so that build checks the sends alone.
        if (!threadSanitizer)
        {
            EXPECT_LE(stalls.LongestMs(), 250.0) << "the window waited on the receiver";
        }
        std::printf("[ measured ] the window's longest wait after the job: %.1f ms\n", stalls.LongestMs());
    }

    WindowStalls stalls;
    std::size_t fromTheJobsEnd = 0;
    std::vector<FirmwareUpdater::State> ends;
};

class AJobsEndNeverHoldsTheWindow : public JobEndApp, public ::testing::WithParamInterface<EndCase>
{
};

// Run alone (cmake/LongTests.cmake): beside busy loops and a build, the window's longest waits (55-90 ms) were its
// own repaints in software and the display server's round trips within them, sampled on its thread; none was in
// device code.
TEST_P(AJobsEndNeverHoldsTheWindow, TheAsksAfterTheJobRunOffTheWindowsThread)
{
    const auto& c = GetParam();
    auto rx = StartWithReceiver("END");
    const int target = TargetOf(*rx);

    const double answerMs = c.answer == EndCase::Answer::silent ? -1.0 : c.answer == EndCase::Answer::late ? 1950.0 : 0.0;
    RunJob(*rx, c.fails, std::uint8_t(c.fails ? 1 : 0), answerMs);
    Settled(target);
    const bool outOfUse = c.fails && c.answer != EndCase::Answer::silent;
    if (outOfUse)
        ASSERT_TRUE(RunMessageLoopUntil([&] { return prompts > 0 && !InUse(target); }));
    else
        ASSERT_TRUE(RunMessageLoopUntil([&] { return Attached(target); }));
    RunMessageLoopFor(300);
    ExpectTheWindowNeverWaited(*rx);
    EXPECT_EQ(prompts, outOfUse ? 1 : 0);
    EXPECT_EQ(InUse(target), !outOfUse);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AJobsEndNeverHoldsTheWindow,
    ::testing::Values(EndCase { "DoneSilent", false, EndCase::Answer::silent },
                      EndCase { "DoneLate", false, EndCase::Answer::late },
                      EndCase { "DoneAtOnce", false, EndCase::Answer::atOnce },
                      EndCase { "FailedSilent", true, EndCase::Answer::silent },
                      EndCase { "FailedLate", true, EndCase::Answer::late },
                      EndCase { "FailedAtOnce", true, EndCase::Answer::atOnce }),
    [](const auto& info) { return std::string(info.param.name); });

// "Image broken" answered 3 s after the ask that follows a failed job (the ask's 2 s wait ran out): the late
// answer counts as an arrival's would. The receiver is taken out of use and the user is prompted once.

using ALateAnswerAfterAJobCounts = JobEndApp;

// Run alone too, for its window-wait check.
TEST_F(ALateAnswerAfterAJobCounts, TheBrokenReceiverIsTakenOutOfUseWithOnePrompt)
{
    auto rx = StartWithReceiver("LATE3");
    const int target = TargetOf(*rx);

    RunJob(*rx, true, 1, 3000.0);
    Settled(target);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return prompts > 0 && !InUse(target); })) << "the late answer counted";
    RunMessageLoopFor(500);
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(InUse(target));
    ExpectTheWindowNeverWaited(*rx);
}

} // namespace
} // namespace plexo::test
