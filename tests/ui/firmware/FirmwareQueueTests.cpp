// The firmware window updating one device through the updater: busy state, progress, retries and failures.

#include "FirmwareWindowRig.h"

namespace plexo::test {
namespace {

// Plays the updater for a single device: Begin and Finish fire the signals of a run, and the
// checks follow without a message loop because the window reacts inside those signals.
class FirmwareQueue : public FirmwareWindowRig
{
protected:
    /** The updater's end of a run as it reports it: target and mode reset first. */
    void Finish(FirmwareUpdater::State state)
    {
        // Must come before Finished: a failure makes the window set the target again for a retry
        // within that signal, and clearing it afterwards would lose the retry.
        updater->Target.Set(-1);
        updater->Mode.Set(FirmwareUpdater::Current);
        updater->Finished(state);
    }
    /** What the updater reports when it takes a target. */
    void Begin() { updater->StateChanged(FirmwareUpdater::Updating); }
};

TEST_F(FirmwareQueue, RowButtonUpdatesItsDeviceWhileTheWindowIsBusy)
{
    auto mic = Plug(76, "A1", 0x0100);
    // A device the session holds objects for; its object must leave the bus alone while the window is busy.
    auto other = Plug(42, "R1", 0x0300);
    const int otherTarget = rig.TargetOf(*other);
    const int otherIndex = session->FindRecordIndex(otherTarget);
    ASSERT_GE(otherIndex, 0);
    // A reference into the session's vector, so it holds only as long as no device is added or
    // removed during the test.
    auto& record = session->devices[std::size_t(otherIndex)];
    ASSERT_NE(record.device, nullptr);
    window->Shown.Set(true);
    auto& c = Component();
    const int target = rig.TargetOf(*mic);
    // Looks the row up by its target, as two devices are plugged in and the order of the rows is
    // not assumed.
    auto& row = **std::find_if(c.Rows().begin(), c.Rows().end(), [&](auto& r) { return r->uid.commsUID == target; });

    row.updateButton.triggerClick();
    RunMessageLoopUntil([&] { return updater->Target.Get() != -1; });
    ASSERT_EQ(updater->Target.Get(), target);
    Begin();
    EXPECT_TRUE(window->Busy.Get());
    EXPECT_TRUE(session->Suspended.Get());
    // Suspending takes the target away from the session's object, so it cannot talk to its device
    // during the update; the end of the run gives the same target back.
    EXPECT_EQ(record.device->target.Get(), -1) << "the session's objects leave the devices alone";
    EXPECT_EQ(c.title.getText(), "Update in Progress");
    EXPECT_TRUE(row.Updating.Get());
    EXPECT_TRUE(row.progressBar.isVisible());
    EXPECT_FALSE(row.updateButton.isVisible());
    EXPECT_FALSE(c.closeButton.isEnabled());
    updater->Progress.Set(0.5);
    EXPECT_FLOAT_EQ(row.Progress.Get(), 0.5f);
    SaveScreenshot(c, "firmware/busy");

    Finish(FirmwareUpdater::Done);
    EXPECT_FALSE(window->Busy.Get());
    EXPECT_FALSE(session->Suspended.Get());
    EXPECT_EQ(record.device->target.Get(), otherTarget);
    EXPECT_FALSE(row.Updating.Get());
    EXPECT_FALSE(row.Failed.Get());
    EXPECT_EQ(c.Jobs().CurrentTarget, -1);
    EXPECT_TRUE(c.closeButton.isEnabled());
}

TEST_F(FirmwareQueue, FailingPresentDeviceIsTriedFourTimesThenMarkedFailed)
{
    auto mic = Plug(76, "A1", 0x0100);
    window->Shown.Set(true);
    auto& c = Component();
    const int target = rig.TargetOf(*mic);
    // Requests the update without the button, so the target is set on return and no message loop
    // is needed.
    c.OnRequestUpdate(Row(0).uid);
    for (int attempt = 1; attempt <= 4; ++attempt)
    {
        ASSERT_EQ(updater->Target.Get(), target) << attempt;
        Begin();
        Finish(FirmwareUpdater::Failed);
        // The first run comes from setting the target, the retries from explicit starts: the
        // counter reads 1, 2, 3 and stays at 3 after the fourth failure.
        EXPECT_EQ(updater->starts, std::min(attempt, 3)) << attempt;
    }
    EXPECT_EQ(updater->Target.Get(), -1);
    EXPECT_TRUE(Row(0).Failed.Get());
    EXPECT_TRUE(Row(0).retryButton.isVisible());
    EXPECT_FALSE(window->Busy.Get());
    SaveScreenshot(c, "firmware/failed");
}

TEST_F(FirmwareQueue, DeviceUnpluggedDuringItsUpdateKeepsAFailedRow)
{
    auto mic = Plug(76, "A1", 0x0100);
    window->Shown.Set(true);
    auto& c = Component();
    c.OnRequestUpdate(Row(0).uid);
    Begin();
    rig.Unplug(mic);
    // The row has to survive the unplugging, since the failure is still to be shown on it.
    ASSERT_EQ(c.Rows().size(), 1u) << "the list is frozen while the job runs";
    Finish(FirmwareUpdater::Failed);
    EXPECT_EQ(updater->starts, 0) << "an absent device is not retried";
    ASSERT_EQ(c.Rows().size(), 1u);
    EXPECT_TRUE(Row(0).Failed.Get());
    EXPECT_FALSE(Row(0).Connected.Get());
    // Retrying needs the device, so a failed row without a connection offers no button.
    EXPECT_FALSE(Row(0).retryButton.isVisible());
    SaveScreenshot(c, "firmware/not-connected");
}

TEST_F(FirmwareQueue, SessionStaysSuspendedWhenTheSystemSleepsAtTheEnd)
{
    auto mic = Plug(76, "A1", 0x0100);
    window->Shown.Set(true);
    Component().OnRequestUpdate(Row(0).uid);
    Begin();
    // Set before the run ends, so two reasons to suspend overlap: the end of the update clears
    // Busy, but sleep alone keeps the session suspended.
    asleep.Set(true);
    Finish(FirmwareUpdater::Done);
    EXPECT_FALSE(window->Busy.Get());
    EXPECT_TRUE(session->Suspended.Get());
}

} // namespace
} // namespace plexo::test
