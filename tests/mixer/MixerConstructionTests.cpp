// The mixer as built: channels, buses, mix-minus, selectors, routes, ducker and the one-way copy of the
// voice-effect records.

#include "mixer/MixerTestSupport.h"

#include <gtest/gtest.h>

using namespace plexo::test;

namespace {

// Gives the keys in the map's own iteration order, as plain ints, so a single vector comparison
// catches a missing, an extra or a misplaced channel. The expected lists are ascending for that
// reason.
template <typename Map>
std::vector<int> Keys(const Map& map)
{
    std::vector<int> keys;
    for (const auto& entry : map)
        keys.push_back(static_cast<int>(entry.first));
    return keys;
}

} // namespace

TEST(MixerConstruction, ChannelsSlotsAndMaps)
{
    MixerRig rig;
    Mixer& m = *rig;
    // Types 6 and 7 are absent here: they have no input strip, although the meter sources checked
    // further down do have entries for them.
    const std::vector<int> channels { 0, 1, 2, 3, 4, 5, 8 };
    EXPECT_EQ(Keys(m.strips), channels);
    EXPECT_EQ(Keys(m.channelMeters), channels);
    EXPECT_EQ(Keys(m.sendEffectsInfos), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(Keys(m.buses), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6 }));

    // Left and right slot by channel type, with -1 for a side that has no slot. Types 0 to 3 use
    // only a left slot at twice their number, so type 3 sits on slot 6; the others take two
    // neighbouring slots.
    const std::map<int, std::pair<int, int>> slots { { 0, { 0, -1 } }, { 1, { 2, -1 } }, { 2, { 4, -1 } },
                                                     { 3, { 6, -1 } }, { 4, { 8, 9 } }, { 5, { 10, 11 } },
                                                     { 8, { 12, 13 } } };
    for (const auto& [type, lr] : slots)
    {
        const InputChannelStrip& strip = rig.Channel(static_cast<MixerChannelTypePlexo>(type));
        EXPECT_EQ(strip.leftInputSlot.Get(), lr.first) << type;
        EXPECT_EQ(strip.rightInputSlot.Get(), lr.second) << type;
        // Types 0 to 3 own an effects object and start with effects enabled. The ducker flag
        // splits differently: every channel except type 0 has it.
        const bool device = type <= 3;
        EXPECT_EQ(strip.effects != nullptr, device) << type;
        EXPECT_EQ(strip.IsEffectsEnabled(), device) << type;
        EXPECT_EQ(strip.IsDuckerEnabled(), type != 0) << type;
        EXPECT_EQ(m.channelMeters.at(static_cast<MixerChannelTypePlexo>(type)).size(), 2u);
    }
    for (int t = 0; t < Mixer::numMeterSources; ++t)
        EXPECT_EQ(m.meterSources[static_cast<size_t>(t)].load(), (t == 6 || t == 7) ? 0 : 1) << t;

    for (const auto& [mix, bus] : m.buses)
        EXPECT_EQ(Keys(bus->strips), channels) << mix;
    for (const auto& mm : m.mixMinus)
        EXPECT_NE(mm, nullptr);
    for (const auto& s : m.selectors)
        EXPECT_NE(s, nullptr);
    EXPECT_EQ(m.mixMinus.size(), 7u);
    EXPECT_EQ(m.selectors.size(), 17u);
    // Type 6 is not among the strip keys, so at the start no own channel refers to an existing
    // strip.
    for (const auto& own : m.ownChannels)
        EXPECT_EQ(own.load(), 6);

    EXPECT_EQ(m.firstRouteBus.load(), &m.GetStreamMix());
    EXPECT_EQ(m.secondRouteBus.load(), &m.GetMix(1));
    EXPECT_EQ(m.thirdRouteBus.load(), &m.GetMix(6));
    // Until a channel strip is chosen as the key, the ducker's key pointer refers to the silent
    // buffer and not to null.
    EXPECT_EQ(m.duckingKeyBuffer.load(), &m.silentBuffer);
    EXPECT_EQ(m.masterMeter.size(), 2u);

    // Talkback sides: device channel 1 and virtual channel 1 only.
    for (int ch : channels)
        EXPECT_EQ(rig.Strip(0, static_cast<MixerChannelTypePlexo>(ch)).talkbackType, ch == 0 ? 1 : (ch == 4 ? 2 : 0));
}

