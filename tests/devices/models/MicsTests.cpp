/*
 * Checks the requests that several microphone models send to simulated devices. Bind attaches a
 * model and stops its timer, so a poll happens only when a test calls hiResTimerCallback or Poll.
 * Tests usually clear the reports left by the attach reads, change a property and compare the
 * requests that follow. Readings made by a tick reach the properties through the message loop,
 * which is why Drain comes before those checks.
 */
#include "MicTestSupport.h"

#include "devices/models/Embrelo.h"
#include "devices/models/FurtherMicrophones.h"
#include "devices/models/ShortQueryMicrophones.h"
#include "ManualClock.h"

using plexo::sim::Bytes;

namespace {

class Mics : public plexo::test::MicTest
{
protected:
    // The extra arguments follow the BrisaFx flag in the model's constructor. The clock goes in
    // before the target, because setting the target already starts exchanges with the device.
    template <typename Model, typename... Args>
    std::unique_ptr<Model> Bind(const plexo::sim::SimulatedUsbMicrophone& mic, Args... args)
    {
        auto model = std::make_unique<Model>(rig.Devices(), BrisaFx::On, args...);
        model->SetClock(clock);
        model->target.Set(TargetOf(mic));
        model->stopTimer();
        return model;
    }
    plexo::ManualClock clock {5000.0};
};
using ShortQuery = Mics;

TEST_F(Mics, TolvaSendsHpfAsOnOff)
{
    auto mic = Plug(74);
    mic->SetSetting(1, 2);
    auto model = Bind<TolvaUsb>(*mic, 0);
    EXPECT_EQ(model->hpf.Get().value, 1u) << "any non-zero byte reads as 1";
    mic->ClearOutputReports();
    // The value 2 goes out as 1, since this model sends the filter as off or on.
    model->hpf.Set({2});
    model->hpf.Set({0});
    EXPECT_EQ(Heads(*mic, 8), (std::vector<Bytes> {{1, 0, 1}, {1, 0, 0}}));
}

TEST_F(Mics, CardovaWithoutLevelCommandsNeverSendsFour)
{
    auto mic = Plug(53);
    auto model = Bind<Cardova>(*mic, 1, false);
    mic->ClearOutputReports();
    model->level.Set(30);
    model->levelSwitch.Set(true);
    // Level 30 leaves no request behind, and the switch goes out alone, without a level in front
    // of it.
    EXPECT_EQ(Heads(*mic, 8), (std::vector<Bytes> {{3, 0, 1}}));
}

TEST_F(Mics, CardovaRestoreDefaultsSendsTenAndReadsNothing)
{
    auto mic = Plug(53);
    auto model = Bind<Cardova>(*mic, 1, true);
    mic->ClearOutputReports();
    model->RestoreDefaults();
    // The whole list is compared, so a read after the restore would show up as a second entry.
    EXPECT_EQ(mic->Requests(8), (std::vector<Bytes> {Padded({10, 0, 0}, 27)}));
    model->hiResTimerCallback();
    EXPECT_EQ(Heads(*mic, 8).back(), (Bytes {6, 0, 1})) << "every tick sends the periodic command";
}

TEST_F(Mics, ViskoStiloSendsSevenPeriodicallyAndKeepsUserChanges)
{
    auto mic = Plug(26, 0x0204);
    auto model = Bind<ViskoStilo>(*mic, 0);
    mic->ClearOutputReports();
    model->hiResTimerCallback();
    const auto heads = Heads(*mic, 8);
    ASSERT_FALSE(heads.empty());
    EXPECT_EQ(heads[0], (Bytes {7, 0, 0}));
    EXPECT_EQ(heads.size(), 6u) << "7, then gets 3, 0, 1, 6, 2";
    Drain();

    model->extraSwitch.Set(true);
    // One stale answer: setting 6 still reads 0 although true has just been sent. The first tick
    // meets it and must not undo the change; the second tick gets the device's real value.
    mic->Script().On(8, {6, 1}).Reply(8, Padded({6, 'A', 0}, 27)).Times(1);
    model->hiResTimerCallback();
    Drain();
    EXPECT_TRUE(model->extraSwitch.Get()) << "the stale reading is dropped";
    model->hiResTimerCallback();
    Drain();
    EXPECT_TRUE(model->extraSwitch.Get()) << "the device took it";
}

TEST_F(Mics, ViskoLite2FailedReadSetsNothing)
{
    auto mic = Plug(28);
    mic->SetSetting(0, 1);
    mic->SetSetting(1, 1);
    // Only the read of setting 2 is refused. The device holds 1 for both other settings, so the
    // defaults checked below show that one failed read discards the whole group.
    mic->Script().On(8, {2, 1}).Reply(8, Padded({2, 'N'}, 27));
    auto model = Bind<ViskoLite2>(*mic, 0);
    EXPECT_FALSE(model->pad.Get());
    EXPECT_EQ(model->hpf.Get().value, 0u);
}

TEST_F(ShortQuery, CardinoLevelSwitchSendsLevelThenSwitch)
{
    auto mic = Plug(21, 0x0213);
    mic->SetShortValue('D', 1);
    auto model = Bind<Cardino>(*mic, 0);
    EXPECT_TRUE(model->levelSwitch.Get());
    EXPECT_EQ(model->level.Get(), 91);
    // Switched off first, so that the later true is a change and sends something.
    model->levelSwitch.Set(false);
    mic->ClearOutputReports();
    model->levelSwitch.Set(true);
    // The level goes out before the switch, which uses 0x44, the letter D stored above. Switching
    // off sends no level.
    EXPECT_EQ(mic->Requests(2), (std::vector<Bytes> {Padded({0x4D, 91}, 9), Padded({0x44, 1, 1, 1}, 9)}));
    mic->ClearOutputReports();
    model->levelSwitch.Set(false);
    EXPECT_EQ(mic->Requests(2), (std::vector<Bytes> {Padded({0x44, 1, 0, 0}, 9)}));
}

TEST_F(ShortQuery, UpdateModeIdsGetNoExchange)
{
    auto cardino = Plug(22, 0x0100, "C");
    auto farovin = Plug(77, 0x0100, "F");
    auto a = Bind<Cardino>(*cardino, 0);
    // Built by hand because Bind stops the timer, and the check that it never started would then
    // pass in any case.
    auto b = std::make_unique<Farovin>(rig.Devices(), BrisaFx::On);
    b->target.Set(TargetOf(*farovin));
    EXPECT_FALSE(b->isTimerRunning());
    a->level.Set(5);
    EXPECT_TRUE(cardino->OutputReports().empty());
    EXPECT_TRUE(farovin->OutputReports().empty());
}

TEST_F(ShortQuery, FarovinSilenceClearsStatusFlag)
{
    auto mic = Plug(84);
    mic->SetStatus(1);
    auto model = std::make_unique<Farovin>(rig.Devices(), BrisaFx::On);
    model->target.Set(TargetOf(*mic));
    model->stopTimer();
    model->hiResTimerCallback();
    Drain();
    EXPECT_TRUE(model->statusFlag.Get());
    // The first tick has raised the flag, so the false below comes from this reply and is not just
    // the initial value.
    mic->Script().On(2, {'N'}).Reply(2, Padded({'N', 'N'}, 27));
    model->hiResTimerCallback();
    Drain();
    EXPECT_FALSE(model->statusFlag.Get());
}

} // namespace

