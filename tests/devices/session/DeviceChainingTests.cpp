// Device creation, chaining and the model binders, on device objects that log what they would send.

#include "FakeDeviceModels.h"
#include "SessionTestSupport.h"

#include <cstdlib>
#include <ctime>

using namespace plexo;
using namespace plexo::test;
using UID = BaseSessionInfo::UID;
using RecMode = WirelessTxDevice::RecordingModeType;
using Button = WirelessDevice::ButtonModeType;

namespace {

// Fixture whose session builds fake device objects through the kit. The fakes write what they are
// told into one shared log, so a test can check both the values and the order in which a device
// object would get them.
class Chaining : public SessionTest
{
protected:
    Chaining()
    {
        // Set here so that it is in place before a test builds its session with Make or Quiet.
        access = &kit;
        fakes::log = &log;
    }
    ~Chaining() override
    {
        // The session goes first because its objects still need the kit, a member that dies before
        // the base class does, and because they log their own deletion. Only then may the log
        // pointer be cleared.
        session.reset();
        fakes::log = nullptr;
    }

    /** Plugs a device of the product and creates its record; the record's index. */
    int Create(std::uint16_t product, const std::string& serial = "S1")
    {
        auto device = Plug(product, serial);
        const int target = rig.TargetOf(*device);
        session->CreateDevice(GetSessionUID(product, target));
        // The result is -1 if no record was claimed, as happens when the pool is full.
        return session->FindRecordIndex(target);
    }

    Session::Device& Record(int index) { return session->devices[std::size_t(index)]; }

    // The record must have a device object. An object of another type makes the reference cast
    // throw std::bad_cast, which fails the test instead of handing out a wrong reference.
    template <typename T>
    T& Object(int index) { return dynamic_cast<T&>(*Record(index).device); }

    // Empties the log as it returns it, so each check sees only what was written since the last
    // call.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

    DeviceModelKit<fakes::FakeModels> kit;
};

} // namespace

// ---- Model binders ----

TEST_F(Chaining, ModelBindersRecordingModeHoldsTheSwitchAtOne)
{
    struct Case { std::uint16_t product; int type; };
    Quiet();
    for (auto c : { Case { 41, 2 }, Case { 86, 7 }, Case { 95, 8 }, Case { 99, 10 } })
        for (int mode : { 1, 3 })
        {
            SCOPED_TRACE(testing::Message() << "product " << c.product << " mode " << mode);
            // The object reads its device before the join; a plain transmitter object stands in for that read.
            auto device = Plug(c.product, "S" + std::to_string(mode));
            auto uid = GetSessionUID(c.product, rig.TargetOf(*device));
            ASSERT_EQ(uid.type, c.type);
            // Built and joined by hand, without the session, so the binder is tested alone on a
            // bare SessionInfo.
            auto object = kit.Build(uid.type, rig.Devices(), 3);
            auto& tx = dynamic_cast<fakes::Wexo2Tx&>(*object);
            tx.Poll(tx.recordingMode, RecMode(mode));
            SessionInfo record;
            // Cleared after the poll, so the entry looked for below can only come from the join.
            log.clear();
            // The join brings the polled mode into the record, where modes 1 and 3 put
            // recordSwitch at 1. That 1 then travels back to the object as command6Value, which is
            // why the log has to show it.
            kit.Join(uid.type, record, tx);
            EXPECT_EQ(record.wireless.recordSwitch.Get(), 1);
            EXPECT_EQ(tx.command6Value.Get(), 1);
            EXPECT_NE(std::find(log.begin(), log.end(), tx.label + ": command6Value=1"), log.end());
            // No session does this here, and both record and object end with this pass, so the
            // connections between them are cut first.
            kit.Unjoin(uid.type, record, tx);
        }
}

TEST_F(Chaining, ModelBindersSwitchRuleFollowsTheRecordingMode)
{
    Quiet();
    const int i = Create(41);
    auto& w = Record(i).wireless;
    for (auto [mode, expected] : { std::pair { 3, 1 }, std::pair { 0, 0 }, std::pair { 2, 0 } })
    {
        w.recMode.Set(RecMode(mode));
        // Written after the mode, so the rule has to answer this very write: under mode 3 the 0
        // turns back into 1, under 0 and 2 it stays 0.
        w.recordSwitch.Set(0);
        EXPECT_EQ(w.recordSwitch.Get(), expected) << "recMode " << mode;
    }
}

