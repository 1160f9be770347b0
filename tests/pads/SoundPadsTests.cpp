#include "pads/SoundPads.h"

#include "AllocationCounter.h"
#include "PadTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Mode = KadraPad::ModeType;
using PressMode = KadraPad::PressModeType;
constexpr int block = 128;

// The engine on a started bank, at 48 kHz / 128. The read-ahead thread is stopped: the tests fill the
// rings themselves, and the test thread stands in for the audio thread.
struct Engine
{
    // Every pad reads on a thread of its own; the tests fill the rings themselves, so all of them stop.
    Engine()
    {
        for (int i = 0; i < SoundPads::numPlayers; ++i)
            sound.ThreadOf(i).stopThread(2000);
    }

    KadraPad& SoundPad(int index, int frames, PressMode pressMode = PressMode::Toggle)
    {
        auto& pad = env.bank.GetPad(index);
        pad.mode.Set(Mode::Sound);
        pad.pressMode.Set(pressMode);
        pad.soundPath.Set(env.PadFile(index + 1, "Sound", "s.wav", frames));
        return pad;
    }

    // One audio block: fills the playing players' rings as the read-ahead would, then renders them all.
    void Render(int blocks = 1)
    {
        juce::AudioBuffer<float> out(2, block);
        for (int b = 0; b < blocks; ++b)
        {
            for (auto& player : sound.players)
                plexo::test::FillForBlock(*player, block);
            out.clear();
            sound.Render(out);
        }
    }

    plexo::test::PadEngineEnvironment env { block };
    SoundPads sound { env.bank, env.formats, env.settings };
};

TEST(SoundPads, EnablingFollowsSoundPadsAndDisablingStopsAll)
{
    Engine e;
    auto& pad = e.SoundPad(3, 4800);
    EXPECT_TRUE(e.sound.GetPlayer(3).path.Get().isEmpty()); // not followed while disabled
    e.sound.enabled.Set(true);
    EXPECT_EQ(e.sound.GetPlayer(3).path.Get(), pad.soundPath.Get());
    EXPECT_EQ(e.sound.GetPlayer(3).sampleRate.Get(), 48000.0);

    plexo::test::Press(pad);
    EXPECT_TRUE(e.sound.GetPlayer(3).IsPlayRequested());
    e.sound.enabled.Set(false);
    EXPECT_FALSE(e.sound.GetPlayer(3).IsPlayRequested());
    plexo::test::Press(pad); // no longer followed
    EXPECT_FALSE(e.sound.GetPlayer(3).IsPlayRequested());
}

TEST(SoundPads, ProgressIsFollowedOnlyWhileAPadPlays)
{
    Engine e;
    e.sound.enabled.Set(true);
    auto& pad = e.SoundPad(0, 48000);
    EXPECT_FALSE(e.sound.IsFollowingProgress()) << "no pad plays";
    plexo::test::Press(pad);
    EXPECT_TRUE(e.sound.IsFollowingProgress());
    plexo::test::Press(pad);
    EXPECT_FALSE(pad.active.Get());
    EXPECT_FALSE(e.sound.IsFollowingProgress());
}

TEST(SoundPads, ToggleWithoutReplayResumesWhereItPaused)
{
    Engine e;
    e.sound.enabled.Set(true);
    auto& pad = e.SoundPad(0, 48000);
    pad.replay.Set(false);
    auto& player = e.sound.GetPlayer(0);

    plexo::test::Press(pad);
    ASSERT_TRUE(player.IsPlayRequested());
    e.Render(10);
    EXPECT_EQ(player.position.load(), 1280u);

    plexo::test::Press(pad);
    EXPECT_FALSE(pad.active.Get());
    EXPECT_FALSE(player.IsPlayRequested());
    EXPECT_EQ(player.position.load(), 1280u);

    plexo::test::Press(pad);
    EXPECT_TRUE(player.IsPlayRequested());
    EXPECT_EQ(player.position.load(), 1280u);
    e.Render();
    EXPECT_EQ(player.position.load(), 1408u);

    pad.replay.Set(true); // a change of replay stops the player
    EXPECT_FALSE(player.IsPlayRequested());
    EXPECT_EQ(player.position.load(), 0u);
}

