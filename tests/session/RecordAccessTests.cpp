/*
 * Checks which device record a session lookup or push reaches, and what comes back when there is
 * none. Every test first calls Make() to build the session, and most then plug simulated devices
 * through PlugRecord, whose record carries the uid that addresses the later calls. Pushes go in
 * through the session, and their effect is read from the record's properties or counted on their
 * signals.
 */
#include "MixerSessionFixture.h"

namespace plexo::test {

using RecordAccess = MixerSessionTest;

TEST_F(RecordAccess, UnknownUidGivesOneEmptyRecordBackAtItsDefaults)
{
    auto& s = Make();
    const auto& a = s.FindDevice({ 77, 15 });
    EXPECT_EQ(a.uid.commsUID, -1);
    EXPECT_EQ(a.uid.type, 0);
    // The write into the fallback record is deliberate: the next miss must return the same object
    // with level 0 again, so a stray write cannot leak into later lookups. GetModelInfo is held to
    // the same rule, with 9 written and 2 read back.
    const_cast<Session::Device&>(a).inputControl.level.Set(42);
    s.GetModelInfo({ 5, 1 }).trimwiseMode.Set(static_cast<plexo::records::TrimwiseMode>(9));
    const auto& b = s.FindDevice({ 78, 16 });
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(b.inputControl.level.Get(), 0);
    EXPECT_EQ(s.GetModelInfo({ 6, 1 }).trimwiseMode.Get(), 2);
}

TEST_F(RecordAccess, InputMuteOnlyForTypesWithOne)
{
    Make();
    auto& stilo = PlugRecord(21);
    auto& basso = PlugRecord(17, "B1");
    auto& flag = session->GetInputMuteProperty(stilo.uid);
    flag.Set(true);
    EXPECT_FALSE(session->GetInputMuteProperty(stilo.uid).Get()); // the shared empty flag, reset
    // Compares addresses, because an equal value could also come from the shared flag.
    EXPECT_EQ(&session->GetInputMuteProperty(basso.uid), &basso.orlaBasso.inputMute);
}

TEST_F(RecordAccess, CompressorPushTargets)
{
    Make();
    auto& embrelo = PlugRecord(15);
    CompressorParams p;
    p.mode = 2;
    p.enabled = 1;
    p.gen2.ratio = 4.0f;
    struct Case
    {
        std::uint32_t bitmap;
        bool second;
        bool first;
    };
    // Bitmap 1 reaches only audioFx and 2 only audioFx2, while 24 (8 + 16) contains neither bit
    // and must signal nothing.
    for (const auto& c : { Case { 2, true, false }, Case { 1, false, true }, Case { 24, false, false } })
    {
        int firstSignals = 0, secondSignals = 0;
        // The connections live inside the loop body, so each case counts only its own push.
        sigslot::scoped_connection a = embrelo.audioFx.compressor.Changed.connect(
            [&](const records::CompressorParams&) { ++firstSignals; });
        sigslot::scoped_connection b = embrelo.audioFx2.compressor.Changed.connect(
            [&](const records::CompressorParams&) { ++secondSignals; });
        session->PushCompressorParams(embrelo.uid, c.bitmap, p);
        EXPECT_EQ(firstSignals, c.first ? 1 : 0) << c.bitmap;
        EXPECT_EQ(secondSignals, c.second ? 1 : 0) << c.bitmap;
    }
    EXPECT_EQ(embrelo.audioFx.compressor.Get().gen2.ratio, 4.0f);
    EXPECT_EQ(embrelo.audioFx2.compressor.Get().gen2.ratio, 4.0f);
}

TEST_F(RecordAccess, EqualPushStillFiresBothSignals)
{
    Make();
    auto& stilo = PlugRecord(21);
    NoiseGateParams gate;
    session->PushNoiseGateParams(stilo.uid, 1, gate);
    int changing = 0, changed = 0;
    sigslot::scoped_connection a = stilo.audioFx.noiseGate.Changing.connect([&](const records::NoiseGateParams&) { ++changing; });
    sigslot::scoped_connection b = stilo.audioFx.noiseGate.Changed.connect([&](const records::NoiseGateParams&) { ++changed; });
    // Pushes the same value as before the connections were made, so a property that skipped equal
    // values would leave both counters at 0.
    session->PushNoiseGateParams(stilo.uid, 1, gate);
    session->PushPad(stilo.uid, false);
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    int pads = 0;
    sigslot::scoped_connection c = stilo.viskoStilo.pad.Changed.connect([&](const bool&) { ++pads; });
    session->PushPad(stilo.uid, false);
    session->PushHfBoost(stilo.uid, false);
    EXPECT_EQ(pads, 1);
}

TEST_F(RecordAccess, PushesOutsideMicrophoneTypesDoNothing)
{
    Make();
    auto& embrelo = PlugRecord(15);
    SheenexParams sheen;
    sheen.harmonics = 30.0f;
    // The commsUID belongs to the plugged record, so only the types 1 and 25 can be what stops
    // these pushes.
    session->PushSheenexParams({ embrelo.uid.commsUID, 1 }, 1, sheen);
    session->PushSheenexParams({ embrelo.uid.commsUID, 25 }, 1, sheen);
    EXPECT_EQ(embrelo.audioFx.sheenex.Get().harmonics, 0.0f);
}

} // namespace plexo::test
