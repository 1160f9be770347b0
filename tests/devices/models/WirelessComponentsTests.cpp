/*
 * Checks the settings shared by several wireless models against simulated devices, by comparing
 * the exact reports a change sends. A test plugs in a simulated device, binds a model to it,
 * clears the reports that binding caused, then sets a property and looks at what arrived. In the
 * reports, the byte after the command is 1 for a read and 0 for a set, except in relayed sets,
 * where it names the setting. Results of a poll may be posted, in which case they show in the
 * model only after Drain.
 */
#include "WirelessTestSupport.h"

#include "devices/models/ProvaTx.h"
#include "devices/models/WirelessModels.h"

using plexo::sim::Bytes;

namespace {

using Components = plexo::test::WirelessTest;
using RecMode = plexo::test::WirelessTest;
using ButtonMode = plexo::test::WirelessTest;

// The same settings take two forms. A transmitter bound directly gets command, 0, value, as in
// {14, 0, 7}. Through the receiver, the second transmitter's brightness and gain go out under
// command 14 with the setting in the next byte, as in {14, 8, 7}, while its timeout and hpf have
// receiver commands of their own, 42 and 44.
TEST_F(Components, DirectSettingsAreAddressedPlainAndRelayedOnesSwapped)
{
    auto tx = Plug(30, "TX1");
    Wexo2Tx direct(rig.Devices());
    Bind(direct, *tx);
    auto rx = Plug<plexo::sim::SimulatedWirelessReceiver>(42, "RX1");
    Wexo2Rx receiver(rig.Devices(), false);
    Bind(receiver, *rx);
    // Binding polls the devices, so its reports are dropped here and the lists below hold the sets
    // alone.
    tx->ClearOutputReports();
    rx->ClearOutputReports();

    direct.ledsBrightness.Set(WirelessDevice::LEDsBrightnessType(0x40));
    direct.lavGain.Set(7);
    receiver.transmitter2->ledsBrightness.Set(WirelessDevice::LEDsBrightnessType(0x40));
    receiver.transmitter2->lavGain.Set(7);
    receiver.transmitter2->timeoutEnabled.Set(true);
    // Only the low byte travels: 0x102 arrives as 2.
    receiver.transmitter2->hpf.Set(HighPassFiltrable {0x102});

    EXPECT_EQ(Heads(*tx), (std::vector<Bytes> {{12, 0, 0x40}, {14, 0, 7}}));
    EXPECT_EQ(Heads(*rx), (std::vector<Bytes> {{14, 26, 0x40}, {14, 8, 7}, {42, 0, 1}, {44, 0, 2}}));
}

// Mode 1 leaves the level at 5, while mode 22 brings level 20 with it. The exact list of two
// reports also shows that the changed level causes no report of its own.
TEST_F(Components, TrimwiseModeCarriesTheLevel)
{
    auto tx = Plug(68, "TX1");
    MirvexTx model(rig.Devices());
    Bind(model, *tx);
    model.trimwiseLevel.Set(5);
    tx->ClearOutputReports();

    model.trimwiseMode.Set(WirelessDevice::TrimwiseMode(1));
    EXPECT_EQ(model.trimwiseLevel.Get(), 5);
    model.trimwiseMode.Set(WirelessDevice::TrimwiseMode(22));
    EXPECT_EQ(model.trimwiseLevel.Get(), 20);
    EXPECT_EQ(Heads(*tx), (std::vector<Bytes> {{21, 0, 1}, {21, 0, 22}}));
}

// State 2 changes the model but sends nothing, while the step from 2 to 1 goes out as {24, 0, 1}.
TEST_F(Components, PairedStateIsNeverSent)
{
    auto rx = Plug<plexo::sim::SimulatedWirelessReceiver>(70, "RX1");
    MirvexRx model(rig.Devices(), false);
    Bind(model, *rx);
    rx->ClearOutputReports();
    model.pairingState1.Set(WirelessDevice::PairingState(2));
    EXPECT_TRUE(rx->OutputReports().empty());
    model.pairingState1.Set(WirelessDevice::PairingState(1));
    model.pairingState2.Set(WirelessDevice::PairingState(0)); // unchanged: nothing
    EXPECT_EQ(Heads(*rx), (std::vector<Bytes> {{24, 0, 1}}));
}

// Binding uses the first of ten requests and the loop the other nine. Later polls still return
// true, but ask the device nothing and leave the values as they are.
TEST_F(Components, ChargeCaseIsAskedTenTimesAtMost)
{
    auto tx = Plug(86, "TX1");
    // The first byte says whether the transmitter is in the case. The other four are the id, low
    // byte first, so 78 56 34 12 reads as 12345678.
    tx->SetValue(32, {1, 0x78, 0x56, 0x34, 0x12});
    ProvaTx model(rig.Devices());
    Bind(model, *tx);
    ASSERT_EQ(model.pollCount.load(), 1u) << "the information poll asked once";
    tx->ClearOutputReports();
    for (int i = 1; i < 10; ++i)
        EXPECT_TRUE(model.WirelessChargeCase::Poll(true));
    // The argument 9 is the report number; the count of 9 comes from the loop, which runs from 1
    // to 9.
    EXPECT_EQ(tx->Requests(9).size(), 9u);
    EXPECT_TRUE(model.inCase.Get());
    EXPECT_EQ(model.caseId.Get(), juce::String("12345678"));
    EXPECT_TRUE(model.WirelessChargeCase::Poll(true));
    EXPECT_EQ(tx->Requests(9).size(), 9u);
}

// The id is eight upper-case hex digits with leading zeros, so AB 00 00 00 gives 000000AB. It is
// empty when the four bytes are zero, and also when the first byte is 0, whatever the others hold.
TEST_F(Components, ChargeCaseDecoding)
{
    struct Case { Bytes bytes; bool inCase; const char* id; };
    for (const auto& c : std::vector<Case> {{{1, 0, 0, 0, 0}, true, ""},
                                            {{0, 1, 2, 3, 4}, false, ""},
                                            {{1, 0xAB, 0, 0, 0}, true, "000000AB"}})
    {
        // Both outputs start with a wrong value, so a Decode that left one of them unwritten would
        // fail.
        bool inCase = !c.inCase;
        juce::String id = "stale";
        WirelessChargeCase::Decode(c.bytes.data(), inCase, id);
        EXPECT_EQ(inCase, c.inCase);
        EXPECT_EQ(id, juce::String(c.id));
    }
}

// A set made between a poll and its delivery is newer than what the poll read, so that one
// delivery is thrown away. Without this, the 4 read earlier would overwrite the user's 9.
TEST_F(Components, PendingDropsOneStaleDelivery)
{
    auto tx = Plug(68, "TX1");
    tx->SetValue(21, {4, 2});
    MirvexTx model(rig.Devices());
    Bind(model, *tx);
    ASSERT_EQ(model.trimwiseMode.Get(), 4);

    ASSERT_TRUE(model.WirelessTrimwise::Poll(false)); // reads 4
    model.trimwiseMode.Set(WirelessDevice::TrimwiseMode(9)); // the user, before the delivery
    Drain();
    EXPECT_EQ(model.trimwiseMode.Get(), 9) << "the stale value is dropped";

    // The mode already is 9, so it is the level of 7 that shows the second delivery was applied
    // and that the drop lasted for one delivery only.
    tx->SetValue(21, {9, 7});
    ASSERT_TRUE(model.WirelessTrimwise::Poll(false));
    Drain();
    EXPECT_EQ(model.trimwiseLevel.Get(), 7) << "the next poll is delivered";
}

TEST_F(Components, DropoutHasNoPendingAndIsNotEchoed)
{
    auto tx = Plug(99, "TX1");
    tx->SetValue(33, {1});
    Quizo model(rig.Devices());
    Bind(model, *tx);
    EXPECT_TRUE(model.dropoutEnabled.Get());
    // Two bytes match a set of command 33 with any value, so this rules out an echo of the 1 just
    // read as well as of a 0.
    EXPECT_FALSE(Sent(*tx, {33, 0}));
    model.dropoutEnabled.Set(false);
    EXPECT_TRUE(Sent(*tx, {33, 0, 0}));
}

// Gives each gain test a bound receiver. Members are destroyed in reverse order, so the model goes
// before the simulated device that its last reports may reach.
class GainModeTest : public plexo::test::WirelessTest
{
protected:
    void SetUp() override
    {
        rx = Plug<plexo::sim::SimulatedWirelessReceiver>(42, "RX1");
        model = std::make_unique<Wexo2Rx>(rig.Devices(), false);
        Bind(*model, *rx);
    }
    // A gain set is command 5, 0, mode, gain; the usual three bytes would cut off the gain.
    std::vector<Bytes> GainSets() { return Heads(*rx, 4); }