TEST(SoundPads, OneShotNeverLoopsButToggleDoes)
{
    Engine e;
    e.sound.enabled.Set(true);
    auto& pad = e.SoundPad(2, 4800, PressMode::OneShot);
    pad.loop.Set(true);
    EXPECT_FALSE(e.sound.GetPlayer(2).loop.Get());
    pad.pressMode.Set(PressMode::Toggle);
    EXPECT_TRUE(e.sound.GetPlayer(2).loop.Get());
    pad.loop.Set(false);
    EXPECT_FALSE(e.sound.GetPlayer(2).loop.Get());
}

TEST(SoundPads, OneShotPressedWhilePlayingRestarts)
{
    Engine e;
    e.sound.enabled.Set(true);
    auto& pad = e.SoundPad(1, 48000, PressMode::OneShot);
    auto& player = e.sound.GetPlayer(1);
    plexo::test::Press(pad);
    e.Render(4);
    EXPECT_EQ(player.position.load(), 512u);
    plexo::test::Press(pad);
    EXPECT_TRUE(pad.active.Get());
    EXPECT_TRUE(player.IsPlayRequested());
    EXPECT_EQ(player.position.load(), 0u);
}

TEST(SoundPads, FileEndDropsActiveAtTheNextPlayerTick)
{
    Engine e;
    e.sound.enabled.Set(true);
    auto& pad = e.SoundPad(5, 300, PressMode::OneShot);
    auto& player = e.sound.GetPlayer(5);
    plexo::test::Press(pad);
    player.timerCallback();
    ASSERT_TRUE(pad.active.Get());
    e.Render(4);
    EXPECT_TRUE(pad.active.Get()); // nothing changes until the tick
    player.timerCallback();
    EXPECT_FALSE(player.isPlaying.Get());
    EXPECT_FALSE(pad.active.Get());
}

TEST(SoundPads, BankChangeRefreshesProgressAtOnce)
{
    Engine e;
    e.sound.enabled.Set(true);
    auto& pad = e.SoundPad(9, 48000);
    auto& player = e.sound.GetPlayer(9);
    plexo::test::Press(pad);
    e.Render(75); // 9600 of 48000 samples
    player.timerCallback();
    ASSERT_FLOAT_EQ(player.progress.Get(), 0.2f);

    pad.progress.Set(0.0f);
    e.sound.timerCallback(); // bank 0 shown: pad 9 is not refreshed
    EXPECT_EQ(pad.progress.Get(), 0.0f);
    e.env.bank.bankIndex.Set(1);
    EXPECT_FLOAT_EQ(pad.progress.Get(), 0.2f);
}

TEST(SoundPads, LeavingTheSoundModeStopsThePlayerBeforeTheModeIsStored)
{
    Engine e;
    e.sound.enabled.Set(true);
    auto& pad = e.SoundPad(7, 48000);
    auto& player = e.sound.GetPlayer(7);
    plexo::test::Press(pad);
    ASSERT_TRUE(player.IsPlayRequested());

    bool playingWhenStored = true;
    sigslot::scoped_connection watch = pad.mode.Changing.connect([&] { playingWhenStored = player.IsPlayRequested(); });
    pad.mode.Set(Mode::Effects);
    EXPECT_FALSE(playingWhenStored);
    plexo::test::Press(pad); // an Effects pad: its activity no longer reaches the player
    EXPECT_FALSE(player.IsPlayRequested());
}