TEST(MixerConstruction, StereoStripLevelStartsAtUnity)
{
    MixerRig rig;
    for (int mix = 0; mix < 7; ++mix)
        EXPECT_FLOAT_EQ(rig.Strip(mix, kVirtualChannel2).level.Get(), 1.0f);
    // Every channel is fed and only five blocks run, so a level still gliding up from another
    // value could fall short of the full sum.
    rig.FeedChannelDC();
    rig.Settle(5);
    EXPECT_FLOAT_EQ(rig.Out(kStream), kAllChannels);
}

TEST(MixerConstruction, DuckerStartsBypassedWithItsSettings)
{
    MixerRig rig;
    StereoDucker& ducker = *rig->ducker;
    EXPECT_TRUE(ducker.bypassed.Get());
    const float expected[] = { 0.12f, 0.8f, 0.1f, 0.4f, 0.7f, 0.4f };
    // Parameter 0 is left out, so i = 0 reads parameter 1. In JUCE getValue returns the normalised
    // 0 to 1 position, so the expected numbers are not in the parameters' own units.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(ducker.getParameters()[i + 1]->getValue(), expected[i], 1e-6f) << i + 1;

    // Bypass is the inverse of the ducking pad and follows within Set itself: no block is rendered
    // between the change and the check.
    rig.mixerPads.ducking.Set(true);
    EXPECT_FALSE(ducker.bypassed.Get());
    rig.mixerPads.ducking.Set(false);
    EXPECT_TRUE(ducker.bypassed.Get());
}

TEST(MixerConstruction, EffectRecordsReachTheirDeviceChannelOnly)
{
    MixerRig rig;
    Mixer& m = *rig;
    // Records are indexed from zero while the channel names count from one, so record 2 belongs to
    // kDeviceChannel3.
    auto& record2 = rig.effectsPads.GetChannelEffects(2);
    record2.echo.on.Set(true);
    record2.reverb.mix.Set(0.25f);
    record2.robot.mix.Set(0.0f);
    const SendEffectsInfo& info2 = m.sendEffectsInfos.at(kDeviceChannel3);
    EXPECT_TRUE(info2.echo.on.Get());
    EXPECT_FLOAT_EQ(info2.reverb.mix.Get(), 0.25f);
    EXPECT_FLOAT_EQ(info2.robot.mix.Get(), 0.0f);
    EXPECT_FALSE(m.sendEffectsInfos.at(kDeviceChannel2).echo.on.Get());

    // Types 5 and 8 have effect records but no entry in sendEffectsInfos. Changing them must
    // neither add an entry nor leak -3 semitones into the four existing ones, which stay at 7.
    for (int t : { 5, 8 })
    {
        auto& record = rig.effectsPads.GetChannelEffects(t);
        record.echo.on.Set(true);
        record.pitchShift.semitones.Set(-3.0f);
    }
    EXPECT_EQ(m.sendEffectsInfos.size(), 4u);
    for (const auto& [type, info] : m.sendEffectsInfos)
        EXPECT_FLOAT_EQ(info.pitchShift.semitones.Get(), 7.0f) << type;
}

TEST(MixerConstruction, ValueSetBeforeCreationIsNotCopied)
{
    // With false the rig holds back the mixer until Build, which leaves room to change a record
    // first.
    MixerRig rig(64, false);
    rig.effectsPads.GetChannelEffects(1).distortion.intensity.Set(0.2f);
    rig.Build();
    const SendEffectsInfo& info = rig->sendEffectsInfos.at(kDeviceChannel2);
    // The copy is driven by changes alone: the earlier 0.2 is not picked up and the info keeps its
    // own 0.7. Only the next Set, to 0.3, arrives.
    EXPECT_FLOAT_EQ(info.distortion.intensity.Get(), 0.7f);
    rig.effectsPads.GetChannelEffects(1).distortion.intensity.Set(0.3f);
    EXPECT_FLOAT_EQ(info.distortion.intensity.Get(), 0.3f);
}

TEST(MixerConstruction, RecordsChangedAfterTheMixerReachNothing)
{
    MixerRig rig;
    auto& record0 = rig.effectsPads.GetChannelEffects(0);
    // The count is compared with its earlier value and not with zero, since the signal may have
    // listeners besides the mixer.
    const auto whileBuilt = record0.echo.on.Changed.slot_count();
    rig.mixer.reset();
    // The mixer's forwarders left with it (a plain build sees the count; a sanitizer the sets below).
    EXPECT_LT(record0.echo.on.Changed.slot_count(), whileBuilt);
    // A forwarder still connected here would write into the destroyed mixer.
    record0.echo.on.Set(true);
    record0.robot.on.Set(true);
    EXPECT_TRUE(record0.echo.on.Get());
}

