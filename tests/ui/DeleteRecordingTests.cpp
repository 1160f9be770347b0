// Deleting a recording: the question, its answers, the move of the recording's own folder to the Trash
// (and nothing else), the cleared selection, the rescan and the alert after a failed move.

#include "MainComponentRig.h"
#include "platform/trash/FakeTrash.h"
#include "ui/recordings/Recordings.h"

namespace {

// Drives a delete from the key press to its result: a test selects an item, calls
// deleteKeyPressed, answers the alert on top, then checks the folders, the Trash and the library's
// selection and list. Each test starts with two recordings in the rig's home, one named and one
// without a name. The result of an answer arrives through the message loop, so the helpers run
// that loop until the alert is gone before a test looks at anything. The tests for refused folders
// and for a failed move put a fake Trash in place; the others use the Trash folder in the rig's
// home.
class DeleteRecording : public plexo::test::MainComponentRig
{
protected:
    // Writes the recordings to disk early, so that the library can find them by itself; SetUp then
    // waits for exactly these two.
    void BeforeEngine() override
    {
        MakeRecording("2026-01-01 10.00.00", "Morning show", 2000);
        MakeRecording("2026-01-02 10.00.00", "", 1000);
    }

    void SetUp() override
    {
        MainComponentRig::SetUp();
        // Without this wait a test could call Select before the library has listed the recordings,
        // and find no item.
        ASSERT_TRUE(plexo::test::RunMessageLoopUntil([this] { return Library().items.size() == 2; }));
    }

    juce::File Recordings() const { return rig.home.AppFolder(); }
    // Nothing creates this folder in advance, so a test can take its absence as proof that no
    // recording was moved.
    juce::File HomeTrash() const { return rig.home.Get().getChildFile(".local/share/Trash"); }
    PodcastsContent& Library() const { return *rig.engine->podcastsContent; }

    // The creation number also serves as the uid, so it has to fit in 32 bits. With an empty name
    // it is the number that shows in the title: 1000 gives "Recording 1000".
    void MakeRecording(const juce::String& folderName, const juce::String& name, int64_t creation)
    {
        const auto folder = Recordings().getChildFile(folderName);
        ASSERT_TRUE(folder.createDirectory());
        PodcastsContent::Item item;
        item.uid = static_cast<int32_t>(creation);
        item.name = name;
        item.path = folder.getChildFile("Stereo Mix.wav").getFullPathName();
        item.creation = creation;
        ASSERT_TRUE(item.Save(folder.getChildFile("Meta.xml").getFullPathName()));
    }

    /** Selects the item with this folder name. */
    int Select(const juce::String& folderName)
    {
        // Looks the item up by its folder, since the tests assume no order in the library's list.
        // The index it returns holds only until the next rescan; on a miss the test fails and the
        // old selection stays.
        auto& items = Library().items;
        for (size_t i = 0; i < items.size(); ++i)
            if (juce::File(items[i].folder).getFileName() == folderName)
            {
                Library().selected.Set(static_cast<int>(i));
                return static_cast<int>(i);
            }
        ADD_FAILURE() << "no item " << folderName;
        return -1;
    }

    /** Asks, and answers the question with the key; returns the dialog's title. */
    juce::String AskAndAnswer(const juce::KeyPress& key)
    {
        rig.engine->deleteKeyPressed();
        auto* alert = TopAlert();
        if (alert == nullptr)
        {
            ADD_FAILURE() << "no question";
            return {};
        }
        // The title is copied now because the alert no longer exists once Answer returns.
        const auto title = alert->getName();
        Answer(alert, key);
        return title;
    }

    /** Answers with the key and waits until the answer has been acted on. */
    static void Answer(juce::AlertWindow* alert, const juce::KeyPress& key)
    {
        // A SafePointer turns null when its component is deleted, which is the sign that the alert
        // has closed.
        juce::Component::SafePointer<juce::AlertWindow> gone(alert);
        // AlertWindow declares keyPressed protected, so the call goes through the public one of
        // Component; being virtual, it still runs the alert's own handling.
        static_cast<juce::Component*>(alert)->keyPressed(key); // as the focused alert gets it
        EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return gone == nullptr; }));
    }
};

