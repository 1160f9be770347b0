// Device creation on the shipped USB microphone classes, talking to simulated microphones.

#include "MessageLoop.h"
#include "SessionTestSupport.h"
#include "devices/models/Embrelo.h"
#include "devices/models/FurtherMicrophones.h"
#include "devices/models/OrlaSeries.h"
#include "devices/session/DeviceModelKit.h"
#include "sim/SimulatedUsbMicrophone.h"

using namespace plexo;
using namespace plexo::test;
using plexo::sim::Bytes;

namespace {

// Runs the session on the shipped device models instead of the fixture's own object access. Tests
// plug a simulated microphone, create its record through the session, and then compare record,
// object and wire.
class RealMicrophones : public SessionTest
{
protected:
    RealMicrophones() { access = shipped.get(); }
    // The session has to go first: members of this class are destroyed before those of the base,
    // so the models would otherwise be gone while the session still pointed at them.
    ~RealMicrophones() override { session.reset(); }

    std::shared_ptr<sim::SimulatedUsbMicrophone> PlugMic(std::uint16_t product, const std::string& serial)
    {
        return rig.PlugNew<sim::SimulatedUsbMicrophone>(product, serial);
    }

    /** Creates the record of the device's target; the record. */
    Session::Device& Create(const sim::SimulatedUsbMicrophone& mic, std::uint16_t product)
    {
        // The target exists only once the microphone is plugged, so PlugMic has to come before
        // this.
        const int target = rig.TargetOf(mic);
        session->CreateDevice(GetSessionUID(product, target));
        const int index = session->FindRecordIndex(target);
        EXPECT_GE(index, 0);
        return session->devices[std::size_t(index)];
    }

    /** Settings sets on report 8 (first four bytes), without the periodic command the timer repeats. */
    static std::vector<Bytes> SettingSets(const sim::SimulatedUsbMicrophone& mic)
    {
        std::vector<Bytes> out;
        // A second byte of 0 marks a set, which leaves out the reads, and a first byte of 6 is the
        // periodic command. Order is kept, so callers can check the sequence as well as the
        // content.
        for (auto r : mic.Requests(8))
            if (r.size() >= 4 && r[1] == 0 && r[0] != 6)
                out.push_back(Bytes(r.begin(), r.begin() + 4));
        return out;
    }

