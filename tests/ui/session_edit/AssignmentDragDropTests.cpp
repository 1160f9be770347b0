// Drag and drop on the assignment rows: the descriptions read back into cards, drops from the lists onto
// empty and filled rows, moves between rows, and the descriptions a row refuses.

#include "WizardRig.h"

#include "Fixtures.h"

#include <map>

namespace plexo::test {
namespace {

using T = BaseSessionInfo::Type;
using Sea = SessionEditChannelAssignment;
using Details = juce::DragAndDropTarget::SourceDetails;

// Simulates drags by handing a description string straight to a row's drop target, with no pointer
// involved. A description is a prefix followed by fields separated by '#': the "available"
// prefixes stand for cards from the lists, the "channel" prefixes for cards already on a row and
// carry that row's index first. ChannelCards turns such text back into a card, which the first
// test checks alone; the later tests drop descriptions on a page and compare the resulting row
// order, colours and component IDs. A page keeps an empty row at its end, which is where new cards
// are appended.
class AssignmentDragDrop : public WizardRig
{
protected:
    // Fields run in the order UID, type, bitmap, product, name, version, serial. ListCard(101,
    // "A") gives availableAudioUID#101#16#1#28#A#Version 1.0.0#SN101, which a row then holds as
    // CUID(101, 16, 1).
    static juce::String ListCard(int commsUID, const char* name, int product = 28)
    {
        return "availableAudioUID#" + juce::String(commsUID) + "#16#1#" + juce::String(product) + "#" + name
             + "#Version 1.0.0#SN" + juce::String(commsUID);
    }

    // Calls itemDropped without asking isInterestedInDragSource first. The row must exist already,
    // and it is looked up on each call because an earlier drop may have added or moved rows.
    static void Drop(Sea& page, int row, const juce::String& description, juce::Component* source = nullptr)
    {
        auto& target = page.rows[std::size_t(row)]->dropTarget;
        target.itemDropped(Details(description, source, { 50, 50 }));
    }

    /** Each row's card name, "-" for an empty row. */
    static std::vector<juce::String> Names(Sea& page)
    {
        std::vector<juce::String> names;
        for (auto& row : page.rows)
        {
            if (row->dropTarget.audioDevice != nullptr)
                names.push_back(row->dropTarget.audioDevice->name);
            else if (row->dropTarget.virtualDevice != nullptr)
                names.push_back(row->dropTarget.virtualDevice->nameLabel.getText());
            else
                names.push_back("-");
        }
        return names;
    }

    /** A page whose rows are [A, B, C, empty]. */
    std::unique_ptr<Sea> Filled()
    {
        auto page = WizardRig::Page();
        // The order matters: a new page has only row 0, and each drop on the empty last row adds
        // the row that the next drop needs.
        Drop(*page, 0, ListCard(101, "A"));
        Drop(*page, 1, ListCard(102, "B"));
        Drop(*page, 2, ListCard(103, "C"));
        return page;
    }

    // The row must hold an audio card, since audioDevice is null on an empty row and is
    // dereferenced here.
    static juce::String RowCardDescription(Sea& page, int row)
    {
        return page.rows[std::size_t(row)]->dropTarget.audioDevice->GetDragDescription();
    }