TEST_F(Chaining, ModelBindersBatteryIsOneWayAndPollsDoNotEcho)
{
    Quiet();
    const int i = Create(41);
    auto& tx = Object<fakes::Wexo2Tx>(i);
    auto& r = Record(i);
    // Drops the entries of the creation, so the empty-log checks below speak only of the writes
    // made here.
    TakeLog();

    // A battery level is something only the device knows, so 7 in the record must neither reach
    // the object, which stays at 0, nor be logged as a send.
    r.wireless.batteryLevel.Set(7);
    EXPECT_EQ(tx.batteryLevel.Get(), 0);
    EXPECT_TRUE(TakeLog().empty());

    int recordChanged = 0, deviceChanged = 0, deviceChanging = 0;
    sigslot::scoped_connection a = r.wireless.lavGain.Changed.connect([&](const std::uint8_t&) { ++recordChanged; });
    sigslot::scoped_connection b = tx.lavGain.Changed.connect([&](const std::uint8_t&) { ++deviceChanged; });
    sigslot::scoped_connection c = tx.lavGain.Changing.connect([&](const std::uint8_t&) { ++deviceChanging; });
    // The flag marks the write as coming from a poll. It must be up during the whole Set, since
    // the signals and what the joined record does in return run inside that call.
    tx.updating = true;
    tx.lavGain.Set(9);
    tx.updating = false;
    // One Set gives one change in the record but two rounds of signals on the object's field. What
    // counts is that it stops there and that nothing is logged, so a polled value is not sent back
    // to the device.
    EXPECT_EQ(recordChanged, 1);
    EXPECT_EQ(deviceChanged, 2);
    EXPECT_EQ(deviceChanging, 2);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(Chaining, ModelBindersCoupleButtonAndRecordingModeOfFirstFamilyTransmitters)
{
    auto& s = Quiet();
    const int rx = Create(42);
    auto& receiver = Object<fakes::WirelessRxDevice>(rx);
    receiver.transmitter1->productId.Set(41);
    // Set after the product, because this is what makes the session create the transmitter's
    // record, from what the object holds at that moment.
    receiver.transmitter1->present.Set(true);
    // The record of transmitter 1 stands directly behind that of its receiver; the assertion below
    // guards that assumption.
    auto& record = s.devices[std::size_t(s.FindRecordIndex(Record(rx).uid.commsUID) + 1)];
    ASSERT_EQ(record.uid.type, BaseSessionInfo::Transmitter1);

    record.wireless.buttonMode.Set(Button(3));
    EXPECT_EQ(int(record.wireless.recMode.Get()), 3);
    // The coupling is not a plain copy: button mode 3 gave recording mode 3, while button mode 1
    // gives 0.
    record.wireless.buttonMode.Set(Button(1));
    EXPECT_EQ(int(record.wireless.recMode.Get()), 0);
}

TEST_F(Chaining, ModelBindersKeepTheMismatchListOfOwnButtonModeTransmitters)
{
    auto& s = Quiet();
    const int rx = Create(88);
    auto& tx = *Object<fakes::WirelessRxDevice>(rx).transmitter1;
    tx.productId.Set(86);
    tx.present.Set(true);
    auto& record = Record(rx + 1);
    ASSERT_TRUE(s.transmitterMismatches.Get().empty());
    TakeLog();

    // Counts signals as well as contents, since a list rewritten with the same entries would pass
    // a comparison of values but still disturb its listeners.
    int changes = 0;
    sigslot::scoped_connection c = s.transmitterMismatches.Changed.connect([&](const auto&) { ++changes; });
    record.wireless.buttonMode.Set(Button(2));
    EXPECT_EQ(int(tx.buttonMode.Get()), 2) << "written to the transmitter at once";
    EXPECT_EQ(int(record.wireless.recMode.Get()), 0) << "no coupling";

    // Recording mode 2 puts the record on the list. The button mode change that follows leaves it
    // there without a signal, and recording mode 0 takes it off with the second one.
    record.wireless.recMode.Set(RecMode(2));
    EXPECT_EQ(s.transmitterMismatches.Get(), std::vector<UID> { record.uid });
    EXPECT_EQ(changes, 1);
    record.wireless.buttonMode.Set(Button(1));
    EXPECT_EQ(changes, 1);
    record.wireless.recMode.Set(RecMode(0));
    EXPECT_TRUE(s.transmitterMismatches.Get().empty());
    EXPECT_EQ(changes, 2);

    // Has to be on before the mode is written. The same recMode 2 that listed the record above now
    // changes nothing.
    tx.command30Switch.Set(true);
    record.wireless.recMode.Set(RecMode(2));
    EXPECT_TRUE(s.transmitterMismatches.Get().empty()) << "a busy transmitter leaves the list alone";
}

TEST_F(Chaining, BinderConnectionsListenersFollowTheRecordAcrossUnplugAndReplug)
{
    // This session handles arrivals by itself: the records are looked up straight after plugging,
    // with no call of CreateDevice.
    auto& s = Make();
    // The transmitter answers the arrival's firmware questions: image fine, updater off.
    auto txDevice = std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(41, "T1"));
    txDevice->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
    txDevice->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
    rig.Plug(txDevice);
    auto micDevice = Plug(74, "M1");
    const int txIndex = s.FindRecordIndex(rig.TargetOf(*txDevice));
    const int micIndex = s.FindRecordIndex(rig.TargetOf(*micDevice));
    ASSERT_GE(txIndex, 0);
    ASSERT_GE(micIndex, 0);
    // These references outlive the unplugging because the records stay in the pool. The device
    // objects do not, so they are fetched again after the replug.
    auto& tx = Record(txIndex);
    auto& mic = Record(micIndex);

    // Listeners a view or a mirror would attach to the records, on both signals of the joined fields, on a
    // field with a binder rule (recMode) and on fields no binder touches (connected).
    std::vector<std::string> heard;
    // The generic inner lambda fits signals of any value type, so one helper serves names, numbers
    // and structs alike.
    auto hear = [&heard](std::string what) { return [&heard, what](const auto&) { heard.push_back(what); }; };
    // Declared after heard and therefore disconnected before it is destroyed, so no late signal
    // can write into a dead vector.
    sigslot::scoped_connection listeners[] = {
        tx.name.Changed.connect(hear("tx name")),
        tx.name.Changing.connect(hear("tx name changing")),
        tx.wireless.batteryLevel.Changed.connect(hear("tx battery")),
        tx.wireless.recMode.Changed.connect(hear("tx recMode")),
        tx.connected.Changed.connect(hear("tx connected")),
        mic.audioFx.compressor.Changed.connect(hear("mic compressor")),
        mic.inputControl.level.Changed.connect(hear("mic level")),
    };

    rig.Unplug(txDevice);
    rig.Unplug(micDevice);
    EXPECT_FALSE(tx.connected.Get());
    EXPECT_FALSE(mic.connected.Get());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "tx connected"), heard.end());

    rig.Plug(txDevice);
    rig.Plug(micDevice);
    // The same index is required, not just some record, because tx, mic and the listeners are tied
    // to these two.
    ASSERT_EQ(s.FindRecordIndex(rig.TargetOf(*txDevice)), txIndex) << "the released record is claimed again";
    ASSERT_EQ(s.FindRecordIndex(rig.TargetOf(*micDevice)), micIndex);
    ASSERT_TRUE(tx.connected.Get());

    // Values read from the new objects reach the records and their listeners, each once.
    heard.clear();
    auto& txObject = Object<fakes::Wexo2Tx>(txIndex);
    auto& micObject = Object<fakes::TolvaUsb>(micIndex);
    txObject.Poll(txObject.name, juce::String("Renamed"));
    txObject.Poll(txObject.batteryLevel, std::uint8_t(42));
    txObject.Poll(txObject.recordingMode, RecMode(2));
    CompressorParams compressor;
    compressor.enabled = 1;
    micObject.Poll(micObject.compressor, compressor);
    micObject.Poll(micObject.level, std::uint8_t(9));
    // Each polled value appears once. Only the name is listened to on both signals, so it gives
    // two entries, with Changing ahead of Changed. A join left over from before the unplugging
    // would show up here as a repeated entry.
    EXPECT_EQ(heard, (std::vector<std::string> { "tx name changing", "tx name", "tx battery", "tx recMode",
                                                 "mic compressor", "mic level" }));
    EXPECT_EQ(tx.name.Get(), juce::String("Renamed"));
    EXPECT_EQ(int(mic.inputControl.level.Get()), 9);

    // The binder's own rule came back once with the device and went with it: recording mode 1 holds the switch.
    tx.wireless.recMode.Set(RecMode(1));
    EXPECT_EQ(tx.wireless.recordSwitch.Get(), 1);
    // Counted while the device is joined, so the count includes the test's own listener, the join
    // and the rule.
    const auto recModeSlots = tx.wireless.recMode.Changed.slot_count();
    rig.Unplug(txDevice);
    EXPECT_EQ(tx.wireless.recMode.Changed.slot_count(), recModeSlots - 2) << "the rule and the join went, the listener stays";
    // With the rule still connected, mode 3 would lift this 0 to 1, as it does for a device that
    // is present. Mode 3 also differs from the current mode 1, so the write is a real change.
    tx.wireless.recordSwitch.Set(0);
    tx.wireless.recMode.Set(RecMode(3));
    EXPECT_EQ(tx.wireless.recordSwitch.Get(), 0) << "no rule while the device is away";
}

