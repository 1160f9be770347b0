/*
 * Checks how pads in mixer mode drive the mixer: pressing a pad raises a flag, starts a censor
 * sound or turns the fade ramp, and releasing it, pressing again or changing its mode or action
 * undoes that. Pads are set up through the bank, the mixer reacts to their property changes, and
 * the tests then read its flags, its players and the rendered audio. The work of the file thread,
 * the audio thread and the timer is done by explicit calls, so each step happens at a known point.
 */
#include "pads/MixerPads.h"

#include "AllocationCounter.h"
#include "Fixtures.h"
#include "PadTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Mode = KadraPad::ModeType;
using Action = KadraPad::MixerActionType;
// Two cycles of the 48-sample beep, so one block also covers the point where the loop wraps.
constexpr int block = 96;

// The mixer is built from references into env, so env must be declared first; it is then also
// destroyed last.
struct Engine
{
    Engine() { mixer.thread.stopThread(2000); } // the tests fill the censor file's ring themselves

    // The mode is set before the action. Choosing an action also resets the trigger mode and, for
    // a fade, its times, so tests change those only afterwards.
    KadraPad& MixerPad(int index, Action action)
    {
        auto& pad = env.bank.GetPad(index);
        pad.mode.Set(Mode::Mixer);
        pad.mixerAction.Set(action);
        return pad;
    }

    juce::AudioBuffer<float> Render()
    {
        // With the file thread stopped, nothing else fills the ring; without this call a custom
        // censor file would have no samples to play.
        plexo::test::FillForBlock(*mixer.censorPlayer, block);
        juce::AudioBuffer<float> out(2, block);
        mixer.RenderCensor(out);
        return out;
    }

    plexo::test::PadEngineEnvironment env { block };
    MixerPads mixer { env.bank, env.formats, env.settings };
};

std::vector<int> ReadBeepFixture()
{
    std::vector<int> values;
    for (const auto& token :
         juce::StringArray::fromTokens(plexo::test::Fixture("pads/beep48.txt").loadFileAsString(), true))
        if (token.isNotEmpty())
            values.push_back(token.getIntValue());
    return values;
}

TEST(MixerPads, HeldCensorPadPlaysTheBeepInALoop)
{
    Engine e;
    const auto expected = ReadBeepFixture();
    ASSERT_EQ(expected.size(), 48u);

    auto& pad = e.MixerPad(0, Action::CENSOR);
    pad.pressed.Set(true);
    EXPECT_TRUE(e.mixer.censor.Get());
    const auto out = e.Render(); // two cycles of the tone, on both channels
    for (int i = 0; i < block; ++i)
    {
        // Exact comparison works because a 16-bit value divided by 32768 has an exact float form.
        ASSERT_EQ(out.getSample(0, i), expected[static_cast<size_t>(i % 48)] / 32768.0f) << i;
        ASSERT_EQ(out.getSample(1, i), out.getSample(0, i)) << i;
    }

    pad.pressed.Set(false);
    EXPECT_FALSE(e.mixer.censor.Get());
    EXPECT_FALSE(e.mixer.beepPlayer->IsPlayRequested());
    EXPECT_EQ(e.Render().getMagnitude(0, block), 0.0f);
}

