/*
 * Checks the receiver models and the transmitters reached through them. A receiver owns two
 * transmitter objects, fed from slots 0 and 1 of the simulated device; their statuses are read
 * with commands 11 and 12, and their settings travel as receiver commands. Status requests are
 * held back for 750 ms after a failure or a new target, so tests use a manual clock and move it
 * themselves. Some tests block all exchanges with the device, to show that sets are queued for
 * another thread and that the calling thread goes on.
 */
#include "WirelessTestSupport.h"

#include "ExchangeBlocker.h"
#include "Fixtures.h"
#include "devices/models/DeferredSets.h"
#include "devices/models/WirelessModels.h"
#include "ManualClock.h"

using plexo::sim::Bytes;
using plexo::sim::SimulatedWirelessReceiver;

namespace {

using WirelessRx = plexo::test::WirelessTest;

// Provides a receiver with a transmitter present in slot 0 and none in slot 1, with the first
// status already applied.
class TxThruTest : public plexo::test::WirelessTest
{
protected:
    void SetUp() override
    {
        rx = Plug<SimulatedWirelessReceiver>(42, "RX1");
        auto& slot = rx->Slot(0);
        slot.productId = 30;
        slot.id = 1234567;
        slot.version = 0x0233;
        slot.battery = 77;
        slot.name = "Left";
        model = std::make_unique<Wexo2Rx>(rig.Devices(), false);
        // The clock has to be in place before binding, because the first poll already starts the
        // 750 ms wait.
        model->SetClock(clock);
        Bind(*model, *rx);
        // The information poll asks the transmitters before they follow the receiver's target, so their
        // statuses count from 750 ms after that.
        clock.Advance(1000.0);
        ASSERT_TRUE(model->Poll(true));
        Drain();
    }

    WirelessTxThruDevice& first() { return *model->transmitter1; }

    // Declared before the model and so destroyed after it, which lets the model use the clock
    // until its end.
    plexo::ManualClock clock {100000.0};
    std::shared_ptr<SimulatedWirelessReceiver> rx;
    std::unique_ptr<Wexo2Rx> model;
};

using TxThru = TxThruTest;

// While holding, the receiver leaves command 6 alone, even when a tick passes and the user sets a
// value. Command 20 is set to 1 at binding and goes back to 0 at destruction.
TEST_F(WirelessRx, Command20HoldSendsOneAfterInfoAndZeroAtDestruction)
{
    auto rx = Plug<SimulatedWirelessReceiver>(42, "RX1");
    auto model = std::make_unique<Wexo2Rx>(rig.Devices(), true);
    Bind(*model, *rx);
    EXPECT_TRUE(Sent(*rx, {20, 0, 1}));
    model->hiResTimerCallback();
    model->command6Value.Set(3);
    Drain();
    EXPECT_FALSE(Sent(*rx, {6, 1})) << "command 6 is never read";
    EXPECT_FALSE(Sent(*rx, {6, 0})) << "nor written";
    rx->ClearOutputReports();
    model.reset();
    EXPECT_EQ(Heads(*rx), (std::vector<Bytes> {{20, 0, 0}}));
}

// A held receiver taken out of use on the window's thread gives its holds back without the window waiting for
// the answers: while no exchange with it can run, the object still goes at once, and the device then hears the
// hand-back in the order the object made it.
TEST_F(WirelessRx, TheHoldsGivenBackAtDestructionNeverWaitOnTheDevice)
{
    struct Case
    {
        int productId;
        std::vector<Bytes> handBack;
    };
    // Product 70 also holds command 18, so it first gives back the 1 read from the device and then
    // releases command 20.
    for (const Case& c : { Case { 42, { { 20, 0, 0 } } }, Case { 70, { { 18, 0, 1 }, { 20, 0, 0 } } } })
    {
        SCOPED_TRACE(c.productId);
        auto rx = Plug<SimulatedWirelessReceiver>(std::uint16_t(c.productId), "HELD" + std::to_string(c.productId));
        rx->SetValue(18, { 1 });
        std::unique_ptr<WirelessRxDevice> model;
        if (c.productId == 70)
            model = std::make_unique<MirvexRx>(rig.Devices(), true);
        else
            model = std::make_unique<Wexo2Rx>(rig.Devices(), true);
        Bind(*model, *rx);
        plexo::DeferredSets sets(rig.Devices());
        rx->ClearOutputReports();
        {
            plexo::test::ExchangeBlocker blocker(rig.Devices(), rig.TargetOf(*rx));
            // No exchange can run in this scope, so a destructor that waited for an answer would
            // not return here.
            model.reset();
            EXPECT_TRUE(Heads(*rx).empty()) << "the window made a set itself";
            EXPECT_FALSE(sets.Idle()) << "the hand-back waits for its thread, the window does not";
        }
        // The blocker is gone by now, so the queued sets can run. The message loop is kept going
        // until the queue is empty, and only then is the order compared.
        ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return sets.Idle(); }));
        EXPECT_EQ(Heads(*rx), c.handBack);
    }
}

