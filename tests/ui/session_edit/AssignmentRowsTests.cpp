// One assignment row: its geometry, the clear button that turns red while the row's device or transmitter is
// away, and the colour picker that its colour button opens.

#include "WizardRig.h"

#include "MessageLoop.h"

namespace plexo::test {
namespace {

using T = BaseSessionInfo::Type;
using Sea = SessionEditChannelAssignment;

// Exercises single rows inside a real page, because the page supplies the bounds, the follow-up
// row and the shared colour picker. Device and transmitter changes go through the simulated
// hardware and the session, and the row's buttons are read straight afterwards. The picker opens
// as a call-out box on the desktop through the message loop, so the tests wait for it and look it
// up there.
class AssignmentRows : public WizardRig
{
protected:
    // A test that stops at a failed assertion may leave a box open on the desktop, where the next
    // test's CallOuts() would count it.
    ~AssignmentRows() override { CloseCallOuts(); }

    // A dismissed box can stay among the desktop's components until it is deleted, so the boxes
    // counted are those still visible or modal.
    static std::vector<juce::CallOutBox*> CallOuts()
    {
        std::vector<juce::CallOutBox*> boxes;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*>(desktop.getComponent(i)))
                if (box->isVisible() || box->isCurrentlyModal())
                    boxes.push_back(box);
        return boxes;
    }

    // Collects the boxes before dismissing them, so the desktop's list is not walked while it
    // changes. dismiss() only posts a message, which is why the loop runs briefly afterwards.
    static void CloseCallOuts()
    {
        for (auto* box : CallOuts())
            box->dismiss();
        RunMessageLoopFor(20);
    }
};

TEST_F(AssignmentRows, GeometryAndTheMissingTransmittersRedClearButton)
{
    const int rx = PlugReceiver(70, "RX1");
    ConnectTransmitter(rx, T::MirvexRx, 0, { 1, 2, 3 }, 68);
    auto page = Page();
    auto& row = *page->rows[0];
    row.uid.Set(CUID(rx, T::Transmitter1, 1));
    ASSERT_EQ(page->rows.size(), 2u);

    EXPECT_EQ(row.getBounds(), juce::Rectangle<int>(14, 10, 100, 202));
    EXPECT_EQ(row.colourButton.getBounds(), juce::Rectangle<int>(36, 175, 27, 27));
    // The target reaches 3 pixels beyond the row on both sides. The card sits at 3 inside it, so
    // its left edge falls at -3 + 3 = 0, level with the row.
    EXPECT_EQ(row.dropTarget.getBounds(), juce::Rectangle<int>(-3, 50, 106, 106));
    EXPECT_EQ(row.clearButton.getBounds(), juce::Rectangle<int>(43, 28, 14, 14));
    ASSERT_NE(row.dropTarget.audioDevice, nullptr);
    EXPECT_EQ(row.dropTarget.audioDevice->getBounds(), juce::Rectangle<int>(3, 3, 100, 100));
    EXPECT_FALSE(row.clearButton.isVisible()) << "no hover, device present";
    EXPECT_EQ(row.clearButton.colour.Get(), juce::Colour(0xffffffffu));

    // The simulated receiver changes before the session is told, so anything that asks the
    // receiver during the notification already finds the transmitter away.
    ReceiverObject(rx, T::MirvexRx).transmitters[0]->present.Set(false);
    session->OnTransmitterPresence(false, rx, 0);
    EXPECT_TRUE(row.clearButton.isVisible()) << "shown without hover while the transmitter is away";
    EXPECT_EQ(row.clearButton.colour.Get(), juce::Colour(0xffc40e0eu));
    EXPECT_FALSE(row.colourButton.isVisible());
    Shoot(*page, "assignment_row_missing_transmitter");

    ReceiverObject(rx, T::MirvexRx).transmitters[0]->present.Set(true);
    session->OnTransmitterPresence(true, rx, 0);
    EXPECT_EQ(row.clearButton.colour.Get(), juce::Colour(0xffffffffu));
    EXPECT_FALSE(row.clearButton.isVisible());

    // A USB device that goes away turns its row's button red as well.
    const int mic = PlugDevice(22, "U1");
    // The reference stays valid when the page appends another row, since the list holds its rows
    // by pointer.
    auto& second = *page->rows[1];
    second.uid.Set(CUID(mic, T::Embrelo, 1));
    EXPECT_FALSE(second.clearButton.isVisible());
    Unplug(mic);
    EXPECT_TRUE(second.clearButton.isVisible());
    EXPECT_EQ(second.clearButton.colour.Get(), juce::Colour(0xffc40e0eu));
}

TEST_F(AssignmentRows, ColourButtonOpensThePickerEachTimeAndAPickSetsTheColour)
{
    auto page = Page();
    // isShowing() is true only for a component whose top-level parent is on the desktop, so the
    // page needs a window for the picker checks.
    page->addToDesktop(0);
    page->setVisible(true);
    auto& row = *page->rows[0];
    row.uid.Set(CUID(4, T::None, 1));
    row.colour.Set(juce::Colour(0xff123456u)); // not a palette colour

    // Stands in for hovering, which normally reveals the button. Opening the picker hides it
    // again, so the second round has to repeat this.
    row.colourButton.setVisible(true);
    row.colourButton.triggerClick();
    RunMessageLoopUntil([&] { return !CallOuts().empty(); });
    auto boxes = CallOuts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->getComponentID(), "ColourPickerPopover");
    EXPECT_EQ(page->colourEditRow.Get(), 0);
    EXPECT_EQ(page->colourPopover.selectedIndex.Get(), -1) << "no palette colour selected";
    EXPECT_TRUE(page->colourPopover.isShowing());
    EXPECT_FALSE(row.colourButton.isVisible()) << "the buttons hide while the picker is open";

    // Index 3 is the fourth palette colour. The pick goes to the row named by colourEditRow, and
    // from the row to the card it holds.
    page->colourPopover.selectedIndex.Set(3);
    EXPECT_EQ(row.colour.Get(), juce::Colour(0xfffaff00u));
    EXPECT_EQ(row.dropTarget.virtualDevice->colour, juce::Colour(0xfffaff00u));

    // The same row again: the picker opens again, showing the row's palette colour.
    CloseCallOuts();
    ASSERT_TRUE(CallOuts().empty());
    row.colourButton.setVisible(true);
    row.colourButton.triggerClick();
    RunMessageLoopUntil([&] { return !CallOuts().empty(); });
    ASSERT_EQ(CallOuts().size(), 1u);
    EXPECT_EQ(page->colourPopover.selectedIndex.Get(), 3);

    // Out-of-range picks and positions naming no row change nothing.
    page->colourPopover.selectedIndex.Set(12);
    page->colourPopover.selectedIndex.Set(-1);
    EXPECT_EQ(row.colour.Get(), juce::Colour(0xfffaff00u));
    // The page has two rows, so position 7 names none and no second box may open.
    page->ShowColourPicker(7);
    EXPECT_EQ(CallOuts().size(), 1u);
    CloseCallOuts();
    page->removeFromDesktop();
}

} // namespace
} // namespace plexo::test
