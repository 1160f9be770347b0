/*
 * Checks the bank of 64 pads: look-up by index, start-up colours, automatic names, the resets that
 * follow a mode change, and the delayed filesChanged signals after a pad is cleared. Setting a
 * property on a pad makes the bank update the values derived from it, so the tests set one and
 * read another. Delayed work runs on a manual clock: advancing it only makes a flush due, and
 * timerCallback then carries it out.
 */
#include "PadTestSupport.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

namespace {

using Mode = KadraPad::ModeType;

// Any index outside 0 to 63 yields the same default pad, which is reached without a bank. Writing
// through a bad index would therefore show up for every other bad index as well.
TEST(PadBank, OutOfRangeIndexesShareTheDefaultPad)
{
    TaloPlexoKadraPads bank;
    EXPECT_EQ(&bank.GetPad(-1), &bank.GetPad(64));
    EXPECT_EQ(&bank.GetPad(-1), &bank.GetPad(1000));
    EXPECT_EQ(&bank.GetPad(-1), &KadraPads::DefaultPad());
    EXPECT_EQ(bank.GetPad(64).mode.Get(), Mode::Empty);
    EXPECT_EQ(&bank.GetPad(63), &bank.pads[63]);
    EXPECT_EQ(bank.range.Get(), (KadraPads::RangeInfo { 64, 8, 0, 7 }));
    EXPECT_EQ(bank.deviceUID.Get(), (BaseSessionInfo::UID { -1, 0 }));
}

TEST(PadBank, StartUpGivesEachPadAPaletteColour)
{
    plexo::test::PadBankEnvironment env;
    EXPECT_EQ(env.bank.GetPad(0).colour.Get().getARGB(), 0xFFFF0000u);
    EXPECT_EQ(env.bank.GetPad(11).colour.Get().getARGB(), 0xFFFF00B8u);
    // The palette has 12 colours and repeats: pad 12 gets entry 0 again, and pad 63 gets entry 3,
    // since 63 = 5 * 12 + 3.
    EXPECT_EQ(env.bank.GetPad(12).colour.Get().getARGB(), 0xFFFF0000u);
    EXPECT_EQ(env.bank.GetPad(63).colour.Get().getARGB(), 0xFFFAFF00u);
    ASSERT_EQ(env.bank.palette.Get().size(), 12u);
    EXPECT_EQ(env.bank.palette.Get()[7].getARGB(), 0xFF00D1FFu);
}

TEST(PadBank, NamesFollowModeAndCount)
{
    // Only these two keys have a translation, so the mixer and sound names below appear as their
    // raw keys. It must be installed before the modes are set, because the names are made at that
    // moment.
    plexo::test::ScopedTranslations translations("\"VOICE_EFFECT\" = \"Voice Effect\"\n\"Midi\" = \"MIDI\"");
    TaloPlexoKadraPads bank;

    bank.GetPad(4).mode.Set(Mode::Mixer);
    bank.GetPad(9).mode.Set(Mode::Mixer);
    bank.GetPad(20).mode.Set(Mode::Mixer);
    // The number is the pad's place among pads of the same mode, not its index: pads 4, 9 and 20
    // become 1, 2 and 3.
    EXPECT_EQ(bank.GetPad(4).name.Get(), "MIXER_ACTION 1");
    EXPECT_EQ(bank.GetPad(9).name.Get(), "MIXER_ACTION 2");
    EXPECT_EQ(bank.GetPad(20).name.Get(), "MIXER_ACTION 3");

    bank.GetPad(1).mode.Set(Mode::Midi);
    bank.GetPad(2).mode.Set(Mode::Midi);
    bank.GetPad(5).mode.Set(Mode::Midi);
    EXPECT_EQ(bank.GetPad(5).name.Get(), "MIDI 3");
    EXPECT_EQ(bank.GetPad(5).midiNumber.Get(), 3);

    bank.GetPad(30).mode.Set(Mode::Effects);
    EXPECT_EQ(bank.GetPad(30).name.Get(), "Voice Effect 1");

    auto& sound = bank.GetPad(40);
    sound.mode.Set(Mode::Sound);
    EXPECT_EQ(sound.name.Get(), "SOUNDPAD_SOUND 1");
    sound.soundPath.Set("/any/where/Rimshot.wav");
    EXPECT_EQ(sound.name.Get(), "Rimshot");
    // A file name replaces the numbered name only while a path is set; emptying the path brings
    // the numbered name back.
    sound.soundPath.Set("");
    EXPECT_EQ(sound.name.Get(), "SOUNDPAD_SOUND 1");

    bank.GetPad(30).mode.Set(Mode::Empty);
    EXPECT_EQ(bank.GetPad(30).name.Get(), "");
}

TEST(PadBank, ModeChangeResetsRuntimeStateAndSeedsTheFirstInput)
{
    TaloPlexoKadraPads bank;
    auto& pad = bank.GetPad(6);
    pad.mode.Set(Mode::Effects);
    EXPECT_EQ(pad.fxInput1.Get(), 0);

    // A value chosen by the user survives the next mode change, while active and progress describe
    // a running pad and are reset.
    pad.fxInput1.Set(3);
    pad.active.Set(true);
    pad.progress.Set(0.4f);
    pad.mode.Set(Mode::Mixer);
    EXPECT_EQ(pad.fxInput1.Get(), 3);
    EXPECT_FALSE(pad.active.Get());
    EXPECT_EQ(pad.progress.Get(), 0.0f);
}

TEST(PadBank, FilesChangedIsSetAt500AndAgainAt1500MsAfterCleared)
{
    plexo::test::PadBankEnvironment env;
    auto& pad = env.bank.GetPad(2);
    pad.mode.Set(Mode::Sound);
    pad.soundPath.Set(env.PadFile(3, "Sound", "a.wav"));
    // One Clear queues two flushes, due 500 ms and 1500 ms later. The test stops 1 ms before each
    // one to pin the exact moment.
    pad.Clear(false);
    auto& flushes = env.bank.GetDelayedFlushes();

    env.clock.Advance(499);
    flushes.timerCallback();
    EXPECT_FALSE(env.bank.filesChanged.Get());
    env.clock.Advance(1);
    flushes.timerCallback();
    EXPECT_TRUE(env.bank.filesChanged.Get());

    // Without this reset the second flush could not be told apart from the first.
    env.bank.filesChanged.Set(false); // its consumer took it
    env.clock.Advance(999);
    flushes.timerCallback();
    EXPECT_FALSE(env.bank.filesChanged.Get());
    env.clock.Advance(1);
    flushes.timerCallback();
    EXPECT_TRUE(env.bank.filesChanged.Get());
    EXPECT_EQ(flushes.NumPending(), 0u);
}

TEST(PadBank, PendingFlushesDieWithTheBank)
{
    // Declared before the bank, which keeps using it, so it must outlive it.
    plexo::ManualClock clock;
    auto bank = std::make_unique<TaloPlexoKadraPads>(clock);
    bank->GetPad(0).Clear(false);
    EXPECT_EQ(bank->GetDelayedFlushes().NumPending(), 2u);
    bank.reset(); // the timer stops with it: nothing runs later
    clock.Advance(2000);
    // A new bank on the same clock runs its own flushes and nothing of the old one.
    TaloPlexoKadraPads next(clock);
    next.GetPad(0).Clear(false);
    // Lowered after Clear, so that a true value at the end can only come from a flush.
    next.filesChanged.Set(false);
    // 2000 ms is past both due times, so a single callback runs the two flushes together.
    clock.Advance(2000);
    next.GetDelayedFlushes().timerCallback();
    EXPECT_EQ(next.GetDelayedFlushes().NumPending(), 0u);
    EXPECT_TRUE(next.filesChanged.Get());
}

TEST(PadBank, ASecondDeviceChangeEmitsNothing)
{
    TaloPlexoKadraPads bank;
    bank.StartUp();
    int changes = 0;
    // Connected after StartUp, so the palette set there is not counted.
    sigslot::scoped_connection watch = bank.palette.Changed.connect([&] { ++changes; });
    bank.OnDeviceChanged({ -1, 0 });
    bank.deviceUID.Set({ 3, BaseSessionInfo::ViskoLite2 });
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(bank.palette.Get(), KadraPads::PaletteTable(true));
}

TEST(PadBank, MixerActionDefaults)
{
    TaloPlexoKadraPads bank;
    auto& pad = bank.GetPad(0);
    using Action = KadraPad::MixerActionType;
    using Trigger = KadraPad::TriggerModeType;
    const struct
    {
        Action action;
        Trigger trigger;
    } cases[] = { { Action::FADE_IN_OUT, Trigger::Latching }, { Action::BACK_CHANNEL, Trigger::Latching },
                  { Action::CENSOR, Trigger::Momentary },      { Action::DUCKING, Trigger::Momentary },
                  { Action::TRASH_TALK, Trigger::Momentary } };
    for (const auto& c : cases)
    {
        // Both values differ from the fade defaults of 3 s and false. The fade action must
        // overwrite them, and the other actions must leave 1 s and true alone.
        pad.fadeInSeconds.Set(1.0f);
        pad.fadeExcludeHost.Set(true);
        pad.mixerAction.Set(c.action);
        // Called directly, as this bank has no mixer attached. The cases share one pad, so CENSOR
        // has to turn the Latching left by BACK_CHANNEL back into Momentary.
        bank.ApplyMixerActionDefaults(0);
        EXPECT_EQ(pad.triggerMode.Get(), c.trigger) << static_cast<int>(c.action);
        const bool fade = c.action == Action::FADE_IN_OUT;
        EXPECT_EQ(pad.fadeInSeconds.Get(), fade ? 3.0f : 1.0f);
        EXPECT_EQ(pad.fadeExcludeHost.Get(), !fade);
    }
}

} // namespace