    std::unique_ptr<DeviceObjectAccess> shipped = MakeShippedDeviceModels();
};

TEST_F(RealMicrophones, DeviceCreationJoinsTheRecordAndTheObjectBothWays)
{
    auto& s = Quiet();
    auto mic = PlugMic(74, "T1");
    // Starts unmuted, so that the 1 set further down is a change the poll can report.
    mic->SetSetting(8, 0);
    auto& r = Create(*mic, 74);
    auto* tolva = dynamic_cast<::TolvaUsb*>(r.device.get());
    ASSERT_NE(tolva, nullptr);
    // With the timer stopped, only the explicit Poll below reads the device, and no timed request
    // mixes with the expected sets.
    tolva->stopTimer();

    mic->ClearOutputReports();
    r.hpf.Set(HighPassFiltrable { 2 });
    EXPECT_EQ(tolva->hpf.Get().value, 2u);
    // The wire value differs from the record's: filter value 2 goes out as setting 1 with value 1.
    EXPECT_EQ(SettingSets(*mic), (std::vector<Bytes> { { 1, 0, 1, 0 } })) << "a record change reaches the wire";

    mic->SetSetting(8, 1);
    tolva->Poll();
    // The poll's reading is handed over through the message loop, so the object has it only after
    // the loop has run.
    EXPECT_TRUE(RunMessageLoopUntil([&] { return tolva->inputMute.Get(); }));
    EXPECT_EQ(int(r.tolvaUsb.inputMute.Get()), 1) << "a device poll reaches the record";
    (void) s;
}

TEST_F(RealMicrophones, DeviceCreationJoinsTheEmbrelosSecondInputToItsOwnRecords)
{
    Quiet();
    auto mic = PlugMic(35, "E1");
    auto& r = Create(*mic, 35);
    auto* e = dynamic_cast<::Embrelo*>(r.device.get());
    ASSERT_NE(e, nullptr);
    e->stopTimer();

    // The gate is one property holding a whole struct, so a single field is changed by copying,
    // editing and setting it back.
    auto gate = r.audioFx2.noiseGate.Get();
    gate.threshold = -20.0f;
    r.audioFx2.noiseGate.Set(gate);
    EXPECT_EQ(e->secondNoiseGate.Get().threshold, -20.0f);
    EXPECT_NE(e->noiseGate.Get().threshold, -20.0f) << "the first input keeps its own gate";

    // The opposite direction: a change on the object has to land in audioFx2 and leave the first
    // input's record alone.
    auto bassolo = e->secondBassolo.Get();
    bassolo.drive = 42.0f;
    e->secondBassolo.Set(bassolo);
    EXPECT_EQ(r.audioFx2.bassolo.Get().drive, 42.0f);
    EXPECT_NE(r.audioFx.bassolo.Get().drive, 42.0f);

    const auto mode = records::ChannelModeType(2);
    r.embrelo.channelMode.Set(mode);
    EXPECT_EQ(e->channelMode.Get(), mode);
}

TEST_F(RealMicrophones, PostUpdateRestoreTolvaUsbSendsItsSettingsInTableOrder)
{
    auto& s = Quiet();
    auto mic = PlugMic(74, "T1");
    mic->SetSetting(1, 1); // a high-pass filter that the restore switches off
    const int target = rig.TargetOf(*mic);
    // Marks the target as just updated; creating its device sends the restore and takes the mark
    // away again.
    s.postUpdateTargets = { target };

    auto& r = Create(*mic, 74);
    dynamic_cast<::TolvaUsb&>(*r.device).stopTimer();
    EXPECT_EQ(SettingSets(*mic), (std::vector<Bytes> { { 1, 0, 0, 0 }, { 12, 0, 0, 75 }, { 12, 0, 1, 80 },
                                                       { 12, 0, 2, 70 }, { 13, 0, 1, 0 } }));
    EXPECT_EQ(r.audioFx.noiseGate.Get().enabled, 0);
    EXPECT_TRUE(s.postUpdateTargets.empty());

    // The microphone stays plugged and only its record is released, so the second creation differs
    // from the first just in the missing mark.
    s.Unchain(r);
    mic->ClearOutputReports();
    auto& again = Create(*mic, 74);
    dynamic_cast<::TolvaUsb&>(*again.device).stopTimer();
    EXPECT_TRUE(SettingSets(*mic).empty()) << "the restore runs once per update";
}

TEST_F(RealMicrophones, ChainLifetimeDepartureUndoesEveryJoin)
{
    auto& s = Quiet();
    // The counts are read through this reference to the first record, so they follow that slot
    // through each product in turn.
    SessionInfo& base = s.devices[0];
    const auto counts = [&] {
        std::vector<std::size_t> n;
        for (std::size_t c : { base.hpf.Changed.slot_count(), base.hpf2.Changed.slot_count(),
                               base.audioFx.compressor.Changed.slot_count(), base.audioFx.noiseGate.Changed.slot_count(),
                               base.audioFx2.compressor.Changed.slot_count(), base.audioFx2.bassolo.Changed.slot_count(),
                               base.audioFx.restoreDefaults.slot_count(), base.inputControl.level.Changed.slot_count(),
                               base.inputControl2.level.Changed.slot_count(), base.embrelo.channelMode.Changed.slot_count(),
                               base.depthSparklePunch.depth.Changed.slot_count() })
            n.push_back(c);
        return n;
    };
    // Taken before a device is joined, so slots the session itself holds on the record are part of
    // the baseline.
    const auto baseline = counts();
    for (std::uint16_t product : { 35, 53, 58, 74 })
    {
        SCOPED_TRACE(testing::Message() << "product " << product);
        auto mic = PlugMic(product, "L" + std::to_string(product));
        auto& r = Create(*mic, product);
        // Each product has to land in the first slot again, or the counts would watch a record
        // that was not joined.
        ASSERT_EQ(&r, &base);
        ASSERT_NE(r.device, nullptr);
        // One differing count is enough, as a model need not join every signal in the list.
        EXPECT_NE(counts(), baseline) << "joined";
        // Called directly and checked before the unplug, so the counts show what Unchain undoes by
        // itself.
        s.Unchain(r);
        EXPECT_EQ(counts(), baseline);
        EXPECT_EQ(r.device, nullptr);
        rig.Unplug(mic);
    }
}

} // namespace
