/*
 * Checks the Orla models against simulated microphones: the attach sequence, the order of writes,
 * the periodic command, and how polled readings meet local changes. Unless a test keeps the timer,
 * it drives each tick through hiResTimerCallback. A tick only posts what it read, so Drain has to
 * pump the message loop before a property shows it. In requests on report 8 the first byte selects
 * the setting, and the second is 1 for a get and 0 for a set.
 */
#include "MicTestSupport.h"

#include "Fixtures.h"
#include "devices/models/OrlaSeries.h"
#include "sim/SimulatedWirelessDevice.h"
#include "ManualClock.h"

using plexo::sim::Bytes;

namespace {

class Orla : public plexo::test::MicTest
{
protected:
    template <typename Model = OrlaBasso>
    std::unique_ptr<Model> Bind(const plexo::sim::SimulatedUsbMicrophone& mic, bool keepTimer = false)
    {
        auto model = std::make_unique<Model>(rig.Devices(), BrisaFx::On, 0);
        // Must precede the target: attaching sends the first periodic command, and later ticks
        // measure their interval from it.
        model->SetClock(clock);
        model->target.Set(TargetOf(mic));
        if (keepTimer)
            model->polling.Set(true); // as the session does once it owns the object
        return model;                 // else no timer runs: the test drives the ticks
    }

    // Pads to the full request length, so tests can compare whole requests and not just their
    // heads.
    static Bytes Settings(Bytes head) { return Padded(std::move(head), 27); }