TEST(MixerConstruction, SetInputGainOnlyFinds)
{
    MixerRig rig;
    Mixer& m = *rig;
    m.SetInputGain(kDeviceChannel3, 0.5f);
    EXPECT_FLOAT_EQ(rig.Channel(kDeviceChannel3).inputGain.Get(), 0.5f);
    // None of these types has a strip. The unchanged size shows that the lookup does not insert
    // one, as operator[] on a map would.
    for (int t : { 6, 7, 9, -1 })
        m.SetInputGain(static_cast<MixerChannelTypePlexo>(t), 0.25f);
    EXPECT_EQ(m.strips.size(), 7u);
}

TEST(MixerConstruction, CreateChannelAfterConstructionChangesNothing)
{
    MixerRig rig;
    InputChannelStrip* before = rig->FindChannel(kVirtualChannel1);
    rig->CreateChannel(kVirtualChannel1, kInputVirtual1Left, rig.effectsPads.GetChannelEffects(4));
    rig->CreateChannel(kStreamOutput, kInputNone, rig.effectsPads.GetChannelEffects(6));
    // The same pointer proves that the strip was not replaced, not even by an equal one. Type 6,
    // which had no strip, gains none either.
    EXPECT_EQ(rig->FindChannel(kVirtualChannel1), before);
    EXPECT_EQ(rig->strips.size(), 7u);
}

TEST(MixerConstruction, RouteValuesOutsideTheMixesAreRefused)
{
    MixerRig rig;
    Mixer& m = *rig;
    struct Case
    {
        int value;
        int expectedMix;
    };
    // The order matters: 3 is accepted first, then 9, -1 and 7 must each leave the routes on mix
    // 3. The value 7 lies just past the last mix, while 0 and 6 are the two ends that are
    // accepted.
    const Case cases[] = { { 3, 3 }, { 9, 3 }, { -1, 3 }, { 7, 3 }, { 0, 0 }, { 6, 6 } };
    for (const Case& c : cases)
    {
        m.firstRouteMix.Set(static_cast<MixTypePlexo>(c.value));
        m.secondRouteMix.Set(static_cast<MixTypePlexo>(c.value));
        m.thirdRouteMix.Set(static_cast<MixTypePlexo>(c.value));
        MixBus* expected = m.buses.at(static_cast<MixTypePlexo>(c.expectedMix));
        EXPECT_EQ(m.firstRouteBus.load(), expected) << c.value;
        EXPECT_EQ(m.secondRouteBus.load(), expected) << c.value;
        EXPECT_EQ(m.thirdRouteBus.load(), expected) << c.value;
    }
}

TEST(MixerConstruction, BlockSizeZeroEmptiesTheWorkBuffers)
{
    MixerRig rig;
    Mixer& m = *rig;
    // Buffers are resized inside Set, so the sizes can be read without rendering a block.
    rig.settings.blockSize.Set(0);
    for (auto* b : { &m.silentBuffer, &m.discardBuffer, &m.mixMinusBuffer, &m.soloMixMinusBuffer, &m.playerBuffer,
                     &m.padsBuffer, &m.censorBuffer, &m.recorderMixBuffer, &m.fadeEnvelope })
        EXPECT_EQ(b->getNumSamples(), 0);
    // At size zero the solo bus loses its channels as well, whereas the mix outputs keep two
    // channels of no samples.
    EXPECT_EQ(m.GetStreamMix().soloBus.getNumChannels(), 0);
    EXPECT_EQ(m.GetStreamMix().output.getNumChannels(), 2);
    EXPECT_EQ(m.GetStreamMix().output.getNumSamples(), 0);
    EXPECT_EQ(m.GetMix(3).output.getNumChannels(), 2);
    EXPECT_EQ(m.GetMix(3).output.getNumSamples(), 0);

    // Growing again from empty must reach every owner of a buffer: the mixer, its buses, the
    // channel strips, the mix-minus stages and the ducker, which holds one gain per sample.
    rig.settings.blockSize.Set(128);
    EXPECT_EQ(m.censorBuffer.getNumSamples(), 128);
    EXPECT_EQ(m.fadeEnvelope.getNumChannels(), 1);
    EXPECT_EQ(m.GetStreamMix().streamOutput.getNumSamples(), 128);
    EXPECT_EQ(rig.Channel(kSoundsChannel).outputBuffer.getNumSamples(), 128);
    EXPECT_EQ(rig->mixMinus[3]->accumulator.getNumSamples(), 128);
    EXPECT_EQ(rig->ducker->gainBuffer.size(), 128u);
}