// The rest check's one load stands for a look at every player: after each step of play, pause, restart, seek,
// hand-over and stop, on one pad or several, it says silent exactly when no player is asked to play, and a pad
// that starts is seen at once.
TEST(SoundPads, IsSilentFollowsEveryPlayRequestAtOnce)
{
    Engine e;
    e.sound.enabled.Set(true);
    auto& toggle = e.SoundPad(0, 48000);
    auto& oneShot = e.SoundPad(5, 48000, PressMode::OneShot);
    auto& last = e.SoundPad(KadraPads::numPads - 1, 300, PressMode::OneShot);
    toggle.replay.Set(false);
    auto& player = e.sound.GetPlayer(0);

    struct Step { const char* name; std::function<void()> act; };
    const Step steps[] = {
        { "a toggle pad starts", [&] { plexo::test::Press(toggle); } },
        { "it renders", [&] { e.Render(3); } },
        { "it pauses", [&] { plexo::test::Press(toggle); } },
        { "it resumes", [&] { plexo::test::Press(toggle); } },
        { "a one-shot starts beside it", [&] { plexo::test::Press(oneShot); } },
        { "the one-shot restarts while playing", [&] { plexo::test::Press(oneShot); } },
        { "a seek while playing hands the stream over", [&] { player.SetPosition(4800); } },
        { "a seek while paused", [&] { plexo::test::Press(toggle); player.SetPosition(9600); } },
        { "a new path stops it", [&] { plexo::test::Press(toggle); player.path.Set({}); } },
        { "the last pad starts", [&] { plexo::test::Press(last); } },
        { "it runs past its end and stops at the tick", [&] { e.Render(4); e.sound.GetPlayer(KadraPads::numPads - 1).timerCallback(); } },
        { "disabling stops every pad", [&] { e.sound.enabled.Set(false); } },
        { "a player started directly", [&] { e.sound.GetPlayer(7).Play(); } },
        { "and stopped directly", [&] { e.sound.GetPlayer(7).Stop(); } },
    };
    bool sawPlay = false;
    for (const auto& step : steps)
    {
        step.act();
        bool anyRequested = false;
        for (int i = 0; i < SoundPads::numPlayers; ++i)
            anyRequested = anyRequested || e.sound.GetPlayer(i).IsPlayRequested();
        sawPlay = sawPlay || anyRequested;
        EXPECT_EQ(e.sound.IsSilent(), !anyRequested) << step.name;
    }
    EXPECT_TRUE(sawPlay);
    EXPECT_TRUE(e.sound.IsSilent());
}

TEST(SoundPads, RenderingAllocatesNothingOnceWarm)
{
    Engine e;
    e.sound.enabled.Set(true);
    for (int i = 0; i < 8; ++i)
        plexo::test::Press(e.SoundPad(i, 48000));
    e.Render(2);
    juce::AudioBuffer<float> out(2, block);
    PLEXO_EXPECT_NO_ALLOCATION(e.sound.Render(out));
}

} // namespace

namespace {

// A pad whose file cannot be opened ends its play at the press that started it and says which file; once the
// file is back (a drive mounted again) the same pad plays it. A file that opens but holds no sound ends too,
// without an error.
TEST(SoundPads, AFileThatCannotBeOpenedEndsThePlayAtOnce)
{
    Engine e;
    e.sound.enabled.Set(true);
    auto& pad = e.SoundPad(2, 4800);
    const juce::File file(pad.soundPath.Get());
    std::vector<juce::String> errors;
    sigslot::scoped_connection errorConnection =
        pad.FileError.connect([&](const juce::String& p) { errors.push_back(p); });

    struct Case { const char* name; std::function<void()> damage; bool error; };
    const Case cases[] = {
        { "text under a sound's name", [&] { file.replaceWithText("not a sound\n"); }, true },
        { "missing", [&] { file.deleteFile(); }, true },
        { "no samples", [&] { plexo::test::WriteWav(file, 48000, 0, 1); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        errors.clear();
        c.damage();
        pad.soundPath.Set({});
        pad.soundPath.Set(file.getFullPathName());
        for (const auto mode : { PressMode::Toggle, PressMode::OneShot })
        {
            pad.pressMode.Set(mode);
            pad.loop.Set(true);
            plexo::test::Press(pad);
            EXPECT_FALSE(pad.active.Get());
            EXPECT_FALSE(e.sound.GetPlayer(2).IsPlayRequested());
            EXPECT_EQ(pad.progress.Get(), 0.0f);
        }
        const std::vector<juce::String> expected = c.error ? std::vector<juce::String>(2, file.getFullPathName())
                                                           : std::vector<juce::String>();
        EXPECT_EQ(errors, expected);
    }

    // The file is back: the next press plays it.
    plexo::test::WriteWav(file, 48000, 4800, 1);
    pad.pressMode.Set(PressMode::Toggle);
    plexo::test::Press(pad);
    EXPECT_TRUE(pad.active.Get());
    EXPECT_TRUE(e.sound.GetPlayer(2).IsPlayRequested());
    EXPECT_GT(e.sound.GetPlayer(2).GetLength(), 0u);
}

} // namespace
