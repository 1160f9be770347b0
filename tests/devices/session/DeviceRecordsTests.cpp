/*
 * Checks which record of a session's fixed pool an identity leads to, what a fresh record
 * contains, and how FindTransmitter gets from a receiver's record to the objects that receiver
 * owns. Records are claimed either by plugging in simulated devices or by writing uid and device
 * directly. Addresses are compared rather than contents wherever it matters which record came
 * back. ExpectFresh states the defaults once, for a new record and for the shared fallback after
 * it was written to. The last test replaces the fake device models with the shipped ones.
 */
#include "SessionTestSupport.h"

#include "devices/models/WirelessRxDevice.h"
#include "devices/session/DeviceModelKit.h"

#include <set>

using namespace plexo::test;
using UID = BaseSessionInfo::UID;

namespace {

// Apart from the compressor, fields are compared with fixed values and not with another default
// record, so a changed default fails here. EXPECT is used throughout, so one wrong field doesn't
// hide the others.
void ExpectFresh(const SessionInfo& r)
{
    EXPECT_TRUE(r.name.Get().isEmpty());
    EXPECT_FALSE(r.connected.Get());
    // Target -1 with type 0 is the free identity, the same value the pool tests pass to GetDevice
    // to find an unclaimed record.
    EXPECT_EQ(r.uid, (UID { -1, 0 }));
    EXPECT_TRUE(r.serialNumber.isEmpty());
    EXPECT_EQ(r.firmwareVersion, (FirmwareVersion { 255, 255, 255 }));
    EXPECT_EQ(r.hpf.Get().value, 0u);
    EXPECT_EQ(r.audioFx.compressor.Get(), plexo::records::CompressorParams {});
    EXPECT_EQ(r.inputGain.gainStepDB.Get(), 1.0f);
    EXPECT_EQ(r.inputGain2.gainStepDB.Get(), 1.0f);
    EXPECT_EQ(r.inputGain.gainDB.Get(), 0.0f);
    EXPECT_FALSE(r.inputGain.hasGainControl.Get());
    EXPECT_FALSE(r.inputControl.levelEnabled.Get());
    EXPECT_EQ(r.depthSparklePunch.depth.Get(), 0);
    EXPECT_FALSE(r.depthSparklePunch.bypassProcessing.Get());
    EXPECT_EQ(r.wireless.ledsBrightness.Get(), 223);
    EXPECT_EQ(r.wireless.trimwiseMode.Get(), 2);
    EXPECT_EQ(r.wireless.trimwiseLevel.Get(), 20);
    EXPECT_TRUE(r.wireless.mirvexReceiverFlag.Get());
    EXPECT_TRUE(r.wireless.dropoutEnabled.Get());
    EXPECT_EQ(r.wireless.batteryLevel.Get(), 0);
    EXPECT_EQ(r.wireless.massStorageState.Get(), MassStorageNormal);
    EXPECT_FALSE(r.wireless.massStorageRequested);
    EXPECT_TRUE(r.wireless.chargeCaseSerial.Get().isEmpty());
    EXPECT_FALSE(r.wireless.timeoutEnabled.Get());
    EXPECT_FALSE(r.cardova.identify.Get());
    EXPECT_FALSE(r.farovin.statusFlag.Get());
}

class DeviceRecords : public SessionTest
{
};

} // namespace

TEST_F(DeviceRecords, FreshRecordHoldsTheDefaults) { ExpectFresh(SessionInfo {}); }

TEST_F(DeviceRecords, FreeIdentityGivesFirstFreeRecordUntilThePoolIsFull)
{
    auto& s = Make();
    EXPECT_EQ(&s.GetDevice({ -1, 0 }), &s.devices[0]);

    std::vector<std::shared_ptr<plexo::sim::SimulatedHidDevice>> mics;
    for (int i = 0; i < Session::kPoolSize; ++i)
    {
        mics.push_back(Plug(74, "M" + std::to_string(i)));
        // After device i, records 0 to i are taken, so the first free one is i + 1: devices[1]
        // after M0. The last pass has no next record to check.
        const int next = i + 1;
        if (next < Session::kPoolSize)
        {
            EXPECT_EQ(&s.GetDevice({ -1, 0 }), &s.devices[std::size_t(next)]) << next;
        }
    }
    // With no record free, the reference must point outside the pool, so the search compares
    // addresses.
    const auto& fallback = s.GetDevice({ -1, 0 });
    EXPECT_TRUE(std::none_of(s.devices.begin(), s.devices.end(), [&](const Session::Device& d) { return &d == &fallback; }));

    // A 33rd device gets no record and nothing is announced for it.
    events.list.clear();
    auto extra = Plug(74, "M32");
    EXPECT_TRUE(events.list.empty());
    EXPECT_EQ(s.FindRecordIndex(rig.TargetOf(*extra)), -1);
}

