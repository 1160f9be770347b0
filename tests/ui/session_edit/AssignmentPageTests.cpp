// The channel assignment page: its rows (one trailing empty row, at most eight), their numbering and
// headphone numbers, the reset, the layout, and the lists following devices only while enabled.

#include "WizardRig.h"

#include "session/DeviceNames.h"

#include "MessageLoop.h"

namespace plexo::test {
namespace {

using T = BaseSessionInfo::Type;
using Sea = SessionEditChannelAssignment;
using Details = juce::DragAndDropTarget::SourceDetails;

// Drives an assignment page through the entry points the user reaches: drops on the last row's
// target, a press on the reset label, and a row's clear button. Each change shows in the rows'
// uid, position, index and colour properties. Rows join and leave the list synchronously, but a
// triggered click and the destruction of a removed row both need the message loop, so those tests
// run it until a condition holds. Answers about firmware come in when a test flushes
// updateNeedAnswers.
class AssignmentPage : public WizardRig
{
protected:
    // Filling the empty last row makes the page append a new one, so repeated calls fill
    // successive rows. This holds until eight rows are filled, when the last row is no longer
    // empty.
    static void DropOnLast(Sea& page, const juce::String& description)
    {
        page.rows.back()->dropTarget.itemDropped(Details(description, nullptr, { 50, 50 }));
    }

    // The fields follow the order a card writes them: commsUID, type, channel bitmap, product
    // code, name, version and serial. Nothing is escaped here, so a name containing '#' would
    // shift the fields after it.
    static juce::String ListCard(ChannelUID u, const char* name = "Mic")
    {
        return "availableAudioUID#" + juce::String(u.sessionUID.commsUID) + "#" + juce::String(u.sessionUID.type)
             + "#" + juce::String(int(u.inputChannelBitmap)) + "#35#" + name + "#Version 1.0.0#SN";
    }

    // Hands the press straight to the page with the label as the event's component, so no window
    // is needed and the rows have changed when the call returns.
    static void ClickReset(Sea& page)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> p(90.0f, 10.0f);
        page.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                                        juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                        &page.resetLabel, &page.resetLabel, now, p, now, 1, false));
    }
};

TEST_F(AssignmentPage, ClearingARowRemovesItAtOnceAndItDiesAfterTheClick)
{
    auto page = Page();
    ASSERT_EQ(page->rows.size(), 1u);
    EXPECT_FALSE(page->rows[0]->HasChannel());
    EXPECT_EQ(page->rows[0]->position.Get(), 0);

    for (int i = 0; i < 3; ++i)
        DropOnLast(*page, ListCard(CUID(200 + i, T::Embrelo, 1), "M"));
    ASSERT_EQ(page->rows.size(), 4u);

    // A SafePointer becomes null when its component is deleted, which lets the test tell a row
    // that has left the list from one that has been destroyed.
    juce::Component::SafePointer<Sea::AssignableChannel> cleared(page->rows[1].get());
    page->rows[1]->clearButton.triggerClick(); // asynchronous, as a real click
    RunMessageLoopUntil([&] { return page->rows.size() == 3u; });
    ASSERT_EQ(page->rows.size(), 3u) << "the cleared row leaves the list";
    // Clearing 201 at index 1 moves 202 up into its place, and the positions close up to 0, 1, 2.
    EXPECT_EQ(page->rows[0]->uid.Get(), CUID(200, T::Embrelo, 1));
    EXPECT_EQ(page->rows[1]->uid.Get(), CUID(202, T::Embrelo, 1));
    EXPECT_FALSE(page->rows[2]->HasChannel());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page->rows[std::size_t(i)]->position.Get(), i);
    RunMessageLoopUntil([&] { return cleared.getComponent() == nullptr; });
    EXPECT_EQ(cleared.getComponent(), nullptr) << "the cleared row is destroyed once its click has returned";

    // Clearing from inside the emission: the row is still alive when the uid's slots return.
    bool aliveAfterEmission = false;
    juce::Component::SafePointer<Sea::AssignableChannel> second(page->rows[1].get());
    {
        auto& row = *page->rows[1];
        // This slot does nothing but is connected after the page's own, so the emission has to
        // carry on past the slot that removes the row. Destroying the row inside that slot would
        // free the signal while it is still being emitted.
        sigslot::scoped_connection last = row.uid.Changed.connect([&](const ChannelUID&) {});
        row.uid.Set(ChannelUID {});
        aliveAfterEmission = second.getComponent() != nullptr;
    }
    EXPECT_TRUE(aliveAfterEmission);
    EXPECT_EQ(page->rows.size(), 2u);

    // Eight filled rows leave no empty row behind them.
    for (int i = 0; i < 7; ++i)
        DropOnLast(*page, ListCard(CUID(300 + i, T::Embrelo, 1)));
    // Two rows were left, one filled and one empty. The first drop fills the empty one, and the
    // seventh brings the count to 1 + 7 = 8 with no ninth row appended.
    EXPECT_EQ(page->rows.size(), 8u);
    for (auto& row : page->rows)
        EXPECT_TRUE(row->HasChannel());
}

