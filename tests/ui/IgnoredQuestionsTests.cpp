// A wireless receiver that answers its settings but leaves the firmware questions unanswered, beside the
// program a user runs (real clock, the fake HID bus, the engine as the application builds it): the window's
// thread never waits for the receiver's answer. Start-up's check, a plug and an unplug of another device and
// the firmware window's scan each return within a bound far below the question's 2 s time-out; the first
// check leaves the receiver known as one that does not answer, and later checks ask it nothing.

#include "FakeBusApplicationFixture.h"

#include "devices/hid/DeviceKey.h"
#include "devices/session/UpdateCheck.h"
#include "sim/SimulatedHidDevice.h"
#include "sim/SimulatedWirelessDevice.h"
#include "ui/firmware/FirmwareUpdateComponent.h"
#include "ui/firmware/FirmwareItem.h"
#include "ui/main/MainComponent.h"
#include "support/OwnTime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace plexo::test {
namespace {

using Steady = std::chrono::steady_clock;

/** What the window's thread may spend on a step: far below one unanswered question (2 s), with room for a
    loaded machine. */
constexpr double kWindowBoundMs = 50.0;

double Ms(Steady::time_point from, Steady::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class IgnoredQuestionsCostTheWindowNothing : public FakeBusApplicationFixture
{
protected:
    IgnoredQuestionsCostTheWindowNothing()
    {
        for (const std::uint8_t question : { 56, 54, 119, 118 })
            receiver->Script().On(1, { question }).Silent();
    }

    /** Runs `step` on the window's thread and reports how long it held the thread (the time the thread
        waited for a processor on a busy machine left out). */
    static double Timed(const char* figure, const std::function<void()>& step)
    {
        EXPECT_TRUE(juce::MessageManager::existsAndIsCurrentThread());
        const OwnTime time;
        step();
        const double held = time.HeldMs(), wall = time.WallMs();
        Report(figure, held, wall);
        return held;
    }

    static void Report(const char* figure, double held, double wall)
    {
        ::testing::Test::RecordProperty(figure, std::to_string(held));
        std::printf("[ measured ] %s: %.2f ms on the window's thread (%.2f ms by the wall clock)\n", figure, held, wall);
    }

    /** How many firmware questions reached the receiver so far. */
    std::size_t Questions() const
    {
        const auto reports = receiver->OutputReports();
        const auto payloads = receiver->OutputPayloads();
        std::size_t count = 0;
        for (std::size_t i = 0; i < std::min(reports.size(), payloads.size()); ++i)
            if (reports[i].reportId == 1 && !payloads[i].empty()
                && (payloads[i][0] == 56 || payloads[i][0] == 54 || payloads[i][0] == 119 || payloads[i][0] == 118))
                ++count;
        return count;
    }

    /** The time between two start-up steps, as start-up told them: by the wall clock, and less what the
        window's thread waited for a processor meanwhile. */
    std::pair<double, double> StartupMs(const std::string& from, const std::string& to) const
    {
        const auto a = std::find(startupSteps.begin(), startupSteps.end(), from);
        const auto b = std::find(startupSteps.begin(), startupSteps.end(), to);
        EXPECT_TRUE(a != startupSteps.end() && b != startupSteps.end()) << from << " .. " << to;
        if (a == startupSteps.end() || b == startupSteps.end())
            return { 1e9, 1e9 };
        const auto i = std::size_t(a - startupSteps.begin()), j = std::size_t(b - startupSteps.begin());
        const double wall = Ms(startupTimes[i], startupTimes[j]);
        return { wall - double(startupReadyNs[j] - startupReadyNs[i]) / 1.0e6, wall };
    }

    std::shared_ptr<sim::SimulatedWirelessReceiver> receiver = std::make_shared<sim::SimulatedWirelessReceiver>(42, "RX");
};

TEST_F(IgnoredQuestionsCostTheWindowNothing, StartUpPlugUnplugAndTheFirmwareWindowsScan)
{
    bus.Plug(receiver);
    const int target = TargetOf(*receiver);
    auto& engine = Start();
    int required = 0;
    sigslot::scoped_connection watch = engine.firmwareWatcher->UpdateRequired.connect([&] { ++required; });

    // Start-up's check is the receiver's first: it is asked off the window's thread.
    const auto [startupMs, startupWallMs] = StartupMs("firmware check begins", "firmware check");
    Report("startup_check_ms", startupMs, startupWallMs);
    EXPECT_LT(startupMs, kWindowBoundMs);

    // The first check has run out once, and the receiver got its record: it answers its settings.
    ASSERT_TRUE(RunMessageLoopUntil([&] {
        return engine.hidDevices->IgnoresOptionalQuestions(target) && !engine.session->IsArrivalPending(target)
               && engine.session->FindRecordIndex(target) >= 0;
    }));

    // Another device comes and goes: every check that sets off (the watcher's, the session's, the channels')
    // answers the receiver's need at once. The device is an up-to-date one without a device object of its
    // own, so each scan costs the window these checks and little else (what a microphone's own arrival and
    // departure cost the window is the arrivals bench's to measure).
    auto other = std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(8, "OTHER", 0x0999));
    bus.Plug(other);
    const int otherTarget = TargetOf(*other);
    EXPECT_LT(Timed("plug_ms", [&] { engine.hidDevices->Scan(); }), kWindowBoundMs);
    ASSERT_TRUE(engine.hidDevices->GetDeviceInfo(otherTarget).has_value());
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !engine.session->IsArrivalPending(otherTarget); }));
    bus.Unplug(other);
    EXPECT_LT(Timed("unplug_ms", [&] { engine.hidDevices->Scan(); }), kWindowBoundMs);
    EXPECT_FALSE(engine.hidDevices->GetDeviceInfo(otherTarget).has_value());

    // The firmware window, opened from the menu once the first start's welcome is closed, lists the receiver as
    // up to date: opening it and scanning again wait for nothing.
    auto& main = app->GetMainWindow()->GetContent();
    main.sessionEditWindow->shown.Set(false);
    EXPECT_LT(Timed("firmware_window_open_ms", [&] { main.OnMainMenuOption(AVAILABLE_FIRMWARE); }), kWindowBoundMs);
    ASSERT_TRUE(main.firmwareUpdateWindow->Shown.Get());
    auto& window = main.firmwareUpdateWindow->Content();
    EXPECT_LT(Timed("firmware_window_scan_ms", [&] { window.ScanDirect(); }), kWindowBoundMs);
    ASSERT_EQ(window.Rows().size(), 1u);
    EXPECT_EQ(window.Rows().front()->uid.commsUID, target);
    EXPECT_FALSE(window.Rows().front()->UpdateRequired.Get());

    // The answer is known for the receiver and its firmware: a check made on the window's thread itself asks
    // nothing and returns at once.
    const auto asked = Questions();
    bool checked = true;
    EXPECT_LT(Timed("direct_check_ms",
                    [&] { checked = IsFirmwareUpdateRequired(target, *engine.hidDevices, FirmwareOfferList(), Clock::System()); }),
              kWindowBoundMs);
    EXPECT_FALSE(checked);
    EXPECT_EQ(Questions(), asked) << "no question went to the receiver";
    EXPECT_EQ(required, 0) << "a receiver that leaves the questions unanswered needs no update";
}

} // namespace
} // namespace plexo::test
