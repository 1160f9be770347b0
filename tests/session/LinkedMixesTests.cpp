/*
 * Checks how mixes 1 to 6 of a channel follow mix 0, the stream mix, while their link switch is
 * on. A test calls Make() first, because ChannelOf and Prepare reach into the session it builds.
 * Prepare then puts one channel into a known state with the reactions held off, and a later Set on
 * mix 0 or on a link switch causes the behaviour under test. Mix 3 starts unlinked and serves as
 * the control.
 */
#include "MixerSessionFixture.h"

#include <cmath>

namespace plexo::test {

class LinkedMixes : public MixerSessionTest
{
protected:
    /** A device channel, a virtual channel and the sounds channel: linking works alike on all of them. */
    static constexpr MixerChannelTypePlexo kTypes[] = { kDeviceChannel1, kVirtualChannel1, kSoundsChannel };

    // Returns a reference into the session, so Make() must have run. A device type's value doubles
    // as its slot index, kDeviceChannel1 being 0, and kVirtualChannel1 is the one virtual type
    // told apart here.
    TaloPlexoSession::Channel& ChannelOf(MixerChannelTypePlexo t)
    {
        if (t == kSoundsChannel)
            return session->soundsChannel;
        if (t == kVirtualChannel1)
            return session->virtualChannels[0];
        return session->audioDeviceChannels[size_t(t)];
    }