TEST_F(WirelessRx, Command20HoldSendsNothingWhenTheDeviceIsGone)
{
    auto rx = Plug<SimulatedWirelessReceiver>(42, "RX1");
    auto model = std::make_unique<Wexo2Rx>(rig.Devices(), true);
    Bind(*model, *rx);
    rig.Unplug(rx);
    rx->ClearOutputReports();
    model.reset();
    EXPECT_TRUE(rx->OutputReports().empty());
}

// Each accepted set of command 6 is followed by command 20, which carries 1 when the value is 0
// and 0 when it is 3. If the device refuses command 6, command 20 is not sent.
TEST_F(WirelessRx, Command6IsFollowedByCommand20)
{
    auto rx = Plug<SimulatedWirelessReceiver>(42, "RX1");
    Wexo2Rx model(rig.Devices(), false);
    Bind(model, *rx);
    EXPECT_TRUE(Sent(*rx, {6, 1, 0})) << "command 6 is polled";
    rx->ClearOutputReports();
    model.command6Value.Set(3);
    model.command6Value.Set(0);
    EXPECT_EQ(Heads(*rx), (std::vector<Bytes> {{6, 0, 3}, {20, 0, 0}, {6, 0, 0}, {20, 0, 1}}));

    rx->ClearOutputReports();
    rx->Script().On(9, {6, 0}).Refuse().Times(1);
    model.command6Value.Set(5);
    EXPECT_EQ(Heads(*rx), (std::vector<Bytes> {{6, 0, 5}}));
}

TEST_F(WirelessRx, BelowMinimumUsesShortReportsAndItsTransmittersLong)
{
    // 0x0232 is version 2.3.2, just below the minimum of 2.3.3, which is 0x0233 further down.
    auto rx = Plug<SimulatedWirelessReceiver>(42, "RX1", 0x0232);
    Wexo2Rx model(rig.Devices(), false);
    Bind(model, *rx);
    EXPECT_EQ(model.reportLength.load(), 27);
    EXPECT_EQ(model.transmitter1->reportLength.load(), 36);
    EXPECT_EQ(model.transmitter2->reportLength.load(), 36);
    // Commands 11, 12, 15 and 16 are the transmitters' own and keep 36 bytes even though the
    // receiver around them uses 27.
    for (const auto& r : rx->Requests(9))
        EXPECT_EQ(r.size(), r[0] == 11 || r[0] == 12 || r[0] == 15 || r[0] == 16 ? 36u : 27u) << int(r[0]);

    auto current = Plug<SimulatedWirelessReceiver>(42, "RX2", 0x0233);
    Wexo2Rx other(rig.Devices(), false);
    Bind(other, *current);
    EXPECT_EQ(other.reportLength.load(), 36);
}

TEST_F(WirelessRx, SettingsWordReachesPresentTransmitters)
{
    auto rx = Plug<SimulatedWirelessReceiver>(42, "RX1");
    // Only slot 1 is filled, so transmitter2 becomes present and transmitter1 serves as the
    // counter-example.
    rx->Slot(1).productId = 30;
    rx->Slot(1).id = 5;
    rx->Slot(1).version = 0x0100;
    rx->SetValue(1, {1, 2, 0, 0});
    plexo::ManualClock clock;
    Wexo2Rx model(rig.Devices(), false);
    model.SetClock(clock);
    Bind(model, *rx);
    EXPECT_FALSE(model.transmitter2->present.Get());
    // The transmitters' first request falls within their 750 ms wait, so nothing is present until
    // the clock has moved on by that much.
    clock.Advance(750.0);
    model.hiResTimerCallback();
    Drain();
    EXPECT_TRUE(model.transmitter2->present.Get());
    EXPECT_FALSE(model.transmitter1->present.Get());
    EXPECT_EQ(model.transmitter2->settingsWord.Get(), 0x0201u);
    EXPECT_FALSE(Sent(*rx, {14, 7})) << "copied, not sent through the transmitter";
}