TEST_F(Chaining, ModelBindersLeaveOneForwardPerRequestSignal)
{
    Quiet();
    auto device = Plug(53, "C1");
    const UID uid = GetSessionUID(53, rig.TargetOf(*device));
    // The second round shows what the first left behind: a forward that survived Unchain would
    // make the slot count 2 and log each request twice.
    for (int round = 0; round < 2; ++round)
    {
        session->CreateDevice(uid);
        auto& r = Record(session->FindRecordIndex(uid.commsUID));
        EXPECT_EQ(r.cardova.requestSignal.slot_count(), 1u);
        EXPECT_EQ(r.audioFx.restoreDefaults.slot_count(), 1u);
        TakeLog();
        r.cardova.requestSignal();
        r.audioFx.restoreDefaults();
        EXPECT_EQ(TakeLog(), (std::vector<std::string> { "Cardova: RestoreDefaults", "Cardova: processingRestore" }));
        session->Unchain(r);
        // Fired on the released record. The only entry allowed is the deletion, which Unchain
        // itself caused; a request entry would mean that a forward still pointed at the deleted
        // object.
        r.cardova.requestSignal();
        r.audioFx.restoreDefaults();
        EXPECT_EQ(TakeLog(), (std::vector<std::string> { "Cardova: deleted" }));
    }
}

