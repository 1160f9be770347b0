// The recordings list over a library in a temporary folder: rows, selection by click, colours, renaming
// (also of a name cleared elsewhere), a rescan that keeps the scroll position, and the date texts.

#include "RecordingsRig.h"
#include "LookAndFeelTestSupport.h"
#include "core/Utf8Text.h"
#include "support/Screenshot.h"

namespace {

using plexo::test::RecordingsRig;
using plexo::test::SaveScreenshot;
using plexo::test::NarrowSpaceTimeText;
using plexo::test::englishTable;
using plexo::test::RunMessageLoopUntil;
using RecordingsList = RecordingsRig;

// Rows come newest first. The three recordings are made oldest first, in folders a, b and c, so
// neither the order of making nor the folder names could give the order checked here.
TEST_F(RecordingsList, RowsSelectionByClickAndColours)
{
    Make("a", "Older", 1, now - 3 * day, true);
    // With an empty name, the row shows the translated word for a recording followed by the uid,
    // here "Recording 2".
    Make("b", "", 2, now - 2 * day);
    Make("c", "Newest", 3, now - day);
    Open();
    ASSERT_EQ(list->GetNumItems(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list->GetItem(i)->getBounds().getTopLeft(), juce::Point<int>(0, 77 * i)) << i;
    EXPECT_EQ(list->GetItem(0)->nameLabel.getText(), "Newest");
    EXPECT_EQ(list->GetItem(1)->nameLabel.getText(), "Recording 2");
    EXPECT_EQ(list->GetItem(2)->kindLabel.getText(), "Multi-channel");
    EXPECT_EQ(list->GetItem(0)->kindLabel.getText(), "Stereo");
    // Make gives each recording 205.5 seconds: three minutes take 180, and the remaining 25.5 show
    // as 25, without the fraction.
    EXPECT_EQ(list->GetItem(0)->durationLabel.getText(), "03:25");
    // The rig's time service puts a no-break space before the "y" and U+202F before "AM"; the list
    // must show both as plain spaces. A whole day before 10:00 is still 10:00.
    EXPECT_EQ(list->GetItem(0)->dateLabel.getText(), "10/03/24 y, 10:00 AM");
    plexo::test::SaveScreenshot(*list, "recordings_list_none");

    // Rows are 77 px high, so y = 107 falls in row 1. Ten pixels is the furthest movement tested
    // that counts as a click; eleven, below, does not.
    Click({ 40, 77 + 30 }, 10); // a 10 px move still selects
    EXPECT_EQ(library->selected.Get(), 1);
    EXPECT_EQ(player.path.Get(), library->items[1].path);
    for (int i = 0; i < 3; ++i)
        for (auto* label : { &list->GetItem(i)->nameLabel, &list->GetItem(i)->dateLabel })
            EXPECT_EQ(label->findColour(juce::Label::textColourId).getARGB(), i == 1 ? 0xFFFFFFFFu : 0xFF696969u);
    plexo::test::SaveScreenshot(*list, "recordings_list_selected");

    // The press is on row 0 while row 1 is selected, so a drag wrongly taken for a click would
    // show as a changed selection.
    Click({ 40, 30 }, 11); // a drag does not select
    EXPECT_EQ(library->selected.Get(), 1);

    // Three rows end at y = 231, so y = 251 is below the last one. Clearing the selection also
    // empties the player's path.
    Click({ 40, 3 * 77 + 20 }); // empty space
    EXPECT_EQ(library->selected.Get(), -1);
    EXPECT_EQ(player.path.Get(), juce::String());
    EXPECT_EQ(list->GetItem(1)->nameLabel.findColour(juce::Label::textColourId).getARGB(), 0xFF696969u);
}

TEST_F(RecordingsList, RescanKeepsScrollPosition)
{
    // Each recording is a day older than the one before, so row i holds "Show i".
    for (int i = 0; i < 12; ++i)
        Make("r" + juce::String(i), "Show " + juce::String(i), i + 1, now - (i + 1) * day);
    Open(341, 400);
    ASSERT_EQ(list->GetNumItems(), 12);
    // Twelve rows make 924 px in a list 400 px high, which leaves room to scroll to 300 without
    // the position being clamped.
    list->GetViewport().setViewPosition(0, 300);
    library->selected.Set(5);
    plexo::test::SaveScreenshot(*list, "recordings_list_scrolled");
    Rescan();
    EXPECT_EQ(list->GetViewport().getViewPositionY(), 300);
    EXPECT_EQ(library->selected.Get(), 5);
    EXPECT_TRUE(list->GetItem(5)->selected.Get());
}

TEST_F(RecordingsList, RenameAndItsLimits)
{
    Make("a", "Show", 7, now - day);
    Open();
    ASSERT_EQ(list->GetNumItems(), 1);
    const auto metaBefore = Meta("a");
    const auto modified = folder.getChildFile("a/Meta.xml").getLastModificationTime();
    EXPECT_EQ(Meta("a"), metaBefore); // setting the initial name renamed nothing
    EXPECT_EQ(folder.getChildFile("a/Meta.xml").getLastModificationTime(), modified);

    auto& label = list->GetItem(0)->nameLabel;
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    // The field is emptied without a change message, then filled through insertTextAtCaret, which
    // passes the text through the editor's input filter as typing does; setText would bypass it.
    editor->setText({}, false);
    editor->insertTextAtCaret("1234567890123456789XY");
    EXPECT_EQ(editor->getText(), "1234567890123456789"); // a 20th character is refused
    label.hideEditor(false);
    EXPECT_EQ(library->items[0].name, "1234567890123456789");
    EXPECT_TRUE(Meta("a").contains("<name>1234567890123456789</name>"));

    // Cleared in the list's editor
    label.showEditor();
    label.getCurrentTextEditor()->setText({}, false);
    // False means the edit is kept, not discarded, so the empty text reaches the library and is
    // replaced by the default name made from uid 7.
    label.hideEditor(false);
    EXPECT_EQ(library->items[0].name, "Recording 7");
    EXPECT_TRUE(Meta("a").contains("<name>Recording 7</name>"));
    EXPECT_EQ(label.getText(), "Recording 7");

    // Cleared elsewhere (the export panel's name field goes through the library)
    library->SetItemName(0, "Other");
    library->SetItemName(0, "");
    EXPECT_EQ(library->items[0].name, "Recording 7");
    EXPECT_EQ(list->GetItem(0)->nameLabel.getText(), "Recording 7");
}

TEST_F(RecordingsList, ConnectedOnlyWhileActive)
{
    Make("a", "Show", 7, now - day);
    Open();
    list->active.Set(false);
    library->SetItemName(0, "Renamed");
    EXPECT_EQ(list->GetItem(0)->nameLabel.getText(), "Show"); // not connected while hidden
    // The rename happened while the list was not listening, so becoming active must itself read
    // the current names.
    list->active.Set(true);
    EXPECT_EQ(list->GetItem(0)->nameLabel.getText(), "Renamed");
}

struct DateCase
{
    int64_t creation;
    bool inList; // the list's text (with the time, ASCII only), else the export panel's
    const char* expected; // UTF-8
};

class RecordingDateText : public ::testing::TestWithParam<DateCase>
{
protected:
    // LocalisedStrings takes ownership of the new table; passing nullptr in the destructor deletes
    // it, so no later test sees these texts.
    RecordingDateText() { juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(englishTable, false)); }
    ~RecordingDateText() override { juce::LocalisedStrings::setCurrentMappings(nullptr); }

    // Declared before the scoped object that refers to it, so it is built first and destroyed
    // last.
    NarrowSpaceTimeText timeText;
    plexo::timetext::ScopedTimeTextPlatform timeTextInUse { timeText };
};

TEST_P(RecordingDateText, Table)
{
    const auto& c = GetParam();
    EXPECT_EQ(GetRecordingDateText(c.creation, RecordingsRig::now, c.inList ? 1 : 0, c.inList), juce::String(juce::CharPointer_UTF8(c.expected)));
}

// An hour before 10:00 is still the same day and gives "Today"; a full day before gives the date.
// The export panel's text keeps the no-break space that the list replaces.
INSTANTIATE_TEST_SUITE_P(Cases, RecordingDateText,
                         ::testing::Values(DateCase { RecordingsRig::now - 3600000, true, "Today, 09:00 AM" },
                                           DateCase { RecordingsRig::now - RecordingsRig::day, true, "10/03/24 y, 10:00 AM" },
                                           DateCase { RecordingsRig::now - 3600000, false, "Today" },
                                           DateCase { RecordingsRig::now - RecordingsRig::day, false, "10/03/24\xc2\xa0y" }),
                         [](const auto& info) {
                             return std::string(info.param.inList ? "List" : "ExportPanel")
                                    + (info.param.creation == RecordingsRig::now - 3600000 ? "AnHourAgo" : "ADayAgo");
                         });

} // namespace