// The suite is named after the class; inside this namespace the name is the fixture's.
namespace embrelo_tests {

class Embrelo : public Mics
{
};

TEST_F(Embrelo, LevelMovesInOneTickSendOneCommand)
{
    auto mic = Plug(35);
    auto model = Bind<::Embrelo>(*mic, 0);
    EXPECT_FALSE(mic->Requests(6).empty()) << "both controllers read on report 6";
    mic->ClearOutputReports();
    // A level move is only kept as pending. Of the five values the next Poll sends the last, 50,
    // followed by the periodic command.
    for (std::uint8_t v : {10, 20, 30, 40, 50})
        model->firstLevel.Set(v);
    EXPECT_TRUE(mic->OutputReports().empty());
    model->Poll();
    EXPECT_EQ(Heads(*mic, 10), (std::vector<Bytes> {{2, 0, 50}, {7, 0, 0}}));
    mic->ClearOutputReports();
    model->Poll();
    EXPECT_TRUE(mic->OutputReports().empty()) << "nothing pending, and the periodic command waits a second";
    // A full second since the last periodic command is enough for the next one, which goes out
    // alone as no level is pending.
    clock.Advance(1000.0);
    model->Poll();
    EXPECT_EQ(Heads(*mic, 10), (std::vector<Bytes> {{7, 0, 0}}));
}

TEST_F(Embrelo, SwitchOnSendsLevelFirst)
{
    auto mic = Plug(35);
    mic->SetSetting(2, 64);
    auto model = Bind<::Embrelo>(*mic, -1);
    EXPECT_EQ(model->firstLevel.Get(), 64);
    mic->ClearOutputReports();
    model->firstSwitch.Set(true);
    // Unlike a level move, the switch sends at once, with the level read at attach in front of it.
    EXPECT_EQ(Heads(*mic, 10), (std::vector<Bytes> {{2, 0, 64}, {1, 0, 1}}));
    mic->ClearOutputReports();
    model->Poll();
    EXPECT_TRUE(mic->OutputReports().empty()) << "periodic value -1 sends nothing";
}

} // namespace embrelo_tests
