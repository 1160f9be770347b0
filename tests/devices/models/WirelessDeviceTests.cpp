/*
 * Checks what the wireless models have in common: polling, the link between target and timer,
 * names, the updater option, and two functions that work on a bare target without a model. The
 * polling tests drive the timer callback by hand, so that one tick can be examined without
 * waiting. Binding applies the first poll at once, while a tick posts its values and needs Drain
 * before they can be seen. Binding also sends reports, so tests that count later ones clear the
 * list first.
 */
#include "WirelessTestSupport.h"

#include "Fixtures.h"
#include "devices/models/WirelessModels.h"

using plexo::sim::Bytes;

namespace {

using WirelessDevice = plexo::test::WirelessTest;

TEST_F(WirelessDevice, TransmitterProductPollsStatusAndSettingsWordEachTick)
{
    auto tx = Plug(99, "TX1");
    tx->SetValue(0, {42});
    // The word is stored low byte first, so 78 56 34 12 reads as 0x12345678.
    tx->SetValue(1, {0x78, 0x56, 0x34, 0x12});
    WirelessTxDevice model(rig.Devices());
    Bind(model, *tx);
    EXPECT_EQ(model.Role(), 1);
    EXPECT_EQ(model.batteryLevel.Get(), 42) << "the information poll applies at once";
    EXPECT_EQ(model.settingsWord.Get(), 0x12345678u);

    tx->ClearOutputReports();
    tx->SetValue(0, {41});
    model.hiResTimerCallback();
    EXPECT_EQ(Heads(*tx), (std::vector<Bytes> {{0, 1, 0}, {1, 1, 0}}));
    EXPECT_EQ(model.batteryLevel.Get(), 42) << "a timer poll posts its values";
    Drain();
    EXPECT_EQ(model.batteryLevel.Get(), 41);
    // The two requests are the tick's own reads of commands 0 and 1. An echo of the delivered
    // battery level would make three.
    EXPECT_TRUE(tx->Requests(9).size() == 2) << "polled values are not sent back";
}

// With role 2, neither polling, nor binding, nor a user's change of name starts the timer or sends
// a report.
TEST_F(WirelessDevice, ProductsWithoutARoleNeverTalk)
{
    auto rx = Plug(106, "RX1");
    auto tx = Plug(105, "TX1");
    TindrelRx receiver(rig.Devices(), false);
    TindrelTx transmitter(rig.Devices());
    receiver.polling.Set(true);
    transmitter.polling.Set(true);
    Bind(receiver, *rx);
    Bind(transmitter, *tx);
    EXPECT_EQ(receiver.Role(), 2);
    EXPECT_EQ(transmitter.Role(), 2);
    EXPECT_FALSE(receiver.isTimerRunning());
    EXPECT_FALSE(transmitter.isTimerRunning());
    receiver.name.Set("x");
    Drain();
    EXPECT_TRUE(rx->OutputReports().empty());
    EXPECT_TRUE(tx->OutputReports().empty());
}

// The wish to poll is kept while there is no target. Binding then starts the timer, and a target
// of -1 stops it again.
TEST_F(WirelessDevice, PollingSetBeforeBindingStartsAtBinding)
{
    auto tx = Plug(30, "TX1");
    Wexo2Tx model(rig.Devices());
    model.polling.Set(true);
    EXPECT_FALSE(model.isTimerRunning());
    EXPECT_TRUE(tx->OutputReports().empty());
    Bind(model, *tx);
    EXPECT_TRUE(model.isTimerRunning());
    model.target.Set(-1);
    EXPECT_FALSE(model.isTimerRunning());
}

TEST_F(WirelessDevice, NameOfTwentyOneBytesIsSentAndLongerIsNot)
{
    auto tx = Plug(99, "TX1");
    Quizo model(rig.Devices());
    Bind(model, *tx);
    tx->ClearOutputReports();

    // This name is exactly 21 bytes long, the most that is sent. The next one has 22 and is not
    // shortened: nothing goes out at all.
    model.name.Set("Plexo wireless mic 01");
    const auto expected = plexo::sim::ParseHexLines(
        plexo::test::Fixture("wireless/name21.hex").loadFileAsString().toStdString());
    const auto reports = tx->OutputReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(std::vector<Bytes> {reports[0].bytes}, expected);

    tx->ClearOutputReports();
    model.name.Set("Plexo wireless mic 012");
    EXPECT_TRUE(tx->OutputReports().empty());
}

TEST_F(WirelessDevice, NameWithAHighByteReadsBackEmpty)
{
    auto tx = Plug(99, "TX1");
    // The last letter is the two bytes C3 A9, both above 0x7F. Such a name reads as empty as a
    // whole and replaces the one set before.
    tx->SetName("Caf\xC3\xA9");
    Quizo model(rig.Devices());
    model.name.Set("before");
    Bind(model, *tx);
    EXPECT_EQ(model.name.Get(), juce::String());

    tx->SetName("Twenty-one characters");
    // The target is dropped first, so that binding to the same device again reads the name afresh.
    model.target.Set(-1);
    Bind(model, *tx);
    EXPECT_EQ(model.name.Get(), juce::String("Twenty-one characters"));
}

TEST_F(WirelessDevice, UpdaterOptionIsReadWithBAndWrittenWithYOrN)
{
    auto tx = Plug(99, "TX1");
    tx->SetUpdaterFlag(true);
    Quizo model(rig.Devices());
    Bind(model, *tx);
    EXPECT_TRUE(model.updaterOption.Get());
    tx->ClearOutputReports();
    model.updaterOption.Set(false);
    EXPECT_FALSE(tx->UpdaterFlag());
    model.updaterOption.Set(true);
    // The last argument selects report 1, which carries this option, with N for off and Y for on.
    EXPECT_EQ(Heads(*tx, 2, 1), (std::vector<Bytes> {{'N', 1}, {'Y', 1}}));
}

TEST_F(WirelessDevice, ResultPostedAfterDestructionDoesNothing)
{
    auto tx = Plug(99, "TX1");
    auto model = std::make_unique<Quizo>(rig.Devices());
    Bind(*model, *tx);
    tx->SetValue(0, {3});
    // Two polls leave two posted deliveries behind, one from the device and one from a component,
    // so both kinds meet the destroyed model.
    EXPECT_TRUE(model->Poll(false));
    EXPECT_TRUE(model->WirelessTrimwise::Poll(false));
    model.reset();
    Drain(); // the posted deliveries find the object gone
}

TEST_F(WirelessDevice, QueryBatteryLowBelowFive)
{
    auto tx = Plug(99, "TX1");
    const int target = TargetOf(*tx);
    for (const auto& [level, low] : std::vector<std::pair<int, bool>> {{0, true}, {4, true}, {5, false}, {100, false}})
    {
        tx->SetValue(0, {std::uint8_t(level)});
        // The result starts as the opposite of what is expected, so a query that did not write it
        // would fail.
        bool result = !low;
        EXPECT_TRUE(QueryBatteryLow(result, rig.Devices(), target));
        EXPECT_EQ(result, low) << level;
    }
    const auto requests = tx->Requests(9);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().size(), 36u);

    tx->SetAcknowledge('X');
    // On a failed query the caller's variable keeps its value, so the return value has to be
    // checked before the result is used.
    bool untouched = true;
    EXPECT_FALSE(QueryBatteryLow(untouched, rig.Devices(), target));
    EXPECT_TRUE(untouched);
}

TEST_F(WirelessDevice, MassStorageRequestBytes)
{
    auto tx = Plug(99, "TX1");
    EXPECT_TRUE(SendMassStorageRequest(TargetOf(*tx), &rig.Devices(), true));
    EXPECT_TRUE(SendMassStorageRequest(TargetOf(*tx), &rig.Devices(), false));
    // The second byte is inverted: true sends 0 and false sends 1.
    EXPECT_EQ(tx->Requests(1), (std::vector<Bytes> {{0x51, 0, 0, 0, 0, 0, 0, 0}, {0x51, 1, 0, 0, 0, 0, 0, 0}}));
    EXPECT_FALSE(SendMassStorageRequest(-1, &rig.Devices(), true));
}

} // namespace