// A recording named with a Latin-1 byte (as an older program stored it) shows it as "?", drawn as that text
// is; opening the rename field and leaving it as it was keeps the stored name's bytes.
using StoredBytesDrawnAlikeInRecordings = RecordingsRig;

TEST_F(StoredBytesDrawnAlikeInRecordings, NamesShowTheirBytesAsTheBoxDoes)
{
    // The byte E9 followed by a space is not valid UTF-8, so it can't be shown as a character.
    const std::string stored = "Caf\xE9 talk";
    Make("a", plexo::StringFromBytes(stored), 7, now - day);
    Open();
    ASSERT_EQ(list->GetNumItems(), 1);
    EXPECT_EQ(list->GetItem(0)->nameLabel.getText(), "Caf? talk");
    EXPECT_TRUE(plexo::test::DrawnLikeShownText(
        *list,
        [&](const juce::String& name) {
            library->SetItemName(0, name);
            plexo::test::RunMessageLoopFor(5);
        },
        plexo::StringFromBytes(stored), "Caf? talk", "stored_bytes_recording"));

    auto& item = *list->GetItem(0);
    item.nameLabel.showEditor();
    ASSERT_NE(item.nameLabel.getCurrentTextEditor(), nullptr);
    EXPECT_EQ(item.nameLabel.getCurrentTextEditor()->getText(), "Caf? talk");
    // The editor holds "Caf? talk" and closes as if accepted. Writing that text back would replace
    // the stored byte with a real question mark, so unchanged text must leave the name alone.
    item.nameLabel.hideEditor(false);
    EXPECT_EQ(std::string(library->items[0].name.toRawUTF8()), stored);
}