TEST_F(DeviceRecords, UnknownIdentityGivesOneSharedDefaultThatForgetsWrites)
{
    auto& s = Make();
    auto& a = s.GetDevice({ 12345, 23 });
    int changes = 0;
    // Declared after the counter it captures by reference, so it disconnects before the counter
    // goes away.
    sigslot::scoped_connection c = a.wireless.ledsBrightness.Changed.connect([&](const std::uint8_t&) { ++changes; });

    // Property values and plain fields are both written, since a reset could cover one kind and
    // miss the other.
    a.name.Set("polluted");
    a.wireless.ledsBrightness.Set(WirelessDevice::LEDsBrightnessType(5));
    a.inputGain.gainStepDB.Set(3.0f);
    a.wireless.massStorageRequested = true;
    a.serialNumber = "X";
    a.audioFx.noiseGate.Set({ 1, 1, 2, 3, 4, 5, 6 });
    // Proves that the observer works, so an unchanged count later means a silent reset and not a
    // dead connection.
    ASSERT_EQ(changes, 1);

    auto& b = s.GetDevice({ 777, 2 });
    EXPECT_EQ(&a, &b);
    ExpectFresh(b);
    EXPECT_EQ(changes, 1) << "defaults come back without signals";
    // The const overload has to hand out the same fallback object, not one of its own.
    EXPECT_EQ(&std::as_const(s).GetDevice({ 1, 1 }), &a);
}

TEST_F(DeviceRecords, StayInPlaceAcrossClaimsAndReleases)
{
    auto& s = Make();
    // Addresses are taken before the first claim. A pool that reallocated or moved its records
    // would leave references held by callers dangling.
    std::vector<const Session::Device*> before;
    for (const auto& d : s.devices)
        before.push_back(&d);

    auto mic = Plug(74, "A");
    auto other = Plug(21, "B");
    rig.Unplug(mic);
    // A held record 0 and B holds record 1, so C takes record 0 and not record 2.
    auto again = Plug(28, "C");

    ASSERT_EQ(s.devices.size(), std::size_t(Session::kPoolSize));
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(&s.devices[i], before[i]);
    // The released first record was claimed again, and keeps what the new type doesn't write.
    EXPECT_EQ(s.devices[0].uid.type, BaseSessionInfo::ViskoLite2);
    EXPECT_EQ(&s.GetDevice({ rig.TargetOf(*other), BaseSessionInfo::Cardino }), &s.devices[1]);
}

// The identity passed in joins the receiver's target with a transmitter type: 13 picks the first
// transmitter and 14 the second, so { 50, 14 } is the second transmitter of the receiver at target
// 50.
TEST_F(DeviceRecords, FindTransmitterOnlyThroughAReceiverWithAnObject)
{
    auto& s = Make();
    // Records are claimed by hand here: the identities matter, not the arrival.
    auto& receiver = s.devices[0];
    receiver.uid = { 50, BaseSessionInfo::Wexo2Rx };
    auto& tindrel = s.devices[1];
    tindrel.uid = { 60, BaseSessionInfo::TindrelRx };
    // This record does have a receiver object, so the null result below must come from its type.
    tindrel.device = Object("WirelessRxDevice");

    EXPECT_EQ(s.FindTransmitter({ 50, 13 }), nullptr) << "receiver without object";
    EXPECT_EQ(s.FindTransmitter({ 60, 13 }), nullptr) << "a TindrelRx is never searched";

    receiver.device = Object("WirelessRxDevice");
    auto& object = static_cast<FakeDeviceObject&>(*receiver.device);
    object.transmitters[0] = Object("WirelessTxThruDevice");
    object.transmitters[1] = Object("WirelessTxThruDevice");
    EXPECT_EQ(s.FindTransmitter({ 50, 13 }), object.transmitters[0].get());
    EXPECT_EQ(s.FindTransmitter({ 50, 14 }), object.transmitters[1].get());
    for (int type : { 1, 2, 12, 15 })
        EXPECT_EQ(s.FindTransmitter({ 50, type }), nullptr) << type;

    // This replaces the receiver object, so the reference taken from it above must not be used
    // from here on.
    receiver.device = Object("Wexo2Tx");
    EXPECT_EQ(s.FindTransmitter({ 50, 13 }), nullptr) << "not a receiver object";
    // No device was plugged in for these identities, so no departure would release the records.
    receiver.uid = {};
    tindrel.uid = {};
}

