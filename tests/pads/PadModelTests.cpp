/*
 * Checks how a KadraPad turns changes of pressed into changes of active, which settings push other
 * settings back, and what Clear resets, keeps and deletes. The tests set properties directly and
 * read the results right after the call, some through the Changed and Cleared signals. Press and
 * setting tests use a lone pad, while most Clear tests take one from a bank with a temporary
 * sounds folder. Pad indexes count from 0 and folders from 1, so GetPad(11) owns folder 12.
 */
#include "PadTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Mode = KadraPad::ModeType;
using PressMode = KadraPad::PressModeType;
using Trigger = KadraPad::TriggerModeType;

struct PressCase
{
    const char* label;
    Mode mode;
    // A plain int, like triggerMode, so that a row can hold a number outside the enum, such as 7;
    // the test casts it.
    int pressMode;
    int triggerMode;
    bool hasSound;
    const char* events; // 'P' press, 'R' release
    // Values reported by active.Changed, in order; an empty list means that active reported no
    // change.
    std::vector<bool> activeChanges;
};

// In the one-shot row the first P R gives true and the second gives false, then true: a pad that
// is already active is stopped and started again. The Effects row keeps pressMode 2 yet follows
// the button, so there triggerMode decides.
TEST(PadModel, OnPressedTable)
{
    const PressCase cases[] = {
        { "ToggleFlipsOnRelease", Mode::Sound, 0, 0, true, "PRPR", { true, false } },
        { "TogglePressAloneDoesNothing", Mode::Sound, 0, 0, true, "P", {} },
        { "HoldFollowsTheButton", Mode::Sound, 1, 0, true, "PR", { true, false } },
        { "OneShotRestartsEachRelease", Mode::Sound, 2, 0, true, "PRPR", { true, false, true } },
        { "EmptySoundPathIgnored", Mode::Sound, 0, 0, false, "PRPR", {} },
        { "UnknownPressModeIgnored", Mode::Sound, 7, 0, true, "PR", {} },
        { "EmptyPadMomentary", Mode::Empty, 0, 0, false, "PR", { true, false } },
        { "MixerLatchingFlipsOnRelease", Mode::Mixer, 0, 1, false, "PRPR", { true, false } },
        { "EffectsMomentary", Mode::Effects, 2, 0, false, "PR", { true, false } },
        { "UnknownTriggerModeIgnored", Mode::Midi, 0, 5, false, "PR", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        KadraPad pad;
        pad.mode.Set(c.mode);
        pad.pressMode.Set(static_cast<PressMode>(c.pressMode));
        pad.triggerMode.Set(static_cast<Trigger>(c.triggerMode));
        if (c.hasSound)
            pad.soundPath.Set("/tmp/sound.wav");

        std::vector<bool> changes;
        // Connected after the set-up, so the list holds only what the button script causes.
        sigslot::scoped_connection watch = pad.active.Changed.connect([&](const bool& v) { changes.push_back(v); });
        for (const char* e = c.events; *e != 0; ++e)
            pad.pressed.Set(*e == 'P');
        EXPECT_EQ(changes, c.activeChanges);
    }
}

TEST(PadModel, NewPadHoldsItsDefaults)
{
    KadraPad pad;
    EXPECT_EQ(pad.mode.Get(), Mode::Empty);
    EXPECT_TRUE(pad.replay.Get());
    EXPECT_EQ(pad.fxInput1.Get(), -1);
    EXPECT_EQ(pad.fxInput4.Get(), -1);
    EXPECT_EQ(pad.midiSend.Get(), KadraPad::MidiSendType::OnOff);
    EXPECT_EQ(pad.midiChannel.Get(), 1);
    EXPECT_EQ(pad.midiOnValue.Get(), 127);
    EXPECT_TRUE(pad.supported.Get());
    EXPECT_EQ(pad.robotMix.Get(), 0.33333334f);
    EXPECT_EQ(pad.colour.Get().getARGB(), 0x00000000u);
}

// Switching one of the three on switches the previous one off. The steps go round once: pitch
// shift to robot, robot to voice disguise, voice disguise back to pitch shift.
TEST(PadModel, RobotVoiceDisguiseAndPitchShiftExcludeEachOther)
{
    KadraPad pad;
    pad.pitchShiftOn.Set(true);
    pad.robotOn.Set(true);
    EXPECT_FALSE(pad.pitchShiftOn.Get());
    EXPECT_FALSE(pad.voiceDisguiseOn.Get());

    pad.voiceDisguiseOn.Set(true);
    EXPECT_FALSE(pad.robotOn.Get());
    EXPECT_TRUE(pad.voiceDisguiseOn.Get());

    pad.pitchShiftOn.Set(true);
    EXPECT_FALSE(pad.voiceDisguiseOn.Get());
    EXPECT_TRUE(pad.pitchShiftOn.Get());

    pad.pitchShiftOn.Set(false); // switching one off changes nothing else
    pad.echoOn.Set(true);
    EXPECT_FALSE(pad.robotOn.Get());
    EXPECT_FALSE(pad.voiceDisguiseOn.Get());
}

// For a Sound pad, both changes of pressMode drop active, but only Hold forces replay on; Toggle
// leaves it as it was. A Mixer pad keeps replay off even with OneShot.
TEST(PadModel, HoldOrOneShotMakesASoundPadReplay)
{
    KadraPad pad;
    pad.mode.Set(Mode::Sound);
    pad.soundPath.Set("/tmp/a.wav");
    pad.replay.Set(false);
    pad.active.Set(true);

    pad.pressMode.Set(PressMode::Hold);
    EXPECT_FALSE(pad.active.Get());
    EXPECT_TRUE(pad.replay.Get());

    // Hold has just changed both values, so they are set back; otherwise the next checks could not
    // tell a kept replay from a forced one.
    pad.replay.Set(false);
    pad.active.Set(true);
    pad.pressMode.Set(PressMode::Toggle); // keeps the user's choice
    EXPECT_FALSE(pad.active.Get());
    EXPECT_FALSE(pad.replay.Get());

    KadraPad mixer;
    mixer.mode.Set(Mode::Mixer);
    mixer.replay.Set(false);
    mixer.pressMode.Set(PressMode::OneShot);
    EXPECT_FALSE(mixer.replay.Get());
}

TEST(PadModel, ClearDeletesThePadFoldersAndEmitsClearedOnceAndLast)
{
    plexo::test::PadBankEnvironment env;
    auto& pad = env.bank.GetPad(11);
    const auto sound = env.PadFile(12, "Sound", "Rimshot.wav");
    const auto censorFile = env.PadFile(12, "Censor", "Bleep.wav");
    // These values differ from what the handler below expects, so a property that Clear forgets to
    // reset is noticed. Colour, MIDI number, MIDI channel and fxInputMask are set because they
    // must survive.
    pad.mode.Set(Mode::Sound);
    pad.soundPath.Set(sound);
    pad.censorCustom.Set(true);
    pad.censorPath.Set(censorFile);
    pad.fxInput2.Set(3);
    pad.reverbMix.Set(0.9f);
    pad.robotOn.Set(true);
    pad.progress.Set(0.5f);
    pad.supported.Set(false);
    pad.colour.Set(juce::Colour(0xFF123456u));
    pad.midiNumber.Set(42);
    pad.midiChannel.Set(9);
    pad.fxInputMask.Set(5);

    int cleared = 0;
    bool resetWhenCleared = false;
    // The state is sampled inside the handler, because after Clear returns nothing would show
    // whether the signal came before or after the reset.
    sigslot::scoped_connection watch = pad.Cleared.connect([&] {
        ++cleared;
        resetWhenCleared = pad.name.Get().isEmpty() && pad.soundPath.Get().isEmpty() && pad.mode.Get() == Mode::Empty
                           && pad.censorPath.Get().isEmpty() && pad.fxInput2.Get() == -1
                           && pad.reverbMix.Get() == 0.5f && !pad.robotOn.Get() && pad.progress.Get() == 0.0f
                           && pad.supported.Get();
    });
    // The argument says whether to keep the files: false deletes the pad's Sound and Censor
    // folders, true leaves them.
    pad.Clear(false);

    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(resetWhenCleared);
    EXPECT_FALSE(env.sounds.getChildFile("12/Sound").exists());
    EXPECT_FALSE(env.sounds.getChildFile("12/Censor").exists());
    EXPECT_TRUE(env.sounds.exists());
    EXPECT_EQ(pad.colour.Get().getARGB(), 0xFF123456u);
    EXPECT_EQ(pad.midiNumber.Get(), 42);
    EXPECT_EQ(pad.midiChannel.Get(), 9);
    EXPECT_EQ(pad.fxInputMask.Get(), 5);
}

TEST(PadModel, ClearKeepingFilesDeletesNothingAndEmitsNothing)
{
    plexo::test::PadBankEnvironment env;
    auto& pad = env.bank.GetPad(3);
    pad.mode.Set(Mode::Sound);
    pad.soundPath.Set(env.PadFile(4, "Sound", "Kick.wav"));
    int cleared = 0;
    sigslot::scoped_connection watch = pad.Cleared.connect([&] { ++cleared; });
    pad.Clear(true);
    EXPECT_EQ(cleared, 0);
    EXPECT_TRUE(env.sounds.getChildFile("4/Sound/Kick.wav").existsAsFile());
    EXPECT_TRUE(pad.soundPath.Get().isEmpty());
}

TEST(PadModel, ClearDeletesNothingOutsideThePadFolders)
{
    plexo::test::PadBankEnvironment env;
    auto outside = env.folder["Elsewhere"];
    outside.createDirectory();
    const auto outsideFile = plexo::test::WriteWav(outside.getChildFile("Mine.wav"), 48000, 480).getFullPathName();
    env.sounds.getChildFile("Loose.wav").create();
    env.PadFile(65, "Sound", "TooFar.wav");
    env.PadFile(5, "Other", "Odd.wav");
    env.sounds.getChildFile("7").createDirectory();
    outside.getChildFile("Target").createDirectory();
    // Makes 7/Sound a link to Target, so 7/Sound/Linked.wav looks like a pad file but really lies
    // outside the sounds folder.
    outside.getChildFile("Target").createSymbolicLink(env.sounds.getChildFile("7/Sound"), true);
    outside.getChildFile("Target/Linked.wav").create();
    ASSERT_TRUE(env.sounds.getChildFile("7/Sound").isSymbolicLink());

    const juce::String paths[] = {
        outsideFile,
        env.sounds.getFullPathName() + "/12/Sound/../../../Elsewhere/Mine.wav",
        env.sounds.getChildFile("Loose.wav").getFullPathName(),
        env.sounds.getChildFile("65/Sound/TooFar.wav").getFullPathName(),
        env.sounds.getChildFile("5/Other/Odd.wav").getFullPathName(),
        env.sounds.getChildFile("7/Sound/Linked.wav").getFullPathName(),
        "relative/Sound/x.wav",
    };
    for (const auto& path : paths)
    {
        auto& pad = env.bank.GetPad(0);
        pad.mode.Set(Mode::Sound);
        pad.soundPath.Set(path);
        pad.Clear(false);
        EXPECT_TRUE(pad.soundPath.Get().isEmpty());
    }
    EXPECT_TRUE(juce::File(outsideFile).existsAsFile());
    EXPECT_TRUE(env.sounds.getChildFile("Loose.wav").existsAsFile());
    EXPECT_TRUE(env.sounds.getChildFile("65/Sound/TooFar.wav").existsAsFile());
    EXPECT_TRUE(env.sounds.getChildFile("5/Other/Odd.wav").existsAsFile());
    EXPECT_TRUE(outside.getChildFile("Target/Linked.wav").existsAsFile());
}

// The path has the shape of a pad's sound file, but without a sounds folder to compare it with,
// Clear must not delete it.
TEST(PadModel, ClearWithoutASoundsFolderDeletesNothing)
{
    plexo::test::TempFolder folder;
    const auto file = folder["Sounds"].getChildFile("1/Sound/a.wav");
    file.create();
    KadraPad pad; // no sounds folder handed over
    pad.soundPath.Set(file.getFullPathName());
    pad.Clear(false);
    EXPECT_TRUE(file.existsAsFile());
}

} // namespace