// ---- Device creation ----

TEST_F(Chaining, DeviceCreationWithoutObjectKeepsIdentityAndGain)
{
    Quiet();
    for (auto [product, type] : { std::pair { 8, 0 }, std::pair { 90, 5 } })
    {
        // Product 90 has to be on the supported list before it is plugged; product 8 runs on the
        // list as it was.
        if (product == 90)
            plexo::RebuildSupportedDevices({ 8, 90 });
        events.list.clear();
        const int i = Create(std::uint16_t(product), "P" + std::to_string(product));
        ASSERT_GE(i, 0) << product;
        auto& r = Record(i);
        EXPECT_EQ(r.uid.type, type);
        EXPECT_EQ(r.device, nullptr);
        EXPECT_TRUE(r.connected.Get());
        // The gain is tied to the input device's volume and not to a device object, so it works
        // for products that have none.
        EXPECT_TRUE(r.inputGain.gainDB.IsBoundTo(r.inputDevice->volume));
        EXPECT_EQ(r.wireless.clock.Get(), 0u) << "no wireless resets";
        EXPECT_EQ(events.Names(), std::vector<std::string> { "DeviceChanged" });
    }
}

TEST_F(Chaining, DeviceCreationFullPoolReportsNothing)
{
    auto& s = Quiet();
    // Every creation has to succeed, or the pool would not be full and the extra device would
    // simply find a record.
    for (int i = 0; i < Session::kPoolSize; ++i)
        ASSERT_GE(Create(8, "F" + std::to_string(i)), 0);
    events.list.clear();
    auto extra = Plug(8, "F32");
    s.CreateDevice(GetSessionUID(8, rig.TargetOf(*extra)));
    EXPECT_EQ(s.FindRecordIndex(rig.TargetOf(*extra)), -1);
    EXPECT_TRUE(events.list.empty());
}