TEST_F(DeleteRecording, TheQuestionAndItsAnswers)
{
    Select("2026-01-01 10.00.00");
    rig.engine->deleteKeyPressed();
    auto* alert = TopAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Delete Morning show");
    EXPECT_TRUE(alert->getDescription().endsWith("Are you sure you want to delete this recording?"));
    juce::StringArray buttons;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child))
            buttons.add(b->getButtonText());
    EXPECT_EQ(buttons, juce::StringArray({ "Cancel", "Delete" }));
    plexo::test::SaveScreenshot(*alert, "deleterecording-question");
    {
        juce::Component::SafePointer<juce::AlertWindow> gone(alert);
        // The button is found by its text, so this string has to match the "Cancel" label checked
        // above.
        alert->triggerButtonClick("Cancel");
        EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return gone == nullptr; }));
    }

    // Neither Cancel nor Escape moves anything.
    AskAndAnswer(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(Recordings().getChildFile("2026-01-01 10.00.00").isDirectory());
    EXPECT_FALSE(HomeTrash().exists());
    // The selection outlives both refusals, which is why the next question can be asked without a
    // new Select.
    EXPECT_NE(Library().selected.Get(), -1);

    // Return deletes.
    AskAndAnswer(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_FALSE(Recordings().getChildFile("2026-01-01 10.00.00").exists());
    EXPECT_TRUE(HomeTrash().getChildFile("files/2026-01-01 10.00.00/Meta.xml").existsAsFile());
    const auto info = HomeTrash().getChildFile("info/2026-01-01 10.00.00.trashinfo").loadFileAsString();
    // Only spaces are encoded here, so "2026-01-01 10.00.00" becomes "2026-01-01%2010.00.00". The
    // comparison relies on the home's path holding no other character that the Trash would encode.
    const auto encoded = Recordings().getChildFile("2026-01-01 10.00.00").getFullPathName().replace(" ", "%20");
    // Compared only up to "DeletionDate=", as the date itself changes with each run.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + encoded + "\nDeletionDate=")) << info;
    EXPECT_EQ(Library().selected.Get(), -1);
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([this] { return Library().items.size() == 1; }))
        << "the library rescans";
    // The empty name shows that the recording left in the list is the unnamed one.
    EXPECT_EQ(Library().items.front().name, "");
}

// The keys as the user's keyboard gives them to the open question (to the focused button first): Escape
// keeps the recording, Return deletes it.
TEST_F(DeleteRecording, ReturnConfirmsDelete)
{
    Select("2026-01-01 10.00.00");
    struct Case
    {
        int key;
        bool deletes;
    };
    // Escape has to come first: it leaves the folder and the selection in place for the second
    // round, while Return takes the folder away.
    for (const auto& c : { Case { juce::KeyPress::escapeKey, false }, Case { juce::KeyPress::returnKey, true } })
    {
        SCOPED_TRACE(c.key);
        rig.engine->deleteKeyPressed();
        auto* alert = TopAlert();
        ASSERT_NE(alert, nullptr);
        juce::Component::SafePointer<juce::AlertWindow> gone(alert);
        ASSERT_TRUE(plexo::test::PressKeyInAlert(*alert, juce::KeyPress(c.key)));
        ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return gone == nullptr; }));
        EXPECT_EQ(Recordings().getChildFile("2026-01-01 10.00.00").isDirectory(), !c.deletes);
        EXPECT_EQ(HomeTrash().getChildFile("files/2026-01-01 10.00.00").isDirectory(), c.deletes);
    }
}

TEST_F(DeleteRecording, AnUnnamedRecordingAndNoSelection)
{
    // -1 is the value for no selection, the same one that a delete leaves behind.
    Library().selected.Set(-1);
    rig.engine->deleteKeyPressed();
    EXPECT_EQ(TopAlert(), nullptr) << "no selection, no question";

    Select("2026-01-02 10.00.00");
    EXPECT_EQ(AskAndAnswer(juce::KeyPress(juce::KeyPress::escapeKey)), "Delete Recording 1000");
}

// The question names the recording as the recordings list shows it, a recording that keeps its default name
// included.
TEST_F(DeleteRecording, DeleteBoxNamesTheRecording)
{
    main->setBounds(0, 0, 990, 519);
    rig.engine->uiMode.Set(1); // the recordings list
    ::Recordings* list = nullptr; // the list view (Recordings() is the fixture's folder)
    // A std::function rather than a plain lambda, because the search calls itself for each child.
    std::function<void(juce::Component&)> find = [&](juce::Component& c) {
        if (auto* r = dynamic_cast<::Recordings*>(&c))
            list = r;
        for (auto* child : c.getChildren())
            find(*child);
    };
    find(*main);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetNumItems(), 2);

    struct Case
    {
        const char* folder;
        const char* title;
        const char* screenshot;
    };
    const Case cases[] = {
        { "2026-01-01 10.00.00", "Delete Morning show", "delete-box-named-recording" },
        { "2026-01-02 10.00.00", "Delete Recording 1000", "delete-box-unnamed-recording" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        const int index = Select(c.folder);
        rig.engine->deleteKeyPressed();
        auto* alert = TopAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->getName(), c.title);
        // Checked against the label in the list too, so the two texts cannot drift apart. This
        // relies on the list showing the items in the library's order, as one index serves both.
        EXPECT_EQ(alert->getName(), "Delete " + list->GetItem(index)->nameLabel.getText());
        plexo::test::SaveScreenshot(*alert, c.screenshot);
        // Escape keeps both recordings, so the next case finds the same two items.
        Answer(alert, juce::KeyPress(juce::KeyPress::escapeKey));
    }
}