    std::shared_ptr<plexo::sim::SimulatedWirelessReceiver> rx;
    std::unique_ptr<Wexo2Rx> model;
};

using GainMode = GainModeTest;

// Entering mode 0 or 1 converts the gain of the mode being left and sends it with the new mode:
// fine gain 8 becomes 2 in mode 0, and coarse gain 1 becomes 6 in mode 1.
TEST_F(GainMode, ModeChangesConvertAndSendTheNewModesGain)
{
    model->outputGainMode.Set(WirelessDevice::OutputGainMode(2));
    model->fineGain.Set(WirelessDevice::OutputFineGain(8));
    rx->ClearOutputReports();
    model->outputGainMode.Set(WirelessDevice::OutputGainMode(0));
    EXPECT_EQ(GainSets(), (std::vector<Bytes> {{5, 0, 0, 2}}));

    model->coarseGain.Set(WirelessDevice::CoarseGain(1));
    rx->ClearOutputReports();
    model->outputGainMode.Set(WirelessDevice::OutputGainMode(1));
    EXPECT_EQ(GainSets(), (std::vector<Bytes> {{5, 0, 1, 6}}));

    rx->ClearOutputReports();
    // Entering mode 2 sends no gain, and fineGain belongs to mode 1, so changing it here stays in
    // the model.
    model->outputGainMode.Set(WirelessDevice::OutputGainMode(2));
    model->fineGain.Set(WirelessDevice::OutputFineGain(3)); // not the live mode
    EXPECT_TRUE(rx->OutputReports().empty());
}

// gainMode3 and gainMode4 hold the same number, whichever is set. In mode 3 the set goes out
// twice, in mode 4 once, and both counts are pinned here.
TEST_F(GainMode, IntegerGainsAreBoundTogether)
{
    model->outputGainMode.Set(WirelessDevice::OutputGainMode(3));
    rx->ClearOutputReports();
    model->gainMode3.Set(12);
    EXPECT_EQ(GainSets(), (std::vector<Bytes> {{5, 0, 3, 12}, {5, 0, 3, 12}}));
    EXPECT_EQ(model->gainMode4.Get(), 12);

    model->outputGainMode.Set(WirelessDevice::OutputGainMode(4));
    rx->ClearOutputReports();
    model->gainMode4.Set(13);
    EXPECT_EQ(GainSets(), (std::vector<Bytes> {{5, 0, 4, 13}}));
    EXPECT_EQ(model->gainMode3.Get(), 13);
}

// Poll(true) applies its values at once in other components, but the gain mode posts them even
// then, so fineGain turns 9 only after Drain.
TEST_F(GainMode, PollIsAlwaysPosted)
{
    rx->SetValue(5, {1, 9});
    ASSERT_TRUE(model->WirelessGainMode::Poll(true));
    EXPECT_NE(model->fineGain.Get(), 9);
    Drain();
    EXPECT_EQ(model->outputGainMode.Get(), 1);
    EXPECT_EQ(model->fineGain.Get(), 9);
}

// A recording mode is spread over commands 13, 5 and 15, sent in that order. Mode 1 turns on 13
// and 5, mode 2 only 5, and mode 3 only 15. Without twoStep, command 5 is left out.
TEST_F(RecMode, TwoStepWritesAllThreeSwitches)
{
    struct Case { bool twoStep; int mode; std::vector<Bytes> sets; };
    for (const auto& c : std::vector<Case> {{true, 2, {{13, 0, 0}, {5, 0, 1}, {15, 0, 0}}},
                                            {false, 2, {{13, 0, 0}, {15, 0, 0}}},
                                            {true, 1, {{13, 0, 1}, {5, 0, 1}, {15, 0, 0}}},
                                            {true, 3, {{13, 0, 0}, {5, 0, 0}, {15, 0, 1}}}})
    {
        // Mode 2 occurs twice, so the suffix keeps the names apart: TX2a and TX2b.
        auto tx = Plug(30, "TX" + std::to_string(c.mode) + (c.twoStep ? "a" : "b"));
        Wexo2Tx model(rig.Devices());
        Bind(model, *tx);
        model.twoStep = c.twoStep;
        model.WirelessButtonMode::recModeLink = false;
        tx->ClearOutputReports();
        model.recordingMode.Set(WirelessTxDevice::RecordingModeType(c.mode));
        auto sets = Heads(*tx);
        // Taking the smaller size only shortens the list. If too few sets were sent, it stays
        // short and the comparison fails, instead of being padded with empty entries.
        sets.resize(std::min(sets.size(), c.sets.size())); // the button mode reads back afterwards
        EXPECT_EQ(sets, c.sets) << c.mode << " " << c.twoStep;
    }
}

TEST_F(RecMode, FailedFirstSwitchSendsNothingFurther)
{
    auto tx = Plug(30, "TX1");
    Wexo2Tx model(rig.Devices());
    Bind(model, *tx);
    tx->ClearOutputReports();
    // Only the first set is refused. Commands 5 and 15 would be accepted, so their absence shows
    // that the model itself stopped.
    tx->Script().On(9, {13, 0}).Refuse().Times(1);
    model.recordingMode.Set(WirelessTxDevice::RecordingModeType(1));
    EXPECT_EQ(Heads(*tx, 2).front(), (Bytes {13, 0}));
    EXPECT_FALSE(Sent(*tx, {5, 0}));
    EXPECT_FALSE(Sent(*tx, {15, 0}));
}

// Leaving button mode 3 has to undo the recording mode linked to it, or the two would disagree.
// Setting 0 sends its own two switches first, and recordingMode ends at 0.
TEST_F(ButtonMode, StyleOneLeavesLinkedRecordingModeThree)
{
    auto tx = Plug(30, "TX1");
    Wexo2Tx model(rig.Devices());
    Bind(model, *tx);
    model.recordingMode.Set(WirelessTxDevice::RecordingModeType(3));
    ASSERT_EQ(model.buttonMode.Get(), 3) << "the linked mode reads back as button mode 3";
    tx->ClearOutputReports();

    model.buttonMode.Set(WirelessDevice::ButtonModeType(0));
    const auto sets = Heads(*tx);
    // More sets may follow for the recording mode, so only the first two are compared; the
    // assertion also keeps the indexing within the list.
    ASSERT_GE(sets.size(), 2u);
    EXPECT_EQ(sets[0], (Bytes {10, 0, 0}));
    EXPECT_EQ(sets[1], (Bytes {4, 0, 1}));
    EXPECT_EQ(model.recordingMode.Get(), 0);
}

TEST_F(ButtonMode, StyleZeroAlwaysSendsTheSecondSwitchOn)
{
    auto rx = Plug<plexo::sim::SimulatedWirelessReceiver>(42, "RX1");
    Wexo2Rx model(rig.Devices(), false);
    Bind(model, *rx);
    // Command 10 carries 1 for mode 1 alone and 0 for modes 2 and 0, while command 4 is 1 for all
    // three. Ending on 0 makes the later Set to 1 a real change.
    for (int mode : {1, 2, 0})
    {
        rx->ClearOutputReports();
        model.buttonMode.Set(WirelessDevice::ButtonModeType(mode));
        EXPECT_EQ(Heads(*rx), (std::vector<Bytes> {{10, 0, std::uint8_t(mode == 1)}, {4, 0, 1}})) << mode;
    }
    model.hasSecondCommand = false;
    rx->ClearOutputReports();
    model.buttonMode.Set(WirelessDevice::ButtonModeType(1));
    EXPECT_EQ(Heads(*rx), (std::vector<Bytes> {{10, 0, 1}}));
}

} // namespace