    /** Mix 0 at `mix0`, mixes 1 to 6 at `others`, all linked but mix 3; set without any reaction moving. */
    TaloPlexoSession::Channel& Prepare(MixerChannelTypePlexo t, float mix0, float others)
    {
        auto& c = ChannelOf(t);
        // Links from an earlier case may still be on at this point. Without the flag, setting mix
        // 0 would move those mixes and switching a link on would copy mix 0 into them.
        session->applyingSessionData = true;
        c.mixes[0].outputLevelDB.Set(mix0);
        c.mixes[0].mute.Set(false);
        for (int m = 1; m < 7; ++m)
        {
            c.mixes[size_t(m)].outputLevelDB.Set(others);
            c.mixes[size_t(m)].link.Set(m != 3);
            c.mixes[size_t(m)].mute.Set(false);
        }
        session->applyingSessionData = false;
        return c;
    }
};

TEST_F(LinkedMixes, CurveConversions)
{
    Make();
    const auto& curve = *session->levelCurve;
    struct Case
    {
        float db;
        float position;
    };
    // Levels to positions, the first matching segment in the curve's order; the ends hold outside the curve.
    const Case toPosition[] = { { -130.0f, -1.0f }, { -120.0f, -1.0f },       { -100.0f, -0.8666667f },
                                { -65.0f, -0.7136364f }, { -62.0f, -0.3333333f }, { -60.0f, 0.0f },
                                { -9.0f, 0.35f },        { 0.0f, 0.6f },          { 7.5f, 1.7f },
                                { 10.5f, 1.9f },         { 12.0f, 2.0f },         { 40.0f, 2.0f } };
    for (const auto& c : toPosition)
        EXPECT_NEAR(curve.GetPosition(c.db), c.position, 1e-5f) << c.db;
    // Positions to levels, including the points below -60 dB that are not in rising order.
    const Case toLevel[] = { { -120.0f, -3.0f }, { -120.0f, -1.0f }, { -64.0f, -0.65f }, { -61.2f, -0.2f },
                             { -18.0f, 0.25f },  { 0.0f, 0.6f },     { 12.0f, 2.0f },    { 12.0f, 3.0f } };
    for (const auto& c : toLevel)
        EXPECT_NEAR(curve.PositionToDB(c.position), c.db, 1e-4f) << c.position;
}

TEST_F(LinkedMixes, StreamMixLevelMovesLinkedMixesByFaderTravel)
{
    struct Case
    {
        float mix0From, mix0To, linkedFrom, linkedTo;
    };
    // Mix 0 going from 0 to -3 dB travels from position 0.6 to 0.5. A linked mix at -9 dB sits at
    // 0.35, so it goes to 0.25, which is -18 dB. The same travel from -60 dB, at 0.0, ends at
    // -0.1, which is -60.6 dB.
    const Case cases[] = {
        { 0.0f, -3.0f, -9.0f, -18.0f },
        { 0.0f, -6.0f, -12.0f, -48.0f },
        { -24.0f, -60.0f, -100.0f, -120.0f }, // below the curve: the bottom, not the top
        { 12.0f, 10.5f, 0.0f, -3.0f },        // from the top of the curve: down, not up
        { -3.0f, 0.0f, -64.0f, -65.636364f }, // the points below -60 dB are walked in the curve's order
        { 0.0f, -3.0f, -60.0f, -60.6f },
        { -6.0f, 6.0f, 10.5f, 12.0f },        // past the top: the top
    };
    Make();
    for (auto t : kTypes)
        for (const auto& k : cases)
        {
            auto& c = Prepare(t, k.mix0From, k.linkedFrom);
            c.mixes[0].outputLevelDB.Set(k.mix0To);
            EXPECT_EQ(c.mixes[0].outputLevelDB.Get(), k.mix0To);
            for (int m = 1; m < 7; ++m)
            {
                const float expected = m == 3 ? k.linkedFrom : k.linkedTo;
                EXPECT_NEAR(c.mixes[size_t(m)].outputLevelDB.Get(), expected, 1e-4f)
                    << "type " << t << " mix " << m << " from " << k.mix0From << " to " << k.mix0To;
            }
        }
}

TEST_F(LinkedMixes, LinkedLevelReachesTheMixer)
{
    Make();
    auto& c = Prepare(kVirtualChannel1, 0.0f, -9.0f);
    c.mixes[0].outputLevelDB.Set(-3.0f);
    // Mix 2 is linked and arrives as the gain of -18 dB, about 0.126; mix 3 is not and keeps that
    // of -9 dB, about 0.355.
    EXPECT_NEAR(mixer.Find(kMix2, kVirtualChannel1)->level.Get(), std::pow(10.0f, -18.0f / 20.0f), 1e-5f);
    EXPECT_NEAR(mixer.Find(kMix3, kVirtualChannel1)->level.Get(), std::pow(10.0f, -9.0f / 20.0f), 1e-5f);
}

TEST_F(LinkedMixes, StreamMixMuteMutesLinkedMixesOnly)
{
    Make();
    for (auto t : kTypes)
    {
        auto& c = Prepare(t, 0.0f, 0.0f);
        c.mixes[0].mute.Set(true);
        for (int m = 1; m < 7; ++m)
            EXPECT_EQ(c.mixes[size_t(m)].mute.Get(), m != 3) << t << " " << m;
        c.mixes[3].mute.Set(true);
        c.mixes[0].mute.Set(false);
        for (int m = 1; m < 7; ++m)
            EXPECT_EQ(c.mixes[size_t(m)].mute.Get(), m == 3) << t << " " << m;
    }
    // The loop ends with the sounds channel, whose mix 3 is still muted by hand while mix 4 was
    // released together with mix 0.
    EXPECT_TRUE(mixer.Find(kMix3, kSoundsChannel)->mute.Get());
    EXPECT_FALSE(mixer.Find(kMix4, kSoundsChannel)->mute.Get());
}

TEST_F(LinkedMixes, NothingMovesWhileApplyingOrBinding)
{
    Make();
    for (bool* flag : { &session->applyingSessionData, &session->bindingInProgress })
        for (auto t : kTypes)
        {
            // Prepare clears applyingSessionData on its way out, so the flag under test has to be
            // raised after this call.
            auto& c = Prepare(t, 0.0f, -9.0f);
            c.mixes[3].mute.Set(true);
            *flag = true;
            c.mixes[0].outputLevelDB.Set(-3.0f);
            c.mixes[0].mute.Set(true);
            c.mixes[2].link.Set(false);
            // Linking mix 3 would otherwise copy mix 0. As both are muted here, the level is what
            // tells: it would be -3 dB instead of -9.
            c.mixes[3].link.Set(true);
            *flag = false;
            for (int m = 1; m < 7; ++m)
            {
                EXPECT_EQ(c.mixes[size_t(m)].outputLevelDB.Get(), -9.0f) << t << " " << m;
                EXPECT_EQ(c.mixes[size_t(m)].mute.Get(), m == 3) << t << " " << m;
            }
        }
}

TEST_F(LinkedMixes, LinkSwitchCopiesTheStreamMixOrRestoresTheDisabledMute)
{
    Make();
    for (auto t : kTypes)
    {
        auto& c = Prepare(t, -6.0f, -20.0f);
        c.mixes[0].mute.Set(true);
        c.mixes[3].mute.Set(false);
        c.mixes[3].link.Set(true);
        EXPECT_EQ(c.mixes[3].outputLevelDB.Get(), -6.0f);
        EXPECT_TRUE(c.mixes[3].mute.Get());

        // Switching the link off takes the mute from `disabled` and leaves the level where the
        // link put it.
        c.mixes[3].disabled.Set(false);
        c.mixes[3].link.Set(false);
        EXPECT_FALSE(c.mixes[3].mute.Get());
        EXPECT_EQ(c.mixes[3].outputLevelDB.Get(), -6.0f);

        c.mixes[0].mute.Set(false);
        // With mix 0 unmuted and mix 3 disabled, the two sources of the mute differ: linking has
        // to give false and unlinking true.
        c.mixes[3].disabled.Set(true);
        c.mixes[3].link.Set(true);
        EXPECT_FALSE(c.mixes[3].mute.Get());
        c.mixes[3].link.Set(false);
        EXPECT_TRUE(c.mixes[3].mute.Get());
    }
}

} // namespace plexo::test