TEST_F(TxThru, StatusFixtureDecodes)
{
    const auto file = plexo::test::Fixture("wireless/status34.bin");
    juce::MemoryBlock data;
    ASSERT_TRUE(file.loadFileAsData(data));
    ASSERT_EQ(data.getSize(), 34u);
    const auto s = WirelessTxThruDevice::Status::Decode(static_cast<const std::uint8_t*>(data.getData()), data.getSize());
    // 305419896 is 0x12345678, and the serial number below shows it in decimal.
    EXPECT_EQ(s.id, 305419896u);
    EXPECT_EQ(s.version, 0x0213);
    EXPECT_EQ(s.switch23, 1);
    EXPECT_EQ(s.switch4, 1);
    EXPECT_EQ(s.command6, 3);
    EXPECT_EQ(s.leds, 0x40);
    EXPECT_EQ(s.lavGain, 9);
    EXPECT_EQ(s.battery, 57);
    EXPECT_EQ(s.productId, 86);
    EXPECT_EQ(s.trimwiseMode, 12);
    EXPECT_EQ(s.trimwiseLevel, 10);

    first().ApplyStatus(s);
    EXPECT_EQ(first().serialNumber.Get(), juce::String("305419896"));
    // 0x0213 splits into the high byte 2 and the two hex digits 1 and 3 of the low byte, which
    // gives 2.1.3.
    EXPECT_EQ(first().firmwareVersion.Get(), (FirmwareVersion {2, 1, 3}));
    EXPECT_EQ(first().recordingMode.Get(), 2);
    EXPECT_EQ(first().buttonMode.Get(), 0);
    EXPECT_TRUE(first().lockMute.Get());
    EXPECT_TRUE(first().timeoutEnabled.Get());
    EXPECT_EQ(first().hpf.Get().value, 2u);
    EXPECT_EQ(first().productId.Get(), 86);
    EXPECT_FALSE(first().twoStep);

    // A 25-byte payload (short reports) gives 0 for everything from offset 25 on.
    const auto short25 = WirelessTxThruDevice::Status::Decode(static_cast<const std::uint8_t*>(data.getData()), 25);
    EXPECT_EQ(short25.productId, 86);
    EXPECT_EQ(short25.trimwiseMode, 0);
    EXPECT_EQ(short25.flags, 0);
}

TEST_F(TxThru, StatusAfterAFailureWaits750Ms)
{
    ASSERT_TRUE(first().Poll(true));
    rx->Script().On(9, {11, 1}).Refuse().Times(1);
    EXPECT_FALSE(first().Poll(true));
    clock.Advance(749.0);
    // The device refuses only once, so this failure comes from the wait and not from the device.
    // One more millisecond makes 750, and the poll is let through.
    EXPECT_FALSE(first().Poll(true));
    clock.Advance(1.0);
    EXPECT_TRUE(first().Poll(true));
}

// The announcement is tied to a change of presence and not to each poll that finds the slot empty.
// Repeated polls send only the status request {12, 1, 0}; once presence has gone on and off, the
// next poll announces the slot again with command 27.
TEST_F(TxThru, EmptySlotIsAnnouncedOncePerPresenceChange)
{
    // Slot 1 has been empty from the start: announced once already.
    EXPECT_EQ(rx->Slot(1).emptySlotCommands, 1);
    rx->ClearOutputReports();
    auto& second = *model->transmitter2;
    EXPECT_FALSE(second.Poll(false));
    EXPECT_FALSE(second.Poll(false));
    EXPECT_EQ(Heads(*rx), (std::vector<Bytes> {{12, 1, 0}, {12, 1, 0}}));

    second.present.Set(true);
    second.present.Set(false);
    EXPECT_FALSE(second.Poll(false));
    EXPECT_TRUE(Sent(*rx, {27, 0, 0}));
    EXPECT_EQ(rx->Slot(1).emptySlotCommands, 2);
}

// The status polled before the user's change still holds the old command 6 value, so it is dropped
// whole, battery level included. The level of 50 therefore arrives one poll later.
TEST_F(TxThru, UserChangeDropsTheNextStatus)
{
    ASSERT_TRUE(first().present.Get());
    ASSERT_EQ(first().batteryLevel.Get(), 77);
    rx->Slot(0).battery = 50;
    ASSERT_TRUE(first().Poll(false));
    first().command6Value.Set(9); // relay set in between
    Drain();
    EXPECT_EQ(first().batteryLevel.Get(), 77);
    EXPECT_TRUE(Sent(*rx, {13, 24, 9}));
    ASSERT_TRUE(first().Poll(false));
    Drain();
    EXPECT_EQ(first().batteryLevel.Get(), 50);
    EXPECT_EQ(first().command6Value.Get(), 9) << "the receiver stored the relayed value";
}