TEST_F(AssignmentPage, ResetTakesTheFirstThreeChannelsAndTheSystemDevice)
{
    PlugDevice(35, "E1");
    PlugDevice(35, "E2");
    PlugDevice(28, "U1");
    const auto channels = ListAssignableChannels(rig.Devices(), false);
    // Each product 35 device offers two inputs and the product 28 device one: 2 + 2 + 1 = 5. That
    // is more than the reset takes, so the limit of three is really exercised.
    ASSERT_EQ(channels.size(), 5u);

    auto page = Page();
    page->setSize(1315, 552);
    ClickReset(*page);
    // Three channels, the system device and the trailing empty row. The fourth and fifth listed
    // channels stay out.
    ASSERT_EQ(page->rows.size(), 5u);
    const juce::uint32 colours[] = { 0xffff0000u, 0xffff7a00u, 0xffffb800u, 0xfffaff00u };
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(page->rows[i]->uid.Get(), channels[i]);
        ASSERT_NE(page->rows[i]->dropTarget.audioDevice, nullptr);
        EXPECT_EQ(page->rows[i]->colour.Get().getARGB(), colours[i]);
    }
    EXPECT_EQ(page->rows[3]->uid.Get(), Sea::kVirtualDevices[0]);
    ASSERT_NE(page->rows[3]->dropTarget.virtualDevice, nullptr);
    EXPECT_EQ(page->rows[3]->dropTarget.virtualDevice->nameLabel.getText(), "System");
    EXPECT_EQ(page->rows[3]->colour.Get().getARGB(), colours[3]);
    EXPECT_FALSE(page->rows[4]->HasChannel());
    Shoot(*page, "assignment_page_reset");
}

