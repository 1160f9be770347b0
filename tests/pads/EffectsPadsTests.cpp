/*
 * Checks how pads in Effects mode take over the effect parameters of the channels named in their
 * four inputs. Activating a pad links it to those channels and binds its settings to theirs in
 * both directions, so an edit on either side shows on the other. When several pads claim a
 * channel, linkedPad names the one that drives it, while activePads lists the active claimants. A
 * channel left with no pad has a link of -1 and returns to default values. The tests set pad and
 * channel properties and read the result straight after, with no message loop or waiting in
 * between.
 */
#include "pads/EffectsPads.h"

#include "PadTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Mode = KadraPad::ModeType;

// The bank is declared before the effects object because members are built in that order and
// destroyed in reverse, so the bank outlives the object constructed on it.
struct Engine
{
    // Without this, pads turning on or off would not be followed.
    Engine() { effects.enabled.Set(true); }

    // Array index 0 to 3 selects the input position and the value is the channel, with -1 for an
    // unused position. The pad is not activated here, so a test can prepare its settings first.
    KadraPad& EffectsPad(int index, std::array<int, 4> inputs)
    {
        auto& pad = bank.GetPad(index);
        pad.mode.Set(Mode::Effects);
        pad.fxInput1.Set(inputs[0]);
        pad.fxInput2.Set(inputs[1]);
        pad.fxInput3.Set(inputs[2]);
        pad.fxInput4.Set(inputs[3]);
        return pad;
    }

    KadraEffectsParameters& Channel(int t) { return effects.GetChannelEffects(t); }

    TaloPlexoKadraPads bank;
    EffectsPads<8> effects { bank };
};

// Flattens all fields in visiting order, switches becoming 0 or 1, so two sets can be compared
// element by element.
std::vector<float> Values(KadraEffectsParameters& set)
{
    std::vector<float> values;
    set.ForEachGroup([&](auto& group) {
        group.ForEachField([&](const char*, auto& field) { values.push_back(static_cast<float>(field.Get())); });
    });
    return values;
}

bool AtDefaults(KadraEffectsParameters& set)
{
    KadraEffectsParameters defaults;
    return Values(set) == Values(defaults);
}

TEST(EffectsPads, ActivePadDrivesItsChannelUntilItTurnsOff)
{
    Engine e;
    auto& pad = e.EffectsPad(3, { 0, -1, -1, -1 });
    pad.reverbOn.Set(true);
    pad.reverbMix.Set(0.8f);
    pad.robotOn.Set(true);
    pad.active.Set(true);
    EXPECT_TRUE(e.Channel(0).reverb.on.Get());
    EXPECT_EQ(e.Channel(0).reverb.mix.Get(), 0.8f);
    EXPECT_TRUE(e.Channel(0).robot.on.Get());
    EXPECT_EQ(e.effects.linkedPad[0], 3);

    pad.echoDelay.Set(0.4f); // later edits reach the channel
    EXPECT_EQ(e.Channel(0).echo.delay.Get(), 0.4f);
    e.Channel(0).reverb.mix.Set(0.3f); // and the channel reaches the pad
    EXPECT_EQ(pad.reverbMix.Get(), 0.3f);

    pad.active.Set(false);
    EXPECT_EQ(e.effects.linkedPad[0], -1);
    EXPECT_TRUE(AtDefaults(e.Channel(0)));
    EXPECT_TRUE(pad.reverbOn.Get()); // the pad keeps its own settings
}

TEST(EffectsPads, SameInputAtTheSamePositionSwitchesTheOlderPadOff)
{
    Engine e;
    // Both pads name channel 0 in their first input; channel 1 belongs to pad 3 alone.
    auto& p3 = e.EffectsPad(3, { 0, 1, -1, -1 });
    auto& p5 = e.EffectsPad(5, { 0, -1, -1, -1 });
    p3.echoOn.Set(true);
    p5.distortionOn.Set(true);
    p3.active.Set(true);
    EXPECT_TRUE(e.Channel(1).echo.on.Get());

    p5.active.Set(true);
    EXPECT_FALSE(p3.active.Get());
    EXPECT_EQ(e.effects.linkedPad[0], 5);
    EXPECT_TRUE(e.Channel(0).distortion.on.Get());
    EXPECT_FALSE(e.Channel(0).echo.on.Get());
    // Pad 3 lost its conflict on channel 0 but was switched off as a whole, so channel 1 is
    // released too.
    EXPECT_EQ(e.effects.linkedPad[1], -1);
    EXPECT_TRUE(AtDefaults(e.Channel(1)));
}