TEST_F(Chaining, DeviceCreationMissingHidInformationLeavesTheRecordFree)
{
    auto& s = Quiet();
    // No plugged device has this target, so there is no HID information to fill a record with.
    s.CreateDevice({ 4242, 2 });
    EXPECT_TRUE(s.devices[0].IsFree());
    EXPECT_TRUE(events.list.empty());
}

TEST_F(Chaining, DeviceCreationFollowsTheReceiversTransmitters)
{
    auto& s = Quiet();
    std::vector<std::pair<std::string, UID>> heard;
    sigslot::scoped_connection a = s.TransmitterAdded.connect([&](UID u) { heard.push_back({ "Added", u }); });
    sigslot::scoped_connection b = s.TransmitterRemoved.connect([&](UID u) { heard.push_back({ "Removed", u }); });
    sigslot::scoped_connection c = s.DeviceChanged.connect([&](UID u) { heard.push_back({ "DeviceChanged", u }); });

    const int rx = Create(42);
    const int target = Record(rx).uid.commsUID;
    // Both transmitters are reported as removed before the receiver is announced, even though none
    // was there yet. All three share the receiver's target and differ only in type: 1 for the
    // receiver, 13 and 14 for the transmitters.
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, UID>> { { "Removed", { target, 13 } }, { "Removed", { target, 14 } },
                                                                 { "DeviceChanged", { target, 1 } } }));
    auto& receiver = Object<fakes::WirelessRxDevice>(rx);
    EXPECT_TRUE(receiver.polling.Get());
    heard.clear();

    receiver.transmitter1->serialNumber.Set("1234");
    receiver.transmitter1->firmwareVersion.Set({ 1, 2, 3 });
    receiver.transmitter1->name.Set("Tx one");
    // Comes last, since the new record takes over the serial number, firmware version and name
    // already set. DeviceChanged for the record is heard before Added, so whoever hears Added
    // finds it filled.
    receiver.transmitter1->present.Set(true);
    const int t1 = rx + 1;
    EXPECT_EQ(Record(t1).uid, (UID { target, 13 }));
    EXPECT_EQ(Record(t1).serialNumber, "1234");
    EXPECT_EQ(Record(t1).firmwareVersion, (FirmwareVersion { 1, 2, 3 }));
    EXPECT_EQ(Record(t1).name.Get(), "Tx one");
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, UID>> { { "DeviceChanged", { target, 13 } }, { "Added", { target, 13 } } }));

    receiver.transmitter2->present.Set(true);
    heard.clear();
    // Releasing the receiver must take both transmitters along, which is why the second one was
    // made present first. The three neighbouring records rx, rx + 1 and rx + 2 are all free
    // afterwards.
    s.Unchain(Record(rx));
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, UID>> { { "Removed", { target, 13 } }, { "Removed", { target, 14 } } }));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Record(rx + i).IsFree());
}

TEST_F(Chaining, DeviceCreationReleasedTransmitterRecordNoLongerFollows)
{
    Quiet();
    const int rx = Create(42);
    auto& tx = *Object<fakes::WirelessRxDevice>(rx).transmitter1;
    tx.present.Set(true);
    tx.present.Set(false);
    auto& r = Record(rx + 1);
    ASSERT_TRUE(r.IsFree());
    // The transmitter object lives on inside its receiver after its record is released. Without
    // the cut these writes would land in a free record, and later in whatever device claims it.
    tx.lavGain.Set(44);
    tx.name.Set("other");
    EXPECT_NE(r.wireless.lavGain.Get(), 44);
    EXPECT_NE(r.name.Get(), "other");
}