TEST_F(AssignmentPage, ResetLeavesADeviceStillBeingAskedOutUntilItAnswers)
{
    PlugReceiver(42, "RX2");
    const int mic = PlugDevice(28, "U1");
    auto page = Page();
    ClickReset(*page); // the receiver's answer (does it need new firmware?) is still out
    // One microphone channel, the system device and the empty row; the receiver contributes
    // nothing yet.
    ASSERT_EQ(page->rows.size(), 3u);
    EXPECT_EQ(page->rows[0]->uid.Get().sessionUID.commsUID, mic);
    EXPECT_EQ(page->rows[1]->uid.Get(), Sea::kVirtualDevices[0]);

    // Lets the receiver's answer in without a second click. The page refills its rows from the new
    // list: two transmitter channels and the microphone, then the system device and the empty row,
    // five in all.
    session->updateNeedAnswers->Flush();
    const auto listed = ListAssignableChannels(rig.Devices(), false);
    ASSERT_EQ(listed.size(), 3u);
    ASSERT_EQ(page->rows.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(page->rows[i]->uid.Get(), listed[i]) << i;
    EXPECT_EQ(page->rows[3]->uid.Get(), Sea::kVirtualDevices[0]);
    Shoot(*page, "assignment_page_reset_late_answer");
}

TEST_F(AssignmentPage, ALateAnswerLeavesRowsTheUserChangedAlone)
{
    PlugReceiver(42, "RX2");
    PlugDevice(28, "U1");
    auto page = Page();
    ClickReset(*page);
    ASSERT_EQ(page->rows.size(), 3u);
    // Calling the handler directly removes the row before the next line runs, where triggerClick
    // would need the message loop. The system device and the empty row remain, and a late refill
    // to five rows would show up in the comparison below.
    page->rows[0]->clearButton.onClick();
    std::vector<ChannelUID> before;
    for (const auto& row : page->rows)
        before.push_back(row->uid.Get());
    ASSERT_EQ(before.size(), 2u);

    session->updateNeedAnswers->Flush();
    std::vector<ChannelUID> after;
    for (const auto& row : page->rows)
        after.push_back(row->uid.Get());
    EXPECT_EQ(after, before);
}

TEST_F(AssignmentPage, RowsShareAHeadphoneNumberPerMicrophoneAndVirtualRowsHaveNone)
{
    const int micA = PlugDevice(35, "E1");
    const int micB = PlugDevice(35, "E2");
    auto page = Page();
    DropOnLast(*page, ListCard(CUID(micA, T::Embrelo, 1)));
    DropOnLast(*page, "availableVirtualUID#4#System");
    DropOnLast(*page, ListCard(CUID(micA, T::Embrelo, 2)));
    DropOnLast(*page, ListCard(CUID(micB, T::Embrelo, 1)));
    DropOnLast(*page, ListCard(CUID(0, T::None, 1))); // another maker's input
    ASSERT_EQ(page->rows.size(), 6u);

    // deviceIndex counts the rows holding a real input and skips virtual and empty ones, giving 0,
    // 1, 2, 3. headphoneIndex counts distinct microphones, so both inputs of micA share 0 and micB
    // gets 1. nonTaloDeviceIndex counts the inputs of other makers on their own. In all three, -1
    // means the row has no such number.
    const struct
    {
        int deviceIndex, headphoneIndex, nonTaloDeviceIndex;
    } expected[] = { { 0, 0, -1 }, { -1, -1, -1 }, { 1, 0, -1 }, { 2, 1, -1 }, { 3, -1, 0 }, { -1, -1, -1 } };
    for (std::size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(page->rows[i]->deviceIndex.Get(), expected[i].deviceIndex);
        EXPECT_EQ(page->rows[i]->headphoneIndex.Get(), expected[i].headphoneIndex);
        EXPECT_EQ(page->rows[i]->nonTaloDeviceIndex.Get(), expected[i].nonTaloDeviceIndex);
        EXPECT_EQ(page->rows[i]->position.Get(), int(i));
    }
    Shoot(*page, "assignment_page_filled");
}

TEST_F(AssignmentPage, LayoutAndListsFollowDevicesOnlyWhileEnabled)
{
    auto page = Page();
    Shoot(*page, "assignment_page_empty");
    for (int i = 0; i < 3; ++i)
        DropOnLast(*page, ListCard(CUID(400 + i, T::Embrelo, 1)));
    // Rows are 100 wide with a gap of 8, so the third starts at 14 + 2 * 108 = 230.
    for (std::size_t i = 0; i < page->rows.size(); ++i)
        EXPECT_EQ(page->rows[i]->getBounds(), juce::Rectangle<int>(14 + 108 * int(i), 10, 100, 202));
    EXPECT_EQ(page->resetLabel.getBounds(), juce::Rectangle<int>(1215, 0, 86, 20));
    ASSERT_EQ(page->availableVirtualDevices.size(), 2u);
    EXPECT_EQ(page->availableVirtualDevices[1]->getBounds(), juce::Rectangle<int>(122, 430, 100, 100));
    // Building and filling several rows must not queue one hover check per row.
    EXPECT_LE(page->PendingHoverChecks(), 1);

    // The info beside the virtual devices, as its tooltip shows it.
    const auto tip = page->virtualDevicesInfo.getTooltip();
    EXPECT_EQ(tip, "Output devices for applications");
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto tipBounds = look.getTooltipBounds(tip, { 0, 0 }, { 0, 0, 1000, 1000 });
    juce::Image tipImage(juce::Image::ARGB, tipBounds.getWidth(), tipBounds.getHeight(), true);
    {
        juce::Graphics g(tipImage);
        look.drawTooltip(g, tip, tipBounds.getWidth(), tipBounds.getHeight());
    }
    SaveScreenshot(tipImage, "assignment_page_virtual_devices_tooltip");

    // Out of room: the rightmost rows shrink to nothing instead of wrapping.
    page->setSize(300, 552);
    // The third row starts at 230 and keeps the 300 - 230 = 70 pixels left. The fourth would start
    // at 338, past the edge, so its width is 0.
    EXPECT_EQ(page->rows[2]->getBounds(), juce::Rectangle<int>(230, 10, 70, 202));
    EXPECT_EQ(page->rows[3]->getWidth(), 0);

    // Disabled, a new device leaves the list alone; enabling rebuilds it at once.
    ASSERT_FALSE(page->enabled.Get());
    const auto before = page->availableAudioDevices.size();
    const int mic = PlugDevice(28, "U9");
    EXPECT_EQ(page->availableAudioDevices.size(), before);
    // The device plugged while the page was disabled is picked up here, without any further device
    // event. It has one channel, hence one more entry.
    page->enabled.Set(true);
    ASSERT_EQ(page->availableAudioDevices.size(), before + 1);
    EXPECT_EQ(page->availableAudioDevices.back()->uid.Get().sessionUID.commsUID, mic);
    PlugDevice(28, "U10");
    EXPECT_EQ(page->availableAudioDevices.size(), before + 2) << "enabled, the list follows devices";
}

} // namespace
} // namespace plexo::test