TEST(MixerPads, LastHeldCensorPadChoosesBeepOrFile)
{
    Engine e;
    auto& a = e.MixerPad(0, Action::CENSOR);
    auto& b = e.MixerPad(1, Action::CENSOR);
    b.censorCustom.Set(true);
    b.censorPath.Set(e.env.PadFile(2, "Censor", "bleep.wav", 4800));

    a.pressed.Set(true);
    e.Render();
    // Pad a stays held. The newest press takes over, so the beep stops and the file starts, and
    // releasing b hands the sound back to a.
    b.pressed.Set(true);
    EXPECT_FALSE(e.mixer.beepPlayer->IsPlayRequested());
    ASSERT_TRUE(e.mixer.censorPlayer->IsPlayRequested());
    EXPECT_EQ(e.mixer.censorPlayer->position.load(), 0u);
    const auto out = e.Render();
    // From the file's first sample, under its 10 ms fade-in.
    for (int i : { 0, 1, 50, 95 })
        EXPECT_NEAR(out.getSample(0, i), plexo::test::IndexSample(i) * (i / 480.0f), 1e-9f) << i;

    b.pressed.Set(false);
    EXPECT_FALSE(e.mixer.censorPlayer->IsPlayRequested());
    EXPECT_TRUE(e.mixer.beepPlayer->IsPlayRequested());
    // The beep begins again at its first sample and does not resume where b interrupted it.
    EXPECT_EQ(e.mixer.beepPlayer->position.load(), 0u);
    EXPECT_EQ(e.Render().getSample(0, 0), 1438 / 32768.0f);
    EXPECT_TRUE(e.mixer.censor.Get());
}

TEST(MixerPads, MissingCustomCensorFilePlaysNothingButRaisesCensor)
{
    Engine e;
    auto& pad = e.MixerPad(4, Action::CENSOR);
    pad.censorCustom.Set(true);
    pad.censorPath.Set(e.env.sounds.getChildFile("5/Censor/gone.wav").getFullPathName());
    pad.pressed.Set(true);
    EXPECT_TRUE(e.mixer.censor.Get());
    // A missing file does not fall back to the beep, yet the censor flag is still raised.
    EXPECT_FALSE(e.mixer.censorPlayer->IsPlayRequested());
    EXPECT_FALSE(e.mixer.beepPlayer->IsPlayRequested());
}

TEST(MixerPads, FadePadSetsTheRampTimesAndDirection)
{
    Engine e;
    auto& pad = e.MixerPad(3, Action::FADE_IN_OUT);
    EXPECT_EQ(pad.triggerMode.Get(), KadraPad::TriggerModeType::Latching);
    EXPECT_EQ(pad.fadeOutSeconds.Get(), 3.0f);
    pad.fadeOutSeconds.Set(2.5f);
    pad.fadeInSeconds.Set(1.0f);
    pad.fadeExcludeHost.Set(true);

    // The fade pad latches: the first press turns it on and fades out, the second turns it off and
    // fades in. The times are copied from seconds to milliseconds at the press, 2.5 s becoming
    // 2500.
    plexo::test::Press(pad);
    EXPECT_EQ(e.mixer.ramp->releaseMs.Get(), 2500);
    EXPECT_EQ(e.mixer.ramp->attackMs.Get(), 1000);
    EXPECT_EQ(e.mixer.ramp->GetMode(), ExpRamp::Mode::Release);
    EXPECT_TRUE(e.mixer.excludeHost.Get());

    plexo::test::Press(pad);
    EXPECT_EQ(e.mixer.ramp->GetMode(), ExpRamp::Mode::Attack);
}