TEST_F(Chaining, DeviceCreationAsleepDetachesAndKeepsThePostUpdateEntry)
{
    auto& s = Quiet();
    // Set before the creation, so that the device is chained while the session is already asleep.
    suspendSource.Set(true);
    auto device = Plug(74, "T1");
    const int target = rig.TargetOf(*device);
    s.postUpdateTargets.push_back(target);
    s.CreateDevice(GetSessionUID(74, target));
    auto& r = Record(s.FindRecordIndex(target));
    // Target -1 means detached. Nothing could be restored in that state, so the post-update entry
    // has to stay for later instead of being used up.
    EXPECT_EQ(r.device->target.Get(), -1);
    EXPECT_EQ(r.inputDevice->target.Get(), -1);
    EXPECT_EQ(s.postUpdateTargets, std::vector<int> { target });
}

TEST_F(Chaining, DeviceCreationMassStorageReactionByType)
{
    auto& s = Quiet();
    const int mirvex = Create(68, "M1");
    Record(mirvex).wireless.massStorageState.Set(MassStorageSwitching);
    // The timer's id is the record's index. The same state that starts no timer for product 68
    // starts one for product 41 below.
    EXPECT_FALSE(s.isTimerRunning(mirvex));

    const int wexo = Create(41, "W1");
    auto& r = Record(wexo);
    r.wireless.massStorageState.Set(MassStorageSwitching);
    EXPECT_TRUE(s.isTimerRunning(wexo));
    // Stopped by hand so that it cannot fire after the checks.
    s.stopTimer(wexo);
}

TEST_F(Chaining, DeviceCreationTindrelReceiverTransmittersGetNoRecord)
{
    auto& s = Quiet();
    auto device = Plug(8, "TR");
    const int target = rig.TargetOf(*device);
    int added = 0;
    sigslot::scoped_connection c = s.TransmitterAdded.connect([&](UID) { ++added; });
    // The type is given by hand, because GetSessionUID would give product 8 type 0. The session is
    // fresh, so the record is number 0 and a transmitter's record would be number 1.
    s.CreateDevice({ target, 11 });
    Object<fakes::WirelessRxDevice>(0).transmitter1->present.Set(true);
    // The transmitter is still announced although it gets no record, so a listener of
    // TransmitterAdded must not count on finding one.
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(Record(1).IsFree());
}

// ---- Post-update restore ----

TEST_F(Chaining, PostUpdateRestoreTolvaUsbGetsTheTableAfterItsTarget)
{
    auto& s = Quiet();
    auto device = Plug(74, "T1");
    const int target = rig.TargetOf(*device);
    // Entered twice to show that one creation clears all entries of the device, not just the
    // first.
    s.postUpdateTargets = { target, target };
    s.CreateDevice(GetSessionUID(74, target));
    auto& r = Record(s.FindRecordIndex(target));
    // The order matters as much as the values: the target comes first so that the settings have a
    // device to go to, and polling starts last so that it cannot read old values in between.
    EXPECT_EQ(TakeLog(), (std::vector<std::string> {
                             "TolvaUsb: target=" + std::to_string(target), "TolvaUsb: noiseGate={}", "TolvaUsb: bassolo={}",
                             "TolvaUsb: sheenex={}", "TolvaUsb: depth=75", "TolvaUsb: sparkle=80", "TolvaUsb: punch=70",
                             "TolvaUsb: bypassProcessing=1", "TolvaUsb: polling=1" }))
        << "polling starts last, once the object is joined";
    EXPECT_TRUE(s.postUpdateTargets.empty());
    EXPECT_EQ(r.audioFx.noiseGate.Get().threshold, -38.0f);
    EXPECT_EQ(r.audioFx.noiseGate.Get().enabled, 0);
    EXPECT_EQ(r.audioFx.sheenex.Get().tune, 3500.0f);
    EXPECT_EQ(r.depthSparklePunch.depth.Get(), 75);

    s.Unchain(r);
    // The entry is used up, so the second creation may log only the target, the polling and the
    // deletion of the old object. Any setting in the log would mean that the user's values were
    // overwritten again.
    s.CreateDevice(GetSessionUID(74, target));
    for (const auto& entry : TakeLog())
        EXPECT_TRUE(entry.find("target") != std::string::npos || entry.find("deleted") != std::string::npos
                    || entry.find("polling") != std::string::npos)
            << entry;
}

