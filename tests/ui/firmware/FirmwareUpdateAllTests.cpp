// "Update All": which devices it takes, in which order, and the wireless warning in front of it.

#include "FirmwareWindowRig.h"

namespace plexo::test {
namespace {

// Runs queued updates against the scripted updater, which only records its target, so a test has
// to report the end of a job itself. Starting from the button or UpdateAll() sets updater->Target
// to the first device and leaves the others in Jobs().Queue. RunOne() then plays one job to its
// end, during which the component puts the next device into Target, until Target is back at -1 and
// Busy falls. With a wireless row listed, the warning comes first and nothing reaches the updater
// until it is answered with ready or continue.
class FirmwareUpdateAll : public FirmwareWindowRig
{
protected:
    FirmwareUpdateAll()
    {
        // The rig offers only products 76 and 41, so the charge case and product 53 would have
        // nothing to update to. A device plugged with 0x0100 reports 1.0.0 and is therefore older
        // than these 2.0.0 offers.
        FirmwareOfferList().push_back({ 90, FirmwareVersion { 2, 0, 0 }, "Charge case", {}, false });
        FirmwareOfferList().push_back({ 53, FirmwareVersion { 2, 0, 0 }, "Mic", {}, false });
    }
    /** Runs the current target to its end as the updater reports it; returns the target that ran. */
    int RunOne(FirmwareUpdater::State state = FirmwareUpdater::Done)
    {
        // Read before the job ends, because the component may already have set the next device
        // when Finished returns.
        const int t = updater->Target.Get();
        updater->StateChanged(FirmwareUpdater::Updating);
        EXPECT_TRUE(window->Busy.Get());
        // The updater has to be idle before Finished is raised; clearing the target afterwards
        // would wipe the next one set in response.
        updater->Target.Set(-1);
        updater->Finished(state);
        return t;
    }
};

TEST_F(FirmwareUpdateAll, MicrophonesInRowOrderThenTheChargeCase)
{
    // Plugged first although it has to come last, so the order of arrival cannot produce the
    // expected result by chance.
    auto chargeCase = Plug(90, "C1", 0x0100);
    Plug(76, "M1", 0x0100);
    Plug(53, "M2", 0x0100);
    window->Shown.Set(true);
    auto& c = Component();
    c.buttonClicked(&c.updateAllButton);
    std::vector<int> order;
    while (updater->Target.Get() != -1)
        order.push_back(RunOne());
    // Taken from the rows rather than from the plugging order, since the queue follows the list as
    // shown.
    std::vector<int> expected;
    for (auto& row : c.Rows())
        if (row->uid.commsUID != rig.TargetOf(*chargeCase))
            expected.push_back(row->uid.commsUID);
    expected.push_back(rig.TargetOf(*chargeCase));
    EXPECT_EQ(order, expected);
    EXPECT_EQ(expected.size(), 3u);
    EXPECT_FALSE(window->Busy.Get());
    EXPECT_TRUE(c.Jobs().Queue.empty());
}

TEST_F(FirmwareUpdateAll, LeavesOutNewerCriticalAndEngineLessDevices)
{
    Plug(76, "NEWER", 0x0300);          // newer than the offered 2.0.0
    Plug(48, "NOENGINE", 0x0100);       // no update engine serves it
    auto older = Plug(76, "OLDER", 0x0100);
    window->Shown.Set(true);
    auto& c = Component();
    c.UpdateAll();
    EXPECT_EQ(updater->Target.Get(), rig.TargetOf(*older));
    EXPECT_TRUE(c.Jobs().Queue.empty());
}

TEST_F(FirmwareUpdateAll, FailedDeviceDoesNotStopTheQueue)
{
    auto a = Plug(76, "M1", 0x0100);
    auto b = Plug(76, "M2", 0x0100);
    window->Shown.Set(true);
    auto& c = Component();
    c.UpdateAll();
    auto first = updater->Target.Get() == rig.TargetOf(*a) ? a : b;
    auto second = first == a ? b : a;
    // Leaves while it is the running target; its row survives because the list is frozen during a
    // job.
    rig.Unplug(first);
    EXPECT_EQ(RunOne(FirmwareUpdater::Failed), rig.TargetOf(*first));
    EXPECT_EQ(updater->Target.Get(), rig.TargetOf(*second));
    EXPECT_TRUE(window->Busy.Get());
    RunOne();
    EXPECT_FALSE(window->Busy.Get());
    ASSERT_EQ(c.Rows().size(), 2u);
    for (auto& row : c.Rows())
    {
        const bool gone = row->identity == (first == a ? "M1" : "M2");
        EXPECT_EQ(row->Failed.Get(), gone);
        EXPECT_EQ(row->Connected.Get(), !gone);
    }
}

class WirelessWarning : public FirmwareUpdateAll
{
};

TEST_F(WirelessWarning, UpdateAllWithAWirelessRowAsksFirst)
{
    auto tx = Plug(41, "T1", 0x0100);
    auto mic = Plug(76, "M1", 0x0100);
    window->Shown.Set(true);
    auto& c = Component();
    auto& warning = c.warning;
    c.buttonClicked(&c.updateAllButton);
    EXPECT_TRUE(warning.isVisible());
    // A commsUID of -1 stands for all devices; a request from a row's own button carries that
    // row's uid instead.
    EXPECT_EQ(warning.Target.Get(), (BaseSessionInfo::UID { -1, 0 }));
    EXPECT_EQ(warning.Mode.Get(), FirmwareUpdateComponent::WirelessWarning::Ask);
    EXPECT_EQ(warning.readyButton.getBounds(), juce::Rectangle<int>(39, 250, 367, 39));
    EXPECT_EQ(warning.notReadyButton.getBounds(), juce::Rectangle<int>(39, 295, 367, 39));
    EXPECT_TRUE(warning.readyButton.isVisible());
    EXPECT_FALSE(warning.goBackButton.isVisible());
    SaveScreenshot(c, "firmware/warning-ask");

    warning.buttonClicked(&warning.notReadyButton);
    EXPECT_EQ(warning.Mode.Get(), FirmwareUpdateComponent::WirelessWarning::Warn);
    EXPECT_TRUE(warning.continueButton.isVisible());
    SaveScreenshot(c, "firmware/warning-warn");

    // "Go Back" hides it, keeps the target and queues nothing; the next showing starts on the question.
    warning.buttonClicked(&warning.goBackButton);
    EXPECT_FALSE(warning.isVisible());
    EXPECT_EQ(warning.Target.Get(), (BaseSessionInfo::UID { -1, 0 }));
    EXPECT_EQ(updater->Target.Get(), -1);
    warning.Shown.Set(true);
    EXPECT_EQ(warning.Mode.Get(), FirmwareUpdateComponent::WirelessWarning::Ask);

    // Going on updates every device that needs it; the transmitter still checks its battery, so only the
    // microphone is taken.
    warning.buttonClicked(&warning.readyButton);
    EXPECT_FALSE(warning.isVisible());
    EXPECT_EQ(updater->Target.Get(), rig.TargetOf(*mic));
}

TEST_F(WirelessWarning, RowButtonOfAWirelessDeviceAsksForThatDevice)
{
    Plug(41, "T1", 0x0100);
    window->Shown.Set(true);
    auto& c = Component();
    const auto uid = Row(0).uid;
    c.OnRequestUpdate(uid);
    EXPECT_TRUE(c.warning.isVisible());
    EXPECT_EQ(c.warning.Target.Get(), uid);
    c.warning.Mode.Set(FirmwareUpdateComponent::WirelessWarning::Warn);
    c.warning.buttonClicked(&c.warning.continueButton);
    // Unlike Update All, this request goes through while the row's battery has not been checked
    // yet.
    EXPECT_EQ(updater->Target.Get(), uid.commsUID);
}

TEST_F(WirelessWarning, LookAndFeelDrawsDisabledButtonsAtHalfAlpha)
{
    FirmwareUpdateComponent::LookAndFeel laf;
    juce::TextButton button("Yes");
    button.setSize(112, 33);
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(0xFFC20000u));
    button.setLookAndFeel(&laf);
    auto centreOf = [&] {
        // Starts fully transparent, so the alpha read back is that of the drawn background alone.
        juce::Image image(juce::Image::ARGB, 112, 33, true);
        juce::Graphics g(image);
        laf.drawButtonBackground(g, button, button.findColour(juce::TextButton::buttonColourId), false, false);
        return image.getPixelAt(5, 16);
    };
    EXPECT_EQ(centreOf().getAlpha(), 0xFF);
    button.setEnabled(false);
    // Half of 255 is 127.5, which may be rounded either way, hence the tolerance of 1.
    EXPECT_NEAR(centreOf().getAlpha(), 0x80, 1);
    button.setLookAndFeel(nullptr);
}

} // namespace
} // namespace plexo::test
