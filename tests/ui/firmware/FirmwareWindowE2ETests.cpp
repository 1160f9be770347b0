// The firmware window end to end: the real updater and its engine on a simulated microphone, with a simulated
// wireless receiver listed beside it, driven through the window's buttons. (Run it under the TSan preset as well.)

#include "FirmwareWindowRig.h"

#include "updates/engines/GenericFirmwareUpdater.h"
#include "sim/SimulatedUpdatableMicrophone.h"
#include "sim/SimulatedWirelessUpdateDevice.h"

namespace plexo::test {
namespace {

class FirmwareWindowE2E : public FirmwareWindowRigWith<GenericFirmwareUpdater>
{
protected:
    FirmwareWindowE2E()
    {
        // The version of the image the program carries for the microphone.
        FirmwareOfferList() = { { 53, FirmwareVersion { 1, 0, 9 }, "Mic", {}, false } };
    }
};

TEST_F(FirmwareWindowE2E, UpdateAllAfterTheWarningUpdatesWhatNeedsItThenCloses)
{
    juce::LookAndFeel::getDefaultLookAndFeel().setUsingNativeAlertWindows(false);
    auto mic = rig.PlugNew<sim::SimulatedUpdatableMicrophone>(53, "MIC1", 0x0100, 54);
    mic->SetVersionAfterUpdate(0x0109);
    // A receiver newer than anything offered: it is listed (so the warning shows) and never downgraded.
    auto receiver = rig.PlugNew<sim::SimulatedWirelessUpdateDevice>(42, "RX1", 0x0990);
    receiver->SetValue(0, { 80 }); // battery 80 %

    juce::Component anchor;
    anchor.setBounds(0, 0, 800, 600);
    window->Show(anchor);
    ASSERT_TRUE(window->Shown.Get());
    auto& c = window->Content();
    ASSERT_EQ(c.Rows().size(), 2u);
    CheckBatteries();

    std::vector<FirmwareUpdater::State> ends;
    bool wasBusy = false;
    sigslot::scoped_connection busyWatch = window->Busy.Changed.connect([&](const bool& b) { wasBusy = wasBusy || b; });
    sigslot::scoped_connection watch = updater->Finished.connect([&](FirmwareUpdater::State s) { ends.push_back(s); });

    c.buttonClicked(&c.updateAllButton);
    ASSERT_TRUE(c.warning.isVisible()) << "a wireless device is listed";
    c.warning.readyButton.triggerClick();
    ASSERT_TRUE(RunMessageLoopUntil(
        [&] {
            mic->ApplyRestart(rig);
            return !ends.empty() && !window->Busy.Get();
        }));

    EXPECT_TRUE(wasBusy);
    EXPECT_EQ(ends, std::vector<FirmwareUpdater::State> { FirmwareUpdater::Done });
    EXPECT_FALSE(mic->ReceivedImage().empty());
    EXPECT_FALSE(window->Busy.Get());
    EXPECT_FALSE(session->Suspended.Get());
    ASSERT_EQ(c.Rows().size(), 2u);
    CheckBatteries();
    for (auto& row : c.Rows())
    {
        SCOPED_TRACE(row->Name.Get().toStdString());
        EXPECT_FALSE(row->Failed.Get());
        EXPECT_TRUE(row->tick.isVisible());
    }
    SaveScreenshot(c, "firmware/e2e-done");

    c.closeButton.triggerClick();
    RunMessageLoopUntil([&] { return !window->Shown.Get(); });
    EXPECT_FALSE(window->Shown.Get());
    EXPECT_FALSE(window->isOnDesktop());
}

} // namespace
} // namespace plexo::test
