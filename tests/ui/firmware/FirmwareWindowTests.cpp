// The firmware window: its layout, its rows and the devices it lists.

#include "FirmwareWindowRig.h"

#include "ui/firmware/FirmwareTexts.h"

namespace plexo::test {
namespace {

using Item = FirmwareUpdateComponent::Item;
using UID = BaseSessionInfo::UID;

// Checks the firmware window in two ways: single rows built by hand, with their properties set
// directly, and the whole list as it follows simulated devices. Showing the window makes the
// component build a row for each listed device; arrivals, departures and ScanDirect() then add,
// refresh or drop rows, except while updater->Target names a job. References from Row() are
// therefore good only until the list changes. Busy flows from the window into its title, its
// footer and the session, which it suspends.
class FirmwareWindowLayout : public FirmwareWindowRig
{
};

TEST_F(FirmwareWindowLayout, EmptyWindowHasNoRowsAndTheFixedLayout)
{
    window->Shown.Set(true);
    auto& c = Component();
    EXPECT_TRUE(c.Rows().empty());
    EXPECT_FALSE(c.updateAllButton.isEnabled());
    EXPECT_TRUE(c.closeButton.isEnabled());
    EXPECT_EQ(c.title.getText(), "Available Firmware Updates");
    EXPECT_EQ(c.subtitle.getText(), "You may connect additional devices to check for updates.");
    EXPECT_EQ(c.getBounds().getWidth(), 445);
    EXPECT_EQ(c.getBounds().getHeight(), 350);
    EXPECT_EQ(c.viewport.getBounds(), juce::Rectangle<int>(38, 62, 368, 216));
    // The two buttons with their gap of 9 are centred: 80 + 138 + 9 + 138 leaves 80 of the width
    // of 445.
    EXPECT_EQ(c.updateAllButton.getBounds(), juce::Rectangle<int>(80, 297, 138, 33));
    EXPECT_EQ(c.closeButton.getBounds(), juce::Rectangle<int>(227, 297, 138, 33));
    EXPECT_EQ(window->getDesktopWindowStyleFlags(), 257);
    SaveScreenshot(c, "firmware/idle-empty");
}

TEST_F(FirmwareWindowLayout, RowPlacesItsPartsAtTheirFixedPositions)
{
    Property<bool> busy { false };
    Item row({ 1, 0 }, "S", nullptr, busy, Item::None, true, 0);
    row.setSize(363, 55);
    EXPECT_EQ(row.progressBar.getBounds(), juce::Rectangle<int>(203, 22, 150, 20));
    EXPECT_EQ(row.updateButton.getBounds(), juce::Rectangle<int>(248, 16, 100, 33));
    // Update, retry and back up share one place, so at most one of them can be of use at a time.
    // The tick ends at the same right edge, 315 + 33 = 248 + 100 = 348, while erase ends at 243
    // and can stand beside them.
    EXPECT_EQ(row.retryButton.getBounds(), row.updateButton.getBounds());
    EXPECT_EQ(row.backUpButton.getBounds(), row.updateButton.getBounds());
    EXPECT_EQ(row.tick.getBounds(), juce::Rectangle<int>(315, 16, 33, 33));
    EXPECT_EQ(row.eraseButton.getBounds(), juce::Rectangle<int>(173, 16, 70, 33));
}

TEST_F(FirmwareWindowLayout, BusyTitleAndDisabledFooter)
{
    window->Shown.Set(true);
    window->Busy.Set(true);
    auto& c = Component();
    EXPECT_EQ(c.title.getText(), "Update in Progress");
    EXPECT_EQ(c.subtitle.getText(), "Please do not unplug any of your devices");
    EXPECT_FALSE(c.updateAllButton.isEnabled());
    EXPECT_FALSE(c.closeButton.isEnabled());
    // The session rests for as long as Busy is set, so a run that never clears it would leave the
    // session suspended.
    EXPECT_TRUE(session->Suspended.Get());
    window->Busy.Set(false);
    EXPECT_FALSE(session->Suspended.Get());
    EXPECT_EQ(c.title.getText(), "Available Firmware Updates");
}

// Rows

struct RowCase
{
    const char* what;
    FirmwareVersion current, latest;
    bool required, critical;
    const char* currentText;
    const char* latestText;
    std::uint32_t colour;
    // Both depend on required alone, not on the versions: a row with a newer offer that is not
    // required still has the tick.
    bool tick, update;
};

class FirmwareRows : public FirmwareWindowRig
{
};

TEST_F(FirmwareRows, VersionTextsColoursTickAndButton)
{
    // Colour and text come from comparing the two versions, with required deciding only between
    // equal ones: 1.2.3 against 1.2.3 is orange with an exclamation mark when required, while
    // 2.0.0 against 2.0.0 is green without it. An older version is red either way.
    const RowCase cases[] = {
        { "equal and required", { 1, 2, 3 }, { 1, 2, 3 }, true, false, "1.2.3!", "", 0xFFFF9900u, false, true },
        { "newer offered", { 1, 2, 3 }, { 1, 3, 0 }, false, false, "1.2.3", "1.3.0", 0xFFC20000u, true, false },
        { "up to date", { 2, 0, 0 }, { 2, 0, 0 }, false, false, "2.0.0", "", 0xFF10C200u, true, false },
        { "no version reported", {}, {}, false, false, "255.255.255", "", 0xFF10C200u, true, false },
        { "older and required", { 1, 0, 0 }, { 2, 0, 0 }, true, false, "1.0.0", "2.0.0", 0xFFC20000u, false, true },
    };
    Property<bool> busy { false };
    for (const auto& k : cases)
    {
        Item row({ 1, 0 }, "S", nullptr, busy, Item::None, true, 0);
        row.setSize(363, 55);
        row.Name.Set("Orla Basso");
        row.UpdateRequired.Set(k.required);
        row.Critical.Set(k.critical);
        row.CurrentVersion.Set(k.current);
        row.LatestVersion.Set(k.latest);
        EXPECT_EQ(row.CurrentVersionText(), k.currentText) << k.what;
        EXPECT_EQ(row.LatestVersionText(), k.latestText) << k.what;
        EXPECT_EQ(row.CurrentVersionColour().getARGB(), k.colour) << k.what;
        EXPECT_EQ(row.tick.isVisible(), k.tick) << k.what;
        EXPECT_EQ(row.updateButton.isVisible(), k.update) << k.what;
        EXPECT_FALSE(row.progressBar.isVisible()) << k.what;
    }
}

TEST_F(FirmwareRows, BusyDisablesEveryButtonAndKeepsVisibility)
{
    Property<bool> busy { false };
    Item row({ 1, 0 }, "S", nullptr, busy, Item::None, true, 0);
    row.UpdateRequired.Set(true);
    ASSERT_TRUE(row.updateButton.isVisible());
    busy.Set(true);
    for (auto* b : { &row.updateButton, &row.retryButton, &row.eraseButton, &row.backUpButton })
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(row.updateButton.isVisible());
    busy.Set(false);
    EXPECT_TRUE(row.updateButton.isEnabled());
}

TEST_F(FirmwareRows, UpdateButtonAsksForTheRowsDevice)
{
    Property<bool> busy { false };
    Item row({ 7, 3 }, "S", nullptr, busy, Item::None, true, 0);
    row.UpdateRequired.Set(true);
    std::vector<int> asked;
    sigslot::scoped_connection c = row.UpdateRequested.connect([&](BaseSessionInfo::UID uid) { asked.push_back(uid.commsUID); });
    // triggerClick() only posts the click, so nothing has been asked until the message loop runs.
    row.updateButton.triggerClick();
    RunMessageLoopUntil([&] { return !asked.empty(); });
    EXPECT_EQ(asked, std::vector<int>({ 7 }));
}

// The window's list

TEST_F(FirmwareWindowLayout, ListsConnectedDevicesAndFollowsArrivalsAndDepartures)
{
    // Against the offer of 2.0.0 for product 76, 0x0100 reads as 1.0.0 and needs the update, while
    // 0x0200 is level with it.
    auto older = Plug(76, "A1", 0x0100);
    auto current = Plug(76, "A2", 0x0200);
    window->Shown.Set(true);
    auto& c = Component();
    ASSERT_EQ(c.Rows().size(), 2u);
    // Two equal products may be listed in either order, so the rows are told apart by serial
    // number.
    const bool olderFirst = Row(0).identity == "A1";
    auto& olderRow = Row(olderFirst ? 0 : 1);
    auto& currentRow = Row(olderFirst ? 1 : 0);
    EXPECT_EQ(olderRow.uid.commsUID, rig.TargetOf(*older));
    EXPECT_TRUE(olderRow.UpdateRequired.Get());
    EXPECT_EQ(olderRow.CurrentVersionText(), "1.0.0");
    EXPECT_TRUE(olderRow.updateButton.isVisible());
    EXPECT_FALSE(olderRow.Name.Get().isEmpty());
    EXPECT_FALSE(currentRow.UpdateRequired.Get());
    EXPECT_TRUE(currentRow.tick.isVisible());
    EXPECT_TRUE(c.updateAllButton.isEnabled());
    // Two rows of 55 each; the viewport of 216 does not quite hold four, so a fourth has to be
    // scrolled to.
    EXPECT_EQ(c.content.getHeight(), 110);
    EXPECT_EQ(Row(1).getBounds(), juce::Rectangle<int>(0, 55, 363, 55));
    SaveScreenshot(c, "firmware/idle");

    rig.Unplug(older);
    ASSERT_EQ(c.Rows().size(), 1u);
    EXPECT_EQ(Row(0).identity, "A2");
    EXPECT_FALSE(c.updateAllButton.isEnabled());

    // Hiding drops the rows; showing builds them again.
    window->Shown.Set(false);
    EXPECT_TRUE(c.Rows().empty());
    window->Shown.Set(true);
    EXPECT_EQ(c.Rows().size(), 1u);
}

TEST_F(FirmwareWindowLayout, ListIsFrozenWhileAJobRuns)
{
    window->Shown.Set(true);
    // A value other than -1 counts as a running job, even with no device plugged in.
    updater->Target.Set(99);
    Plug(76, "A1");
    EXPECT_TRUE(Component().Rows().empty());
    updater->Target.Set(-1);
    Component().ScanDirect();
    EXPECT_EQ(Component().Rows().size(), 1u);
}

TEST_F(FirmwareWindowLayout, ProductsWithoutAnEngineShowNoButton)
{
    Plug(48, "N1", 0x0100);
    window->Shown.Set(true);
    ASSERT_EQ(Component().Rows().size(), 1u);
    EXPECT_FALSE(Row(0).IsUpdatable());
    EXPECT_FALSE(Row(0).updateButton.isVisible());
}

TEST_F(FirmwareRows, WirelessRowChecksTheBatteryAfterEachConnection)
{
    struct Case
    {
        std::uint8_t level;
        bool low;
    };
    for (const auto k : { Case { 80, false }, Case { 3, true } })
    {
        auto tx = Plug(41, k.low ? "T2" : "T1", 0x0300);
        // Answers the battery query with the level as its third byte: 80 passes, 3 counts as low.
        tx->Script().On(9, { 0, 1 }).Reply(9, { 0, 'A', k.level });
        window->Shown.Set(true);
        ASSERT_EQ(Component().Rows().size(), 1u);
        auto& row = dynamic_cast<FirmwareUpdateComponent::ItemWithBattery&>(Row(0));
        EXPECT_EQ(row.GetBatteryState(), Item::Checking);
        EXPECT_FALSE(row.tick.isVisible());
        EXPECT_FALSE(row.updateButton.isVisible());
        if (!k.low)
            SaveScreenshot(Component(), "firmware/checking-battery");
        CheckBattery(row);
        EXPECT_EQ(row.GetBatteryState(), Item::Checked);
        EXPECT_EQ(row.BatteryLow.Get(), k.low);
        // With a low battery both stay hidden even though the check is over.
        EXPECT_EQ(row.tick.isVisible() || row.updateButton.isVisible(), !k.low);
        SaveScreenshot(Component(), k.low ? "firmware/low-battery" : "firmware/battery-checked");

        // A reconnection starts a new check.
        row.Connected.Set(false);
        row.Connected.Set(true);
        EXPECT_EQ(row.GetBatteryState(), Item::Checking);
        // Hidden and unplugged before the next pass, which expects a list of one; row must not be
        // used from here on.
        window->Shown.Set(false);
        rig.Unplug(tx);
    }
}

TEST_F(FirmwareRows, UnansweredBatteryQueryStillShowsTheRowsState)
{
    Plug(41, "T1", 0x0300);
    window->Shown.Set(true);
    auto& row = dynamic_cast<FirmwareUpdateComponent::ItemWithBattery&>(Row(0));
    // No answer is scripted, so the query has to run out; the stepping clock makes that happen
    // without a real wait.
    CheckBattery(row);
    EXPECT_EQ(row.GetBatteryState(), Item::Checked);
    EXPECT_TRUE(row.tick.isVisible() || row.updateButton.isVisible());
}

TEST_F(FirmwareRows, TransmittersReachedOverTheAirFollowTheirReceiver)
{
    // The session measures a Wexo II transmitter reached over the air against the offer of product 45.
    FirmwareOfferList().push_back({ 45, FirmwareVersion { 1, 0, 0 }, "Wexo II", {}, false });
    auto receiver = Plug(42, "R1", 0x0300);
    const int target = rig.TargetOf(*receiver);
    window->Shown.Set(true);
    auto& c = Component();
    ASSERT_EQ(c.Rows().size(), 1u);

    // An older transmitter: it must be connected by USB to be updated.
    Reach(target, BaseSessionInfo::Transmitter1, true, 41, { 0, 9, 0 });
    // The second transmitter arrives after this microphone and must still be listed above it, in
    // the group under its receiver.
    Plug(76, "A1", 0x0100);
    Reach(target, BaseSessionInfo::Transmitter2, true, 41, { 1, 0, 0 });
    ASSERT_EQ(c.Rows().size(), 4u);
    EXPECT_EQ(Row(0).uid.commsUID, target);
    EXPECT_EQ(Row(1).uid, (UID { target, BaseSessionInfo::Transmitter1 }));
    EXPECT_EQ(Row(2).uid, (UID { target, BaseSessionInfo::Transmitter2 }));
    EXPECT_EQ(Row(3).uid.type, GetSessionUID(76, 0).type);

    auto* first = dynamic_cast<FirmwareUpdateComponent::ItemWireless*>(&Row(1));
    ASSERT_NE(first, nullptr);
    // It has an update to get but cannot take it over the air, so the row says what is needed
    // without a button.
    EXPECT_FALSE(first->IsUpdatable());
    EXPECT_EQ(first->Name.Get(), "Wexo II");
    EXPECT_EQ(first->CurrentVersionText(), "0.9.0");
    // Two sources meet in this row: whether 0.9.0 needs an update is judged by the offer of
    // product 45, 1.0.0, while the version shown as latest is the one data holds for product 41.
    const auto latest = UnpackFirmwareVersion(data->GetAvailableVersion(41)); // the image the program carries
    EXPECT_EQ(first->LatestVersion.Get(), latest);
    EXPECT_FALSE(first->LatestVersionText().isEmpty());
    EXPECT_TRUE(first->UpdateRequired.Get());
    EXPECT_TRUE(Row(2).tick.isVisible());
    EXPECT_FALSE(Row(2).UpdateRequired.Get());
    for (auto* row : { &Row(1), &Row(2) })
    {
        EXPECT_FALSE(row->updateButton.isVisible());
        EXPECT_FALSE(row->eraseButton.isVisible());
        EXPECT_FALSE(row->progressBar.isVisible());
    }
    EXPECT_EQ(Row(1).getY(), 55);
    SaveScreenshot(c, "firmware/over-the-air");

    // A row already listed is kept and refreshed; a transmitter that went is dropped.
    Reach(target, BaseSessionInfo::Transmitter1, true, 41, { 1, 0, 0 });
    // The transmitter was present before, so only its report changes, and the test asks for the
    // scan that reads it.
    c.ScanDirect();
    EXPECT_EQ(&Row(1), first);
    EXPECT_EQ(first->CurrentVersionText(), "1.0.0");
    EXPECT_FALSE(first->UpdateRequired.Get()) << "no plug once the transmitter is up to date";
    EXPECT_TRUE(first->tick.isVisible());
    // Going out of reach takes the row away without a scan by the test; first must not be used
    // after this.
    Reach(target, BaseSessionInfo::Transmitter1, false);
    ASSERT_EQ(c.Rows().size(), 3u);
    EXPECT_EQ(Row(1).uid, (UID { target, BaseSessionInfo::Transmitter2 }));

    // Without its receiver no transmitter is listed.
    rig.Unplug(receiver);
    // The second transmitter still counts as present, yet its row goes with the receiver it was
    // listed under.
    ASSERT_EQ(c.Rows().size(), 1u);
    EXPECT_EQ(Row(0).uid.type, GetSessionUID(76, 0).type);
}

} // namespace
} // namespace plexo::test