    plexo::ManualClock clock {10000.0};
};

TEST_F(Orla, UpdateModeProductGetsNoExchange)
{
    auto mic = Plug(52);
    // Polling is asked for here, yet the timer must stay off for this product.
    auto model = Bind(*mic, true);
    EXPECT_FALSE(model->isTimerRunning());
    model->level.Set(3);
    model->RestoreDefaults();
    EXPECT_TRUE(mic->OutputReports().empty());
}

TEST_F(Orla, LevelSwitchSendsTheLevelFirst)
{
    auto mic = Plug(51);
    auto model = Bind(*mic);
    // Set before the reports are cleared, so the 40 seen below was sent because of the switch.
    model->level.Set(40);
    mic->ClearOutputReports();

    model->levelSwitch.Set(true);
    EXPECT_EQ(mic->Requests(8), (std::vector<Bytes> {Settings({4, 0, 40}), Settings({3, 0, 1})}));
    mic->ClearOutputReports();
    model->levelSwitch.Set(false);
    EXPECT_EQ(mic->Requests(8), (std::vector<Bytes> {Settings({3, 0, 0})}));
}

TEST_F(Orla, RestoreOnAttachSendsPeriodicThenRestoreThenReads)
{
    auto mic = Plug(51);
    mic->SetSetting(1, 2);
    mic->SetSetting(3, 1);
    mic->SetSetting(4, 33);
    StoreGate(*mic);
    auto model = std::make_unique<OrlaBasso>(rig.Devices(), BrisaFx::On, 0);
    // Has to be set before the target, since setting the target runs the attach. It works once:
    // the attach resets it to false.
    model->restoreOnAttach.Set(true);
    model->target.Set(TargetOf(*mic));
    model->stopTimer();

    EXPECT_FALSE(model->restoreOnAttach.Get());
    EXPECT_EQ(mic->RestoreCount(9), 1);
    EXPECT_EQ(model->hpf.Get().value, 2u);
    EXPECT_TRUE(model->levelSwitch.Get());
    EXPECT_EQ(model->level.Get(), 33);

    const auto expected = plexo::sim::ParseHexLines(
        plexo::test::Fixture("mics/orla-basso-restore-attach.hex").loadFileAsString().toStdString());
    std::vector<Bytes> wire;
    for (const auto& r : mic->OutputReports())
        wire.push_back(r.bytes);
    EXPECT_EQ(wire, expected) << plexo::sim::ToHexLines(mic->OutputReports());
    // With the variable set, the log just recorded is written to that folder as a new fixture. The
    // comparison above still uses the stored one.
    if (const char* out = std::getenv("PLEXO_WRITE_FIXTURES"))
        juce::File(out).getChildFile("orla-basso-restore-attach.hex").replaceWithText(plexo::sim::ToHexLines(mic->OutputReports()));
}

TEST_F(Orla, FailedGetOfLevelSwitchKeepsEverySetting)
{
    auto mic = Plug(62);
    mic->SetSetting(1, 2);
    // Setting 1 is read before the refused setting 3, but its value 2 is dropped as well, so hpf
    // keeps its default.
    mic->Script().On(8, {3, 1}).Reply(8, Settings({3, 'N'}));
    auto model = Bind<OrlaAlto>(*mic);
    EXPECT_EQ(model->hpf.Get().value, 0u);
    EXPECT_EQ(mic->Requests(8).size(), 4u) << "6, 8, 1, 3 and no more";
}

TEST_F(Orla, PeriodicCommandAtLeastASecondApart)
{
    auto mic = Plug(58);
    auto model = Bind<OrlaTenor>(*mic);
    const auto periodicCount = [&] {
        int n = 0;
        for (const auto& r : mic->Requests(8))
            n += r[0] == 6;
        return n;
    };
    EXPECT_EQ(periodicCount(), 1) << "at attach";
    // The second is counted from the last command sent: at +1500 only 500 ms have passed since the
    // one at +1000, at +2200 it is 1200 ms.
    for (double step : {500.0, 499.0, 1.0, 500.0, 700.0})
    {
        clock.Advance(step);
        model->hiResTimerCallback();
    }
    EXPECT_EQ(periodicCount(), 3) << "at +1000 and +2200, not at +500, +999 or +1500";
}

TEST_F(Orla, StaleInputMuteReadingIsDropped)
{
    auto mic = Plug(51);
    auto model = Bind(*mic);
    model->inputMute.Set(true);
    EXPECT_EQ(mic->Setting(8), 1);

    mic->Script().On(8, {8, 1}).Reply(8, Settings({8, 'A', 0})).Times(1); // read before the change landed
    model->hiResTimerCallback();
    Drain();
    EXPECT_TRUE(model->inputMute.Get());

    // No local change is outstanding now, so the same 0 that was dropped before is accepted.
    mic->SetSetting(8, 0); // the user muted on the device
    mic->ClearOutputReports();
    model->hiResTimerCallback();
    Drain();
    EXPECT_FALSE(model->inputMute.Get());
    for (const auto& r : mic->Requests(8))
        EXPECT_EQ(r[1], 1) << "a polled value is not sent back";
}

TEST_F(Orla, PostedReadingAfterDestructionDoesNothing)
{
    auto mic = Plug(51);
    auto model = Bind(*mic);
    mic->SetSetting(8, 1);
    // The reading is posted, but the loop runs only after the model is gone, so the call arrives
    // without an object to act on.
    model->hiResTimerCallback();
    const auto sentBefore = mic->OutputReports().size();
    model.reset();
    Drain();
    EXPECT_EQ(mic->OutputReports().size(), sentBefore) << "nothing reached the device after destruction";
}

TEST_F(Orla, TenorReadsHfBoostAfterTheSettings)
{
    auto mic = Plug(58);
    mic->SetSetting(2, 1);
    auto model = Bind<OrlaTenor>(*mic);
    EXPECT_TRUE(model->hfBoost.Get());
    mic->ClearOutputReports();
    model->hfBoost.Set(false);
    EXPECT_EQ(Heads(*mic, 8), (std::vector<Bytes> {{2, 0, 0}}));
}

TEST_F(Orla, DetachStopsTheTimerAndKeepsValues)
{
    auto mic = Plug(51);
    mic->SetSetting(4, 12);
    auto model = Bind(*mic, true);
    EXPECT_TRUE(model->isTimerRunning());
    // Detaching leaves the level at the 12 read from the device and does not return it to a
    // default.
    model->target.Set(-1);
    EXPECT_FALSE(model->isTimerRunning());
    EXPECT_EQ(model->level.Get(), 12);
}

TEST_F(Orla, RestoreDefaultsSignalReadsAgain)
{
    auto mic = Plug(51);
    auto model = Bind(*mic);
    // Changed on the device without the model knowing, so 77 can only come from a new read after
    // the restore.
    mic->SetSetting(4, 77);
    model->RestoreDefaults();
    EXPECT_EQ(mic->RestoreCount(9), 1);
    EXPECT_EQ(model->level.Get(), 77);
}

} // namespace