    using Names_ = std::vector<juce::String>;
};

TEST_F(AssignmentDragDrop, EveryFixtureDescriptionParsesBackToItsCard)
{
    struct Card
    {
        int commsUID, type, bitmap, product;
        const char *name, *version, *serial;
    };
    // Expected cards by fixture name. '#' also separates fields, so the name A#B has to come back
    // whole, and the serial %23 has to stay those three characters instead of turning into '#'.
    const std::map<std::string, Card> devices {
        { "row_transmitter", { 14, 13, 1, 68, "Mirvex TX1", "Version 1.2.3", "RX70" } },
        { "list_transmitter", { 14, 13, 1, 68, "Mirvex TX1", "Version 1.2.3", "RX70" } },
        { "absent_device", { 424242, 15, 2, 65535, "", "Version 255.255.255", "" } },
        { "hash_in_name", { 7, 16, 1, 28, "A#B", "Version 1.0.0", "S#1" } },
        { "percent_in_name", { 7, 16, 1, 28, "50% mic", "Version 1.0.0", "%23" } },
        { "other_maker", { 1, 0, 1, 65535, "", "", "" } },
    };
    const std::map<std::string, std::pair<int, const char*>> virtuals {
        { "virtual_system", { 4, "System" } },
        { "virtual_named", { 5, "Game #2" } },
    };

    juce::StringArray lines;
    lines.addLines(Fixture("wizard/descriptions.tsv").loadFileAsString());
    int checked = 0;
    for (const auto& line : lines)
    {
        if (line.isEmpty() || line.startsWith("#"))
            continue;
        // Only the first tab splits the line: the case name stands before it and the description
        // is everything after it.
        const auto name = line.upToFirstOccurrenceOf("\t", false, false).toStdString();
        const auto text = line.fromFirstOccurrenceOf("\t", false, false);
        SCOPED_TRACE(name);
        if (const auto d = devices.find(name); d != devices.end())
        {
            auto card = ChannelCards::CreateAudioDeviceFromDescription(text, rig.Devices(), *firmwareUpdater,
                                                                       *watcher, *session);
            const auto& e = d->second;
            EXPECT_EQ(card->uid, CUID(e.commsUID, e.type, std::uint32_t(e.bitmap)));
            EXPECT_EQ(int(card->typeCode), e.product);
            EXPECT_EQ(card->name, e.name);
            EXPECT_EQ(card->versionLine.getText(), e.version);
            EXPECT_EQ(card->serialNumber, e.serial);
            ++checked;
        }
        else
        {
            const auto v = virtuals.find(name);
            // A fixture name found in neither table stops the test here, before the iterator is
            // dereferenced.
            ASSERT_NE(v, virtuals.end());
            auto card = ChannelCards::CreateVirtualDeviceFromDescription(text);
            EXPECT_EQ(card->uid.commsUID, v->second.first);
            EXPECT_EQ(card->uid.type, 0);
            EXPECT_EQ(card->inputChannelBitmap, 1);
            EXPECT_EQ(card->nameLabel.getText(), v->second.second);
            ++checked;
        }
    }
    // Six devices and two virtual cards. Without this count an empty or unreadable fixture would
    // pass, because the loop would check nothing.
    EXPECT_EQ(checked, 8);

    // Missing and malformed fields read as 0 or empty text.
    const struct
    {
        const char* text;
        int commsUID, type, bitmap, product;
    } odd[] = {
        { "availableAudioUID#", 0, 0, 0, 0 },
        { "availableAudioUID#12#15", 12, 15, 0, 0 },
        { "availableAudioUID#12x#-3#99999999999#70000", 0, -3, 0, 70000 & 0xffff },
        { "channelAudioUID#", 0, 0, 0, 0 },
    };
    // In the third entry 12x is not a whole number and reads as 0, -3 is kept, and 99999999999
    // does not fit 32 bits and reads as 0. The product keeps its low 16 bits: 70000 - 65536 =
    // 4464.
    for (const auto& c : odd)
    {
        SCOPED_TRACE(c.text);
        auto card = ChannelCards::CreateAudioDeviceFromDescription(c.text, rig.Devices(), *firmwareUpdater, *watcher,
                                                                   *session);
        EXPECT_EQ(card->uid, CUID(c.commsUID, c.type, std::uint32_t(c.bitmap)));
        EXPECT_EQ(int(card->typeCode), c.product);
        EXPECT_EQ(card->name, "");
        EXPECT_EQ(card->serialNumber, "");
    }
    // A row description with no index reads as row 0, while a list description gives -1 even
    // though a number follows its prefix, which tells the two kinds apart.
    EXPECT_EQ(ChannelCards::SourcePositionOf("channelAudioUID#"), 0);
    EXPECT_EQ(ChannelCards::SourcePositionOf("channelVirtualUID#3#4#System"), 3);
    EXPECT_EQ(ChannelCards::SourcePositionOf("availableAudioUID#3#"), -1);
}

TEST_F(AssignmentDragDrop, ListCardOnTheEmptyRowTakesTheFirstUnusedColourAndAddsARow)
{
    auto page = WizardRig::Page();
    ASSERT_EQ(page->rows.size(), 1u);
    Drop(*page, 0, ListCard(101, "A"));
    ASSERT_EQ(page->rows.size(), 2u);
    EXPECT_EQ(page->rows[0]->uid.Get(), CUID(101, 16, 1));
    EXPECT_EQ(page->rows[0]->colour.Get(), juce::Colour(0xffff0000u));
    EXPECT_EQ(page->rows[0]->dropTarget.audioDevice->getComponentID(), "channelAudioUID#0#");
    EXPECT_TRUE(page->rows[0]->dropTarget.audioDevice->assigned.Get());
    EXPECT_FALSE(page->rows[1]->HasChannel());

    Drop(*page, 1, "availableVirtualUID#5#Virtual");
    ASSERT_EQ(page->rows.size(), 3u);
    EXPECT_EQ(page->rows[1]->uid.Get(), CUID(5, 0, 1));
    EXPECT_EQ(page->rows[1]->colour.Get(), juce::Colour(0xffff7a00u));
    // The number in the ID is the row index, 1, and not the virtual device's UID, 5.
    EXPECT_EQ(page->rows[1]->dropTarget.virtualDevice->getComponentID(), "channelVirtualUID#1#");
    EXPECT_EQ(page->rows[1]->dropTarget.virtualDevice->colour, juce::Colour(0xffff7a00u));

    // A device of product 85 takes no palette colour.
    Drop(*page, 2, ListCard(185, "Plain", 85));
    // Only the colour is left out: the card is still assigned, and the page still grows by an
    // empty row.
    EXPECT_EQ(page->rows[2]->uid.Get(), CUID(185, 16, 1));
    EXPECT_EQ(page->rows[2]->colour.Get(), juce::Colour(0x00000000u));
    EXPECT_EQ(page->rows.size(), 4u);
}

TEST_F(AssignmentDragDrop, InsertsAndMovesKeepTheRowsInOrder)
{
    // The dragged card ends at the target's index once its old row is gone: A from row 0 onto row
    // 2 gives B, C, A. Dropped on the trailing row it gives the same order, because the empty row
    // stays last.
    const struct
    {
        const char* what;
        std::function<void(AssignmentDragDrop&, Sea&)> act;
        Names_ expected;
    } cases[] = {
        { "list card onto row 1", [](auto&, Sea& p) { Drop(p, 1, ListCard(104, "new")); },
          { "A", "new", "B", "C", "-" } },
        { "row 0 onto row 2", [](auto&, Sea& p) { Drop(p, 2, RowCardDescription(p, 0)); },
          { "B", "C", "A", "-" } },
        { "row 0 onto the trailing row", [](auto&, Sea& p) { Drop(p, 3, RowCardDescription(p, 0)); },
          { "B", "C", "A", "-" } },
        { "row 2 onto row 0", [](auto&, Sea& p) { Drop(p, 0, RowCardDescription(p, 2)); },
          { "C", "A", "B", "-" } },
        { "own card on its own row",
          [](auto&, Sea& p) {
              // Passes the card itself as the drag's source component; the next case leaves the
              // source null, so only the row index in the description can show that the card is
              // already there.
              Drop(p, 1, RowCardDescription(p, 1), p.rows[1]->dropTarget.audioDevice.get());
          },
          { "A", "B", "C", "-" } },
        { "row 1 onto itself by description", [](auto&, Sea& p) { Drop(p, 1, RowCardDescription(p, 1)); },
          { "A", "B", "C", "-" } },
        { "a source naming no row", [](auto&, Sea& p) { Drop(p, 0, "channelAudioUID#7#1#16#1#28#X##"); },
          { "A", "B", "C", "-" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh page, so no case depends on the order left by the one before.
        auto page = Filled();
        ASSERT_EQ(Names(*page), (Names_ { "A", "B", "C", "-" }));
        // Taken before the action, because A may stand on another row afterwards and is then found
        // by name.
        const auto colourOfA = page->rows[0]->colour.Get();
        c.act(*this, *page);
        EXPECT_EQ(Names(*page), c.expected);
        for (std::size_t i = 0; i < page->rows.size(); ++i)
        {
            // Positions and card IDs both hold the row index, so an insert or a move has to
            // renumber the rows it shifts as well as the one it places.
            EXPECT_EQ(page->rows[i]->position.Get(), int(i));
            if (page->rows[i]->dropTarget.audioDevice != nullptr)
            {
                EXPECT_EQ(page->rows[i]->dropTarget.audioDevice->getComponentID(),
                          "channelAudioUID#" + juce::String(i) + "#");
                if (page->rows[i]->dropTarget.audioDevice->name == "A")
                {
                    EXPECT_EQ(page->rows[i]->colour.Get(), colourOfA) << "a moved row keeps its colour";
                }
            }
        }
    }
}

TEST_F(AssignmentDragDrop, OnlyTheFourPrefixesAreAccepted)
{
    auto page = Filled();
    auto& target = page->rows[3]->dropTarget;
    const struct
    {
        // A var rather than a String, so that a description that is not text, such as 42, can be
        // tried too.
        juce::var description;
        bool interested;
    } cases[] = {
        { "availableAudioUID#1#16#1#28#X##", true }, { "availableVirtualUID#4#System", true },
        { "channelAudioUID#0#1#16#1#28#X##", true }, { "channelVirtualUID#0#4#System", true },
        { "availableAudio#1", false },               { "xavailableAudioUID#1", false },
        { "", false },                               { juce::var(42), false },
        { "AVAILABLEAUDIOUID#1", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description.toString());
        // The prefix must match in full, in case and at the very start. Accepted descriptions are
        // only asked about and not dropped, so the page stays as filled and the target reference
        // stays valid for the whole loop.
        EXPECT_EQ(target.isInterestedInDragSource(Details(c.description, nullptr, {})), c.interested);
        if (!c.interested)
        {
            // JUCE asks isInterestedInDragSource before it delivers a drop; calling itemDropped
            // anyway checks that it refuses bad descriptions by itself and leaves the rows alone.
            target.itemDropped(Details(c.description, nullptr, {}));
            EXPECT_EQ(Names(*page), (Names_ { "A", "B", "C", "-" }));
        }
    }
}

} // namespace
} // namespace plexo::test
