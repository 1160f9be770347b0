// A firmware job owns its device until it ends, in the engine the application builds, over the fake HID bus
// with simulated devices that count the output reports the program sends them from any thread but the
// job's ("Firmware Updater"): a sleep and a wake during the job hand the device back to none of the program's
// objects, and an answer the device gave before its own update is not applied after it.

#include "FakeBusApplicationFixture.h"

#include "devices/session/Session.h"
#include "ui/firmware/FirmwareUpdateComponent.h"
#include "ui/firmware/FirmwareUpdateWindow.h"
#include "ui/main/MainWindow.h"
#include "updates/engines/FirmwareUpdateQueue.h"
#include "updates/engines/FirmwareWatcher.h"
#include "updates/engines/GenericFirmwareUpdater.h"
#include "updates/packages/EmbeddedFirmware.h"
#include "sim/SimulatedUpdatableMicrophone.h"
#include "sim/SimulatedWirelessDevice.h"
#include "sim/SimulatedWirelessUpdateDevice.h"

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

} // namespace
} // namespace plexo::test