TEST(EffectsPads, DifferentPositionsStayActiveAndTheLaterPadWins)
{
    Engine e;
    auto& p3 = e.EffectsPad(3, { 1, -1, -1, -1 });
    // Channel 1 sits in the second input here and in the first input of pad 3, so neither pad
    // switches the other off.
    auto& p5 = e.EffectsPad(5, { -1, 1, -1, -1 });
    p3.reverbMix.Set(0.1f);
    p5.reverbMix.Set(0.9f);
    p3.active.Set(true);
    p5.active.Set(true);
    EXPECT_TRUE(p3.active.Get());
    EXPECT_EQ(e.effects.linkedPad[1], 5);
    EXPECT_EQ(e.Channel(1).reverb.mix.Get(), 0.9f);

    // Pad 3 is still active, so the channel falls back to it and its 0.1 instead of the defaults.
    p5.active.Set(false);
    EXPECT_EQ(e.effects.linkedPad[1], 3);
    EXPECT_EQ(e.Channel(1).reverb.mix.Get(), 0.1f);
}

TEST(EffectsPads, UnlinkedChannelNoLongerReachesThePad)
{
    Engine e;
    auto& pad = e.EffectsPad(2, { 4, -1, -1, -1 });
    pad.active.Set(true);
    pad.active.Set(false);
    e.Channel(4).reverb.mix.Set(0.05f);
    e.Channel(4).robot.on.Set(true);
    // The test has not set this mix yet, so 0.5 is the pad's starting value.
    EXPECT_EQ(pad.reverbMix.Get(), 0.5f);
    EXPECT_FALSE(pad.robotOn.Get());
    pad.reverbMix.Set(0.7f);
    EXPECT_EQ(e.Channel(4).reverb.mix.Get(), 0.05f);
}

TEST(EffectsPads, ActivePadTurnedSoundLeavesEveryChannelAtDefaults)
{
    Engine e;
    auto& pad = e.EffectsPad(9, { 0, 8, -1, -1 });
    pad.pitchShiftOn.Set(true);
    pad.active.Set(true);
    ASSERT_TRUE(e.Channel(8).pitchShift.on.Get());

    pad.mode.Set(Mode::Sound);
    for (int t = 0; t <= 8; ++t)
    {
        EXPECT_TRUE(AtDefaults(e.Channel(t))) << t;
        EXPECT_EQ(e.effects.linkedPad[static_cast<size_t>(t)], -1) << t;
        EXPECT_TRUE(e.effects.activePads[static_cast<size_t>(t)].empty()) << t;
    }
    e.Channel(0).pitchShift.on.Set(true); // and the binding is gone
    // The pad's switch was on, so this is a real change that a surviving binding would carry to
    // the channel.
    pad.pitchShiftOn.Set(false);
    EXPECT_TRUE(e.Channel(0).pitchShift.on.Get());
}

TEST(EffectsPads, InputsOutsideTheChannelsAreIgnored)
{
    Engine e;
    auto& pad = e.EffectsPad(1, { 12, -7, 2, -1 });
    pad.reverbOn.Set(true);
    pad.active.Set(true);
    EXPECT_EQ(e.effects.linkedPad[2], 1);
    for (const auto& list : e.effects.activePads)
        for (int i : list)
            EXPECT_EQ(i, 1);
    EXPECT_EQ(e.effects.activePads[2].size(), 1u);
    int listed = 0;
    for (const auto& list : e.effects.activePads)
        listed += static_cast<int>(list.size());
    // Exactly one entry in total shows that 12 and -7 were dropped, not mapped onto some other
    // channel.
    EXPECT_EQ(listed, 1);
}

TEST(EffectsPads, EditorBindsTheEditedPadAndClosingRestores)
{
    Engine e;
    auto& active = e.EffectsPad(3, { 2, -1, -1, -1 });
    auto& edited = e.EffectsPad(6, { 2, -1, -1, -1 });
    active.reverbMix.Set(0.2f);
    edited.reverbMix.Set(0.6f);
    active.active.Set(true);

    // Pad 6 is never activated; being edited is enough to take the channel from active pad 3.
    e.bank.padBeingEdited.Set(6);
    EXPECT_EQ(e.effects.linkedPad[2], 6);
    EXPECT_EQ(e.Channel(2).reverb.mix.Get(), 0.6f);
    edited.reverbMix.Set(0.65f); // the user hears the edit
    EXPECT_EQ(e.Channel(2).reverb.mix.Get(), 0.65f);

    e.bank.padBeingEdited.Set(-1);
    EXPECT_EQ(e.effects.linkedPad[2], 3);
    EXPECT_EQ(e.Channel(2).reverb.mix.Get(), 0.2f);
}

TEST(EffectsPads, DisablingKeepsBindingsAndStopsFollowing)
{
    Engine e;
    auto& pad = e.EffectsPad(4, { 0, -1, -1, -1 });
    pad.active.Set(true);
    e.effects.enabled.Set(false);
    pad.reverbMix.Set(0.25f);
    EXPECT_EQ(e.Channel(0).reverb.mix.Get(), 0.25f); // still bound
    // The pad is now off, yet the link stays at 4 because the change came while disabled.
    pad.active.Set(false); // no longer followed
    EXPECT_EQ(e.effects.linkedPad[0], 4);
    e.effects.enabled.Set(true);
    EXPECT_EQ(e.effects.linkedPad[0], 4); // enabling relinks nothing
}

} // namespace