TEST_F(TxThru, NameAndSettingsWordTravelAsReceiverCommands)
{
    EXPECT_EQ(first().name.Get(), juce::String("Left"));
    rx->ClearOutputReports();
    first().name.Set("Right");
    first().settingsWord.Set(0x04030201);
    first().command30Switch.Set(true);
    // Six bytes leave room for four letters of the name; the slot's name below shows that all five
    // arrived. The settings word goes low byte first, and the switch is sent as 1 followed by
    // zeros.
    EXPECT_EQ(Heads(*rx, 6), (std::vector<Bytes> {{15, 0, 'R', 'i', 'g', 'h'}, {13, 6, 1, 2, 3, 4}, {13, 30, 1, 0, 0, 0}}));
    EXPECT_EQ(rx->Slot(0).name, "Right");
}

// The receiver's own word goes out as command 1 and the transmitter's as command 13 with setting
// 6. Neither may overtake the other, and the name set made afterwards must come last.
TEST_F(TxThru, TheWindowHandsItsSettingsWordsOverAndTheDeviceGetsThemInOrder)
{
    plexo::DeferredSets sets(rig.Devices());
    rx->ClearOutputReports();
    {
        // No exchange can run: a set that waited for its answer here would not come back before the release.
        plexo::test::ExchangeBlocker blocker(rig.Devices(), rig.TargetOf(*rx));
        model->settingsWord.Set(0x04030201);
        first().settingsWord.Set(0x08070605);
        EXPECT_FALSE(sets.Idle()) << "the sets wait for their thread, the window does not";
        EXPECT_TRUE(Heads(*rx).empty());
    }
    // A set whose answer is examined is made by the window itself, after the ones queued before it.
    first().name.Set("Right");
    EXPECT_EQ(Heads(*rx, 6), (std::vector<Bytes> {{1, 0, 1, 2, 3, 4}, {13, 6, 5, 6, 7, 8}, {15, 0, 'R', 'i', 'g', 'h'}}));
}

// For product 99 the button ignores switch 23, which drives only lockMute. Setting the button mode
// therefore sends the single set {13, 29, 1}, without a second switch.
TEST_F(TxThru, Product99KeepsTheSecondButtonSwitchToItself)
{
    rx->Slot(0).productId = 99;
    rx->Slot(0).switch23 = 0;
    ASSERT_TRUE(first().Poll(true));
    EXPECT_EQ(first().buttonMode.Get(), 0) << "switch 23 counts as 1 for the button";
    EXPECT_FALSE(first().lockMute.Get());
    EXPECT_FALSE(first().hasSecondCommand);
    rx->ClearOutputReports();
    first().buttonMode.Set(WirelessDevice::ButtonModeType(1));
    EXPECT_EQ(Heads(*rx), (std::vector<Bytes> {{13, 29, 1}}));
}

TEST_F(WirelessRx, Report15ValueIsBytes3To6)
{
    auto tx = Plug(30, "TX1");
    // Counted from 0, bytes 3 to 6 are 04 03 02 01, low byte first, which gives 0x01020304. The
    // three bytes before them are not part of the value.
    tx->Script().On(15, {0, 1}).Reply(15, {0, 'A', 0xFF, 0x04, 0x03, 0x02, 0x01});
    Wexo2Tx model(rig.Devices());
    Bind(model, *tx);
    EXPECT_EQ(model.report15Value.Get(), 0x01020304u);
    ASSERT_EQ(tx->Requests(15).size(), 1u);
    EXPECT_EQ(tx->Requests(15)[0].size(), 62u);
}

TEST_F(WirelessRx, Command7SwitchNeedsATarget)
{
    auto tx = Plug(30, "TX1");
    Wexo2Tx model(rig.Devices());
    // Without a target nothing is sent, but the switch stays on in the model, so that turning it
    // off after binding is a real change.
    model.command7Switch.Set(true);
    EXPECT_TRUE(tx->OutputReports().empty());
    Bind(model, *tx);
    tx->ClearOutputReports();
    model.command7Switch.Set(false);
    EXPECT_EQ(Heads(*tx), (std::vector<Bytes> {{7, 0, 0}}));
}

} // namespace