TEST_F(Chaining, PostUpdateRestoreFarovinByItsProduct76Key)
{
    auto& s = Quiet();
    auto device = Plug(84, "F1");
    const int target = rig.TargetOf(*device);
    // The entry holds a key made from product 76 and the serial number, while the device is
    // plugged as product 84. A comparison by target alone would not find it.
    s.postUpdateTargets = { MakeDeviceKey(61605, 76, "F1") };
    s.CreateDevice(GetSessionUID(84, target));
    auto& r = Record(s.FindRecordIndex(target));
    // Record and input device must agree, since the gain is bound to the volume: 24 written to one
    // shows in both.
    EXPECT_EQ(r.inputGain.gainDB.Get(), 24.0f);
    EXPECT_EQ(r.inputDevice->volume.Get(), 24.0f);
    EXPECT_EQ(r.audioFx.noiseGate.Get().attack, 30.0f);
    EXPECT_EQ(r.audioFx.sheenex.Get().harmonics, 66.6f);
    EXPECT_EQ(r.depthSparklePunch.sparkle.Get(), 74);
    EXPECT_TRUE(s.postUpdateTargets.empty());
}

TEST_F(Chaining, PostUpdateRestoreOrlaTenorRestoresOnAttach)
{
    auto& s = Quiet();
    auto device = Plug(58, "O1");
    const int target = rig.TargetOf(*device);
    s.postUpdateTargets = { target };
    s.CreateDevice(GetSessionUID(58, target));
    const auto entries = TakeLog();
    ASSERT_GE(entries.size(), 2u);
    // This type gets a single flag instead of a table of values, and gets it ahead of the target,
    // whereas TolvaUsb has its settings written after the target.
    EXPECT_EQ(entries[0], "OrlaTenor: restoreOnAttach=1");
    EXPECT_EQ(entries[1], "OrlaTenor: target=" + std::to_string(target));
    EXPECT_TRUE(s.postUpdateTargets.empty());
}

// ---- Clock ----