TEST_F(DeleteRecording, ASelectionGoneByTheAnswerDeletesNothing)
{
    Select("2026-01-01 10.00.00");
    rig.engine->deleteKeyPressed();
    ASSERT_NE(TopAlert(), nullptr);
    // Changed while the question is open: 7 lies past the two items (0 and 1), so the answer has
    // to check the selection again instead of trusting the one it was asked about.
    Library().selected.Set(7);
    Answer(TopAlert(), juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(Recordings().getChildFile("2026-01-01 10.00.00").isDirectory());
    // An index outside the list is left as it is, unlike a refused folder, which clears the
    // selection to -1.
    EXPECT_EQ(Library().selected.Get(), 7);
}

TEST_F(DeleteRecording, OnlyTheRecordingsOwnFolderEverMoves)
{
    plexo::test::TempFolder outside;
    ASSERT_TRUE(outside["elsewhere"].createDirectory());
    const auto link = Recordings().getChildFile("link out");
    // The link sits directly in the recordings folder, so its path alone looks like a recording's;
    // only following it shows that it leads outside.
    ASSERT_TRUE(outside["elsewhere"].createSymbolicLink(link, true));
    const auto nested = Recordings().getChildFile("2026-01-01 10.00.00/inner");
    ASSERT_TRUE(nested.createDirectory());

    // Paths put into an item in place of its real folder. The relative one names a recording that
    // exists, and the nested one lies inside it, so neither is refused merely for being absent.
    struct Case
    {
        const char* what;
        juce::String folder;
    };
    const Case cases[] = {
        { "the recordings folder", Recordings().getFullPathName() },
        { "a folder outside it", outside["elsewhere"].getFullPathName() },
        { "a link leading out", link.getFullPathName() },
        { "a folder deeper inside", nested.getFullPathName() },
        { "a relative path", "2026-01-01 10.00.00" },
        { "no path", "" },
        { "a folder that is gone", Recordings().getChildFile("gone").getFullPathName() },
    };
    plexo::trash::FakeTrash trash;
    plexo::trash::ScopedTrash scoped(trash);
    // Each answer rescans the library; the next case waits until the rescan has listed the recordings again.
    const auto listed = [this] { return !Library().contents.isStillLoading() && !Library().items.empty(); };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(plexo::test::RunMessageLoopUntil(listed)) << c.what;
        // Changes only the item in memory. The rescan after the answer lists the items anew, so
        // each case sets its folder and selection again.
        Library().items[0].folder = c.folder;
        Library().selected.Set(0);
        // Calls the answer's handler directly, without opening a question, so the outcome it
        // returns can be checked.
        EXPECT_EQ(main->OnDeleteAnswered(1), MainComponent::DeleteOutcome::skipped) << c.what;
        EXPECT_EQ(Library().selected.Get(), -1) << c.what;
    }
    // Looked at once after the loop: a request from any of the cases would still be recorded here.
    EXPECT_TRUE(trash.requests.empty());
    EXPECT_TRUE(outside["elsewhere"].isDirectory());
    EXPECT_TRUE(Recordings().isDirectory());
}

TEST_F(DeleteRecording, AFailedMoveIsReported)
{
    plexo::trash::FakeTrash trash;
    // Makes the fake report a failure, while still recording what it was asked to move.
    trash.succeed = false;
    plexo::trash::ScopedTrash scoped(trash);
    Select("2026-01-01 10.00.00");
    AskAndAnswer(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_EQ(trash.requests.size(), 1u);
    EXPECT_EQ(trash.requests[0], Recordings().getChildFile("2026-01-01 10.00.00"));
    // AskAndAnswer returns only when the question is gone, so an alert found here is the new one
    // about the failure.
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([] { return TopAlert() != nullptr; }));
    EXPECT_TRUE(TopAlert()->getDescription().endsWith("The recording could not be moved to the Trash."));
    plexo::test::SaveScreenshot(*TopAlert(), "deleterecording-failed");
    // The selection is cleared although the recording stays, so a second try needs a new
    // selection.
    EXPECT_EQ(Library().selected.Get(), -1);
    EXPECT_TRUE(Recordings().getChildFile("2026-01-01 10.00.00").isDirectory());
}

} // namespace