TEST(MixerPads, AHugeFadeTimeSaturatesInsteadOfOverflowing)
{
    Engine e;
    auto& pad = e.MixerPad(3, Action::FADE_IN_OUT);
    // 1e12 s would be 1e15 ms, far above the 32-bit limit of 2147483647, so the value is clamped
    // there; NaN becomes 0.
    pad.fadeOutSeconds.Set(1.0e12f);
    pad.fadeInSeconds.Set(std::numeric_limits<float>::quiet_NaN());
    plexo::test::Press(pad);
    EXPECT_EQ(e.mixer.ramp->releaseMs.Get(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(e.mixer.ramp->attackMs.Get(), 0);
}

TEST(MixerPads, ActionChangeLeavesTheOldAction)
{
    Engine e;
    auto& pad = e.MixerPad(6, Action::DUCKING);
    pad.pressed.Set(true);
    ASSERT_TRUE(e.mixer.ducking.Get());

    // The pad is still physically held here. The old action is left and the pad goes inactive, and
    // the new action waits for a fresh press instead of starting at once.
    pad.mixerAction.Set(Action::CENSOR);
    EXPECT_FALSE(e.mixer.ducking.Get());
    EXPECT_FALSE(pad.active.Get());
    EXPECT_FALSE(e.mixer.censor.Get());
    EXPECT_EQ(pad.triggerMode.Get(), KadraPad::TriggerModeType::Momentary);

    pad.triggerMode.Set(KadraPad::TriggerModeType::Momentary);
    pad.mixerAction.Set(Action::BACK_CHANNEL);
    EXPECT_EQ(pad.triggerMode.Get(), KadraPad::TriggerModeType::Latching);
}

TEST(MixerPads, FlagsFollowTheirActionsAndModeChangesReleasePads)
{
    Engine e;
    auto& trash = e.MixerPad(1, Action::TRASH_TALK);
    auto& back = e.MixerPad(2, Action::BACK_CHANNEL);
    trash.pressed.Set(true);
    plexo::test::Press(back);
    EXPECT_TRUE(e.mixer.trashTalk.Get());
    EXPECT_TRUE(e.mixer.backChannel.Get());

    trash.mode.Set(Mode::Sound);
    EXPECT_FALSE(e.mixer.trashTalk.Get());
    EXPECT_TRUE(e.mixer.backChannel.Get());
    plexo::test::Press(back);
    EXPECT_FALSE(e.mixer.backChannel.Get());
}

TEST(MixerPads, UnknownActionIsIgnored)
{
    Engine e;
    // A value that no action entry handles: the pad itself becomes active, but no entry lists it,
    // and switching to a known action still clears it.
    auto& pad = e.MixerPad(8, static_cast<Action>(9));
    pad.pressed.Set(true);
    EXPECT_TRUE(pad.active.Get());
    for (const auto& entry : e.mixer.actions)
        EXPECT_TRUE(entry.activePads.empty());
    pad.mixerAction.Set(Action::TRASH_TALK);
    EXPECT_FALSE(pad.active.Get());
}

TEST(MixerPads, FadingFollowsTheAudioThreadAtTheNextTick)
{
    Engine e;
    auto& pad = e.MixerPad(3, Action::FADE_IN_OUT);
    // 10 ms is 480 samples at 48 kHz, so one block of 96 ends in the middle of the fade.
    pad.fadeOutSeconds.Set(0.01f);
    EXPECT_FALSE(e.mixer.IsFollowingFade()); // idle: no timer
    plexo::test::Press(pad);
    EXPECT_TRUE(e.mixer.IsFollowingFade());

    std::vector<float> gains(block);
    std::thread audio([&] { e.mixer.ProcessEnvelope(gains.data(), block); });
    audio.join();
    EXPECT_LT(gains.back(), 1.0f);
    EXPECT_FALSE(e.mixer.fading.Get()); // not before the tick
    e.mixer.timerCallback();
    EXPECT_TRUE(e.mixer.fading.Get());

    plexo::test::Press(pad); // fade back in
    // This must come after the press, which copies the pad's own fade-in time into the ramp. With
    // 0 ms, a single block reaches full gain.
    e.mixer.ramp->attackMs.Set(0);
    std::thread again([&] { e.mixer.ProcessEnvelope(gains.data(), block); });
    again.join();
    EXPECT_EQ(gains.back(), 1.0f);
    EXPECT_TRUE(e.mixer.IsFollowingFade());
    e.mixer.timerCallback();
    EXPECT_FALSE(e.mixer.fading.Get());
    EXPECT_FALSE(e.mixer.IsFollowingFade()); // settled at full gain: the timer stops
}

TEST(MixerPads, AudioCallsAllocateNothing)
{
    Engine e;
    e.MixerPad(0, Action::CENSOR).pressed.Set(true);
    e.Render();
    // Both buffers are allocated before the measured calls, so only the mixer's own work is
    // counted.
    juce::AudioBuffer<float> out(2, block);
    std::vector<float> gains(block);
    PLEXO_EXPECT_NO_ALLOCATION(e.mixer.RenderCensor(out));
    PLEXO_EXPECT_NO_ALLOCATION(e.mixer.ProcessEnvelope(gains.data(), block));
}

} // namespace