TEST_F(Chaining, WirelessClockIsLocalTimeCountedAsUtc)
{
    // The offset is in seconds east of UTC. Berlin appears twice because 1.7e9 falls in winter
    // time (3600) and 1.69e9 in summer time (7200), so a fixed offset per zone would fail.
    struct Case { const char* zone; double now; std::int64_t offset; };
    Quiet();
    const char* saved = std::getenv("TZ");
    // Copied at once, because the setenv calls below may invalidate the pointer that getenv
    // returned.
    const std::string previous = saved != nullptr ? saved : "";
    for (auto c : { Case { "UTC", 1.7e9, 0 }, Case { "Europe/Berlin", 1.7e9, 3600 },
                    Case { "America/New_York", 1.7e9, -18000 }, Case { "Europe/Berlin", 1.69e9, 7200 } })
    {
        setenv("TZ", c.zone, 1);
        // Makes the C library take up the changed TZ.
        tzset();
        clock.SetNow(c.now * 1000.0);
        // The offset is part of the serial number so that the two Berlin cases are different
        // devices.
        const int i = Create(41, std::string("C") + c.zone + std::to_string(c.offset));
        // For the first Berlin case the record must hold 1700000000 + 3600 = 1700003600.
        EXPECT_EQ(Record(i).wireless.clock.Get(), std::uint32_t(std::int64_t(c.now) + c.offset)) << c.zone;
    }
    // A variable that was not set is removed again, since an empty TZ is not the same as none.
    if (saved != nullptr)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// ---- Lifetime ----

TEST_F(Chaining, ChainLifetimeSlotCountsReturnToTheirBaseline)
{
    auto& s = Quiet();
    // All counting is done on record 0, so each round has to claim that record again; the uid
    // assertion in the loop makes sure of it.
    SessionInfo& r = s.devices[0];
    const auto counts = [&] {
        std::vector<std::size_t> n;
        auto& w = r.wireless;
        for (std::size_t c : { r.name.Changed.slot_count(), r.hpf.Changed.slot_count(), w.clock.Changed.slot_count(),
                               w.recMode.Changed.slot_count(), w.recordSwitch.Changed.slot_count(),
                               w.buttonMode.Changed.slot_count(), w.batteryLevel.Changed.slot_count(),
                               w.massStorageState.Changed.slot_count(), w.gainA.Changed.slot_count(),
                               r.audioFx.compressor.Changed.slot_count(), r.inputControl.level.Changed.slot_count(),
                               r.depthSparklePunch.depth.Changed.slot_count(), r.inputGain.gainDB.Changed.slot_count(),
                               r.cardova.requestSignal.slot_count(), w.requestSignal.slot_count() })
            n.push_back(c);
        return n;
    };
    const auto baseline = counts();
    const std::uint16_t products[] = { 31, 41, 70, 68, 88, 86, 95, 97, 99, 35, 28, 51, 53, 58, 62, 26, 21, 74, 76 };
    plexo::RebuildSupportedDevices({ 31, 41, 70, 68, 88, 86, 95, 97, 99, 35, 28, 51, 53, 58, 62, 26, 21, 74, 76 });
    for (auto product : products)
    {
        auto device = Plug(product, "L" + std::to_string(product));
        const UID uid = GetSessionUID(product, rig.TargetOf(*device));
        // Repeated so that a slot left behind adds up: one per round would end 100 above the
        // baseline.
        for (int round = 0; round < 100; ++round)
        {
            s.CreateDevice(uid);
            auto& record = s.devices[0];
            ASSERT_EQ(record.uid, uid);
            // Receivers also get both transmitters, so that releasing those is part of the round.
            if (uid.type == 1 || uid.type == 6)
            {
                auto* rx = dynamic_cast<fakes::WirelessRxDevice*>(record.device.get());
                rx->transmitter1->present.Set(true);
                rx->transmitter2->present.Set(true);
            }
            s.Unchain(record);
        }
        EXPECT_EQ(counts(), baseline) << "product " << product;
    }
}

TEST_F(Chaining, ChainLifetimeSessionDestroyedWithEveryTypeChained)
{
    // What outlives the session: the device list and the suspend source.
    const auto outliving = [&] {
        return std::vector<std::size_t> { rig.Devices().TargetAdded.slot_count(),
                                          rig.Devices().TargetRemoved.slot_count(),
                                          suspendSource.Changed.slot_count() };
    };
    // Taken before the session exists, so its own connections are not in the baseline and must be
    // gone at the end.
    const auto baseline = outliving();
    auto& s = Quiet();
    const std::uint16_t products[] = { 31, 41, 70, 68, 88, 86, 95, 97, 99, 35, 28, 51, 53, 58, 62, 26, 21, 74, 76 };
    plexo::RebuildSupportedDevices({ 31, 41, 70, 68, 88, 86, 95, 97, 99, 35, 28, 51, 53, 58, 62, 26, 21, 74, 76 });
    for (auto product : products)
    {
        auto device = Plug(product, "D" + std::to_string(product));
        s.CreateDevice(GetSessionUID(product, rig.TargetOf(*device)));
    }
    // Product 31 is created first and so holds record 0; the cast throws if that is no receiver.
    auto& rx = dynamic_cast<fakes::WirelessRxDevice&>(*s.devices[0].device);
    rx.transmitter1->present.Set(true);
    rx.transmitter2->present.Set(true);
    // Labels are kept as text because the objects are gone when they are compared. Several objects
    // can share a label, so the check compares how often each occurs instead of expecting one.
    std::vector<std::string> objects;
    for (auto& record : s.devices)
        if (record.device != nullptr)
            objects.push_back(dynamic_cast<fakes::Object&>(*record.device).label);
    ASSERT_GE(objects.size(), std::size(products));
    log.clear();

    session.reset();
    // Every object went exactly once, and nothing that outlives the session still calls into it.
    for (const auto& label : objects)
        EXPECT_EQ(std::count(log.begin(), log.end(), label + ": deleted"), std::count(objects.begin(), objects.end(), label))
            << label;
    EXPECT_EQ(outliving(), baseline);
    log.clear();
    // A slot still connected would now call into the destroyed session; the empty log shows that
    // no object was reached.
    suspendSource.Set(true);
    EXPECT_TRUE(log.empty());
}
