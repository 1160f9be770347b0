/*
 * Checks what is particular to each model family: minimum firmware, how device bytes become modes,
 * and which settings pull others along. Device values are mostly put in place before binding, so
 * that the first poll reads them. Where a test needs a starting state without side effects, it
 * raises the model's updating flag, under which property changes are not sent, as when a poll
 * delivers them. Changes made after the flag is lowered count as the user's and may send reports
 * and move linked settings.
 */
#include "WirelessTestSupport.h"

#include "devices/models/ProvaRx.h"
#include "devices/models/ProvaTx.h"
#include "devices/models/WirelessModels.h"

using plexo::sim::Bytes;
using plexo::sim::SimulatedWirelessReceiver;

namespace {

using WirelessModels = plexo::test::WirelessTest;

// The limit itself is not below: 2.3.3 passes for the Wexo2 models and 1.1.1 for the Mirvex ones.
// The major number decides first, so 1.9.9 is below 2.3.3 despite its larger parts. The Quizo and
// Prova models accept even the lowest version tried here. No device is needed, since the version
// is passed in.
TEST_F(WirelessModels, MinimumFirmwarePerFamily)
{
    HidDevices& hid = rig.Devices();
    Wexo2Rx wexoRx(hid, false);
    Wexo2Tx wexoTx(hid);
    MirvexRx mirvexRx(hid, false);
    MirvexTx mirvexTx(hid);
    Quizo quizo(hid);
    ProvaRx provaRx(hid, false);
    ProvaTx provaTx(hid);
    struct Case { ::WirelessDevice* model; FirmwareVersion version; bool below; };
    for (const auto& c : std::vector<Case> {{&wexoRx, {2, 3, 2}, true}, {&wexoRx, {2, 3, 3}, false},
                                            {&wexoTx, {2, 3, 2}, true}, {&wexoTx, {1, 9, 9}, true},
                                            {&wexoTx, {3, 0, 0}, false}, {&mirvexRx, {1, 1, 0}, true},
                                            {&mirvexRx, {1, 1, 1}, false}, {&mirvexTx, {1, 1, 0}, true},
                                            {&mirvexTx, {1, 1, 1}, false}, {&quizo, {0, 0, 1}, false},
                                            {&provaRx, {0, 0, 0}, false}, {&provaTx, {0, 0, 0}, false}})
        EXPECT_EQ(c.model->IsBelowMinimumFirmware(plexo::PackFirmwareVersion(c.version)), c.below)
            << int(c.version.major) << "." << int(c.version.minor) << "." << int(c.version.patch);
}

// The mapping loses information in both directions. A device byte of 2 reads as mode 0, just like
// 0, and setting mode 3 sends 0.
TEST_F(WirelessModels, QuizoButtonModeOnlyOneMapsToOne)
{
    for (const auto& [deviceByte, mode] : std::vector<std::pair<std::uint8_t, int>> {{2, 0}, {1, 1}, {0, 0}})
    {
        // Each round plugs in another device, so the name takes in the byte to stay distinct.
        auto tx = Plug(99, "Q" + std::to_string(deviceByte));
        tx->SetValue(10, {deviceByte});
        tx->SetValue(37, {2});
        tx->SetValue(35, {1});
        Quizo model(rig.Devices());
        Bind(model, *tx);
        EXPECT_EQ(model.buttonMode.Get(), mode) << int(deviceByte);
        EXPECT_EQ(model.hpf.Get().value, 2u);
        EXPECT_TRUE(model.option35.Get());
        EXPECT_FALSE(model.option4.Get());
        EXPECT_FALSE(Sent(*tx, {10, 0})) << "read values are not sent back";

        tx->ClearOutputReports();
        model.buttonMode.Set(WirelessDevice::ButtonModeType(3));
        EXPECT_EQ(Heads(*tx), (std::vector<Bytes> {{10, 0, 0}}));
    }
}

// The device offers 1 for command 10 but refuses the read of command 4. Had the block been applied
// piece by piece, the button mode would be 1; it stays 0 because one failed read discards the
// values already read.
TEST_F(WirelessModels, QuizoOwnBlockIsAllOrNothing)
{
    auto tx = Plug(99, "Q1");
    tx->SetValue(10, {1});
    tx->Script().On(9, {4, 1}).Refuse();
    Quizo model(rig.Devices());
    Bind(model, *tx);
    EXPECT_EQ(model.buttonMode.Get(), 0);
}

// Pairing is complete when both states are 2, or when option18 is set and at least one of them is
// 2. So {2, 0} fails with option18 at 0 and passes with 1, while {0, 0} fails even with it.
TEST_F(WirelessModels, MirvexPairingComplete)
{
    auto rx = Plug<SimulatedWirelessReceiver>(70, "M1");
    MirvexRx model(rig.Devices(), false);
    Bind(model, *rx);
    using PS = WirelessDevice::PairingState;
    struct Case { int a, b, option18; bool complete; };
    for (const auto& c : std::vector<Case> {{2, 2, 0, true}, {2, 0, 0, false}, {2, 0, 1, true}, {0, 2, 1, true},
                                            {0, 0, 1, false}, {1, 2, 0, false}})
    {
        plexo::ScopedFlag quiet(model.updating); // as a poll delivers them
        model.option18.Set(std::uint8_t(c.option18));
        model.pairingState1.Set(PS(c.a));
        model.pairingState2.Set(PS(c.b));
        EXPECT_EQ(model.pairingComplete.Get(), c.complete) << c.a << c.b << c.option18;
    }

    {
        plexo::ScopedFlag quiet(model.updating);
        model.pairingState1.Set(PS(2));
        model.pairingState2.Set(PS(2));
        // Command 6 starts at 0, so that the 1 found below can only come from the unpairing.
        model.command6Value.Set(0);
    }
    ASSERT_TRUE(model.pairingComplete.Get());
    rx->ClearOutputReports();
    model.pairingState2.Set(PS(0)); // the user unpairs one
    EXPECT_FALSE(model.pairingComplete.Get());
    EXPECT_EQ(model.command6Value.Get(), 1);
    EXPECT_TRUE(Sent(*rx, {6, 0, 1}));
}

// A holding receiver clears command 18 on the device and must restore what it found. The 1 read at
// binding comes back at destruction, ahead of the 0 for command 20. option18 stays 0, so the model
// does not show the held setting as its own.
TEST_F(WirelessModels, MirvexHoldClearsCommand18AndGivesItBack)
{
    auto rx = Plug<SimulatedWirelessReceiver>(70, "M1");
    rx->SetValue(18, {1});
    auto model = std::make_unique<MirvexRx>(rig.Devices(), true);
    Bind(*model, *rx);
    EXPECT_TRUE(Sent(*rx, {18, 0, 0}));
    EXPECT_EQ(model->option18.Get(), 0) << "not taken while held";
    rx->ClearOutputReports();
    model.reset();
    EXPECT_EQ(Heads(*rx), (std::vector<Bytes> {{18, 0, 1}, {20, 0, 0}}));
}

TEST_F(WirelessModels, TindrelIsSilent)
{
    auto rx = Plug<SimulatedWirelessReceiver>(106, "T1");
    auto tx = Plug(105, "T2");
    {
        TindrelRx receiver(rig.Devices(), true);
        TindrelTx transmitter(rig.Devices());
        receiver.polling.Set(true);
        transmitter.polling.Set(true);
        Bind(receiver, *rx);
        Bind(transmitter, *tx);
        Drain();
    }
    EXPECT_TRUE(rx->OutputReports().empty());
    EXPECT_TRUE(tx->OutputReports().empty());
}

// Starts each test with a receiver whose frame rate record and output mask were read by the first
// poll. The reports are cleared after binding, so the tests see only what they cause.
class ProvaRxTest : public plexo::test::WirelessTest
{
protected:
    void SetUp() override
    {
        rx = Plug<SimulatedWirelessReceiver>(88, "P1");
        rx->SetValue(40, {0x8E, 1, 0, 0, 0});
        rx->SetValue(39, {0x83});
        model = std::make_unique<ProvaRx>(rig.Devices(), false);
        Bind(*model, *rx);
        rx->ClearOutputReports();
    }
    std::shared_ptr<SimulatedWirelessReceiver> rx;
    std::unique_ptr<ProvaRx> model;
};

using Prova = ProvaRxTest;

// In 0x8E the top bit is the flag and the rest, 0x0E, stands for rate 4. The four bytes after it
// are the value, low byte first, here 1. The mask keeps its top bit when read, so 0x83 stays 0x83.
TEST_F(Prova, InfoPollDecodesFrameRateAndMask)
{
    EXPECT_EQ(model->frameRate.Get(), 4);
    EXPECT_TRUE(model->frameRateFlag.Get());
    EXPECT_EQ(model->frameRateValue.Get(), 1u);
    EXPECT_TRUE(model->outputMaskOn.Get());
    EXPECT_EQ(model->outputMask.Get(), 0x83);
    EXPECT_FALSE(model->pollingInfo);
}

// The record is one byte for rate and flag, then the value, low byte first. Rate 0 is 0x08, with
// the flag 0x88, and 16909060 is 0x01020304, sent as 04 03 02 01.
TEST_F(Prova, FrameRateRecordBytes)
{
    {
        plexo::ScopedFlag quiet(model->updating);
        model->frameRate.Set(ProvaRx::FrameRate(0));
        model->frameRateFlag.Set(false);
        model->frameRateValue.Set(16909060);
    }
    model->frameRateFlag.Set(true);
    EXPECT_EQ(Heads(*rx, 7), (std::vector<Bytes> {{40, 0, 0x88, 0x04, 0x03, 0x02, 0x01}}));

    rx->ClearOutputReports();
    model->frameRate.Set(ProvaRx::FrameRate(6));
    model->resendFrameRate();
    EXPECT_TRUE(rx->OutputReports().empty()) << "rate 6 is never sent";
    model->frameRate.Set(ProvaRx::FrameRate(5));
    model->resendFrameRate();
    // Rate 5 is 0x06 and the top bit is clear. Only the last report is compared, since setting the
    // rate may already have sent one before the resend.
    EXPECT_EQ(Heads(*rx, 7).back(), (Bytes {40, 0, 0x06, 0, 0, 0, 0})) << "resent with the flag and value cleared";
}

// Routing decides the other two: 2 gives safety channel 1 and command 6 at 1, 4 gives safety
// channel 0 and command 6 at 4.
TEST_F(Prova, RoutingKeepsSafetyChannelAndCommand6InStep)
{
    model->routing.Set(ProvaRx::RoutingType(2));
    EXPECT_EQ(model->safetyChannel.Get(), 1);
    EXPECT_EQ(model->command6Value.Get(), 1);

    {
        plexo::ScopedFlag quiet(model->updating);
        // With an empty mask, routing 4 has to supply one. It becomes 0x02 and is sent as 0x82,
        // with the top bit for the mask being on.
        model->outputMask.Set(0);
    }
    model->routing.Set(ProvaRx::RoutingType(4));
    EXPECT_EQ(model->outputMask.Get(), 0x02);
    EXPECT_EQ(model->safetyChannel.Get(), 0);
    EXPECT_EQ(model->command6Value.Get(), 4);
    EXPECT_TRUE(Sent(*rx, {39, 0, 0x82}));

    // The link also works backwards: turning the mask off clears it and moves the routing from 4
    // to 1.
    model->outputMaskOn.Set(false);
    EXPECT_EQ(model->routing.Get(), 1);
    EXPECT_EQ(model->outputMask.Get(), 0);
}

// The user's 0 does not last. It moves the routing to 2, and routing 2 sets command 6 to 1, so the
// model ends on a value the user did not choose.
TEST_F(Prova, UserCommand6WhileSafetyChannelIsOneRoutesToTwo)
{
    {
        plexo::ScopedFlag quiet(model->updating);
        model->safetyChannel.Set(1);
        model->command6Value.Set(3);
        model->routing.Set(ProvaRx::RoutingType(0));
    }
    model->command6Value.Set(0);
    EXPECT_EQ(model->routing.Get(), 2);
    EXPECT_EQ(model->command6Value.Get(), 1);
}

// Mode 3 is written as 0 to command 10 and then 1 to command 19.
TEST_F(Prova, ButtonModeThreeUsesCommand19)
{
    model->buttonMode.Set(WirelessDevice::ButtonModeType(3));
    EXPECT_EQ(Heads(*rx), (std::vector<Bytes> {{10, 0, 0}, {19, 0, 1}}));
}

// In this model the second switch follows the first: mode 1 turns on commands 10 and 4, and mode 2
// turns off both.
TEST_F(Prova, TransmitterButtonModeAndMassStorageInTheCase)
{
    auto tx = Plug(86, "PT1");
    tx->SetValue(32, {1, 0, 0, 0, 0});
    ProvaTx model(rig.Devices());
    Bind(model, *tx);
    EXPECT_TRUE(model.inCase.Get());
    tx->ClearOutputReports();

    model.buttonMode.Set(WirelessDevice::ButtonModeType(1));
    model.buttonMode.Set(WirelessDevice::ButtonModeType(2));
    EXPECT_EQ(Heads(*tx), (std::vector<Bytes> {{10, 0, 1}, {4, 0, 1}, {10, 0, 0}, {4, 0, 0}}));
    tx->ClearOutputReports();

    EXPECT_TRUE(model.SetMassStorage(true));
    EXPECT_TRUE(tx->Requests(1).empty()) << "no mass-storage request from the case";

    tx->SetValue(32, {0, 0, 0, 0, 0}); // taken out, after the poll stopped asking
    // Ten is the count at which the case poll stops asking, so the model still believes it is in
    // the case. SetMassStorage has to find out anew, or the request would be held back for a
    // transmitter already taken out.
    model.pollCount = 10;
    EXPECT_TRUE(model.SetMassStorage(true));
    EXPECT_EQ(tx->Requests(1), (std::vector<Bytes> {{'Q', 0, 0, 0, 0, 0, 0, 0}}));
    EXPECT_FALSE(model.inCase.Get());
    EXPECT_FALSE(model.isTimerRunning());
}

} // namespace