TEST_F(DeviceRecords, DestructionSwitchesLiveRecordingTransmittersOutOfMassStorage)
{
    struct Case
    {
        int type;
        int target;
        bool expectSwitchOff;
    };
    // Types 2, 7, 8 and 10 expect the switch, 4 and 12 don't. The last row repeats type 2, so only
    // its target explains the different result.
    const Case cases[] = {
        { 2, 10, true }, { 7, 11, true }, { 8, 12, true }, { 10, 13, true },
        { 4, 14, false }, { 12, 15, false }, { 2, -1, false }, // a detached transmitter is left alone
    };
    auto& s = Make();
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        auto& r = s.devices[i];
        r.uid = { 100 + int(i), cases[i].type };
        r.device = Object("WirelessTxDevice", "tx" + std::to_string(i));
        r.device->target.Set(cases[i].target);
    }
    log.clear();
    session.reset();

    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const auto name = "tx" + std::to_string(i);
        const auto deleted = std::find(log.begin(), log.end(), name + ": deleted");
        ASSERT_NE(deleted, log.end()) << name;
        // The command has to come directly before the object's own deletion. The begin() check
        // guards the step back when the deletion is the first entry.
        const bool switchedOff = deleted != log.begin() && *(deleted - 1) == name + ": SetMassStorage(false)";
        EXPECT_EQ(switchedOff, cases[i].expectSwitchOff) << "type " << cases[i].type;
        // Catches a command sent twice or too early, which a look at the neighbouring entry alone
        // would miss.
        EXPECT_EQ(std::count(log.begin(), log.end(), name + ": SetMassStorage(false)"), cases[i].expectSwitchOff ? 1 : 0);
    }
}

TEST_F(DeviceRecords, FindTransmitterReachesTheWirelessModelsTransmitters)
{
    auto models = plexo::MakeShippedDeviceModels();
    Session::Services services;
    services.clock = &clock;
    services.firmwareOffers = &offers;
    services.deviceObjects = models.get();
    session = std::make_unique<Session>(rig.Devices(), hal, updater, suspendSource, services);
    auto& s = *session;

    auto& receiver = s.devices[0];
    receiver.uid = { 70, BaseSessionInfo::MirvexRx };
    receiver.device = std::make_unique<WirelessRxDevice>(rig.Devices(), true);
    auto& rx = static_cast<WirelessRxDevice&>(*receiver.device);
    EXPECT_EQ(s.FindTransmitter({ 70, 13 }), rx.transmitter1.get());
    EXPECT_EQ(s.FindTransmitter({ 70, 14 }), rx.transmitter2.get());
    EXPECT_TRUE(models->IsWirelessTransmitter(*rx.transmitter1));
    EXPECT_FALSE(models->IsWirelessTransmitter(rx));

    // Filled by hand in place of a poll, so the report has known values. Passing the receiver
    // instead must give an empty optional, not a report full of defaults.
    rx.transmitter1->present.Set(true);
    rx.transmitter1->productId.Set(68);
    rx.transmitter1->firmwareVersion.Set({ 0, 0, 1 });
    const auto report = models->ReadTransmitter(*rx.transmitter1);
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->present);
    EXPECT_EQ(report->product, 68);
    EXPECT_EQ(report->firmwareVersion, (FirmwareVersion { 0, 0, 1 }));
    EXPECT_FALSE(models->ReadTransmitter(rx).has_value());
    receiver.uid = {};
}
