// The freedesktop Trash: files/ and info/ with a matching .trashinfo, free names on a clash, the
// per-volume Trash on another file system, and refusals that leave the item where it was.

#include "platform/trash/LinuxTrash.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using plexo::trash::LinuxTrash;

/** A fresh folder, deleted with its contents at the end. */
class TrashTempFolder
{
public:
    TrashTempFolder() { folder.createDirectory(); }
    ~TrashTempFolder() { folder.deleteRecursively(); }
    // Only names a child; nothing is created until the caller does so.
    juce::File operator[](const juce::String& name) const { return folder.getChildFile(name); }
    const juce::File& Get() const { return folder; }

private:
    juce::File folder { juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-trash-" + juce::Uuid().toString()) };
};

/** Sets an environment variable for the lifetime of the object. */
class ScopedTrashEnv
{
public:
    ScopedTrashEnv(const char* n, const juce::String& value) : name(n)
    {
        if (const char* v = std::getenv(n))
        {
            previous = v;
            had = true;
        }
        ::setenv(n, value.toRawUTF8(), 1);
    }
    ~ScopedTrashEnv()
    {
        if (had)
            ::setenv(name, previous.toRawUTF8(), 1);
        else
            ::unsetenv(name);
    }

private:
    // The caller's pointer, not a copy, and the destructor still needs it, so pass a literal or a
    // string that outlives the object.
    const char* name;
    juce::String previous;
    bool had = false;
};

// Points XDG_DATA_HOME into a temporary folder, so the home Trash under test is not the user's
// own. Member order matters: dataHome reads folder while it is built, and on teardown the variable
// is restored before the folder is deleted.
class Trash : public ::testing::Test
{
protected:
    juce::File Data() const { return folder["data"]; }
    juce::File HomeTrash() const { return Data().getChildFile("Trash"); }

    // Makes a folder with one file inside, so a move has contents to carry along. The same name
    // can be made again once the earlier item has gone to the Trash, which is how the clash test
    // gets its duplicates.
    juce::File MakeItem(const juce::String& name)
    {
        auto item = folder["items"].getChildFile(name);
        EXPECT_TRUE(item.createDirectory());
        EXPECT_TRUE(item.getChildFile("take.wav").replaceWithText("x"));
        return item;
    }

    static juce::StringArray InfoLines(const juce::File& info)
    {
        return juce::StringArray::fromLines(info.loadFileAsString());
    }

    TrashTempFolder folder;
    ScopedTrashEnv dataHome { "XDG_DATA_HOME", folder["data"].getFullPathName() };
    LinuxTrash trash;
};

TEST_F(Trash, MovesAFolderWithItsInfo)
{
    const auto item = MakeItem("2026-01-01 10.00.00");
    const auto before = juce::Time::getCurrentTime();
    ASSERT_TRUE(trash.MoveToTrash(item));
    EXPECT_FALSE(item.exists());
    EXPECT_TRUE(HomeTrash().getChildFile("files/2026-01-01 10.00.00/take.wav").existsAsFile());
    const auto lines = InfoLines(HomeTrash().getChildFile("info/2026-01-01 10.00.00.trashinfo"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "[Trash Info]");
    // Only the space is encoded by hand, which holds as long as the temporary folder's own path
    // has nothing else to encode.
    EXPECT_EQ(lines[1], "Path=" + item.getFullPathName().replace(" ", "%20"));
    ASSERT_TRUE(lines[2].startsWith("DeletionDate="));
    const auto date = lines[2].fromFirstOccurrenceOf("=", false, false);
    // DeletionDate holds whole seconds, so a move at 12:00:00.900 reads back as 12:00:00, 900 ms
    // before the start; two seconds of slack cover that.
    EXPECT_TRUE(juce::Time::fromISO8601(date).toMilliseconds() >= before.toMilliseconds() - 2000) << date;
    EXPECT_EQ(date.length(), 19) << "YYYY-MM-DDThh:mm:ss";

    struct stat st {};
    ASSERT_EQ(::stat(HomeTrash().getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits; what is left must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Trash, AClashGetsAFreeName)
{
    // Three items of one name become take, take.2 and take.3, so the next candidate is take.4.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(trash.MoveToTrash(MakeItem("take")));
    // A name taken only in files/ (not in info/) is skipped too.
    ASSERT_TRUE(HomeTrash().getChildFile("files/take.4").createDirectory());
    ASSERT_TRUE(trash.MoveToTrash(MakeItem("take")));
    for (const char* name : { "take", "take.2", "take.3", "take.5" })
    {
        EXPECT_TRUE(HomeTrash().getChildFile("files").getChildFile(name).isDirectory()) << name;
        EXPECT_TRUE(HomeTrash().getChildFile("info").getChildFile(juce::String(name) + ".trashinfo").existsAsFile())
            << name;
    }
    // The skipped name must leave no info file behind, as it would describe a folder that was
    // never trashed.
    EXPECT_FALSE(HomeTrash().getChildFile("info/take.4.trashinfo").exists());
}

TEST_F(Trash, PathsArePercentEncoded)
{
    // Slashes stay as separators, and the percent sign is itself encoded, or a decoder could not
    // tell a literal one from an escape.
    const std::pair<const char*, const char*> cases[] = {
        { "/a/b c", "/a/b%20c" },
        { "/x/100%", "/x/100%25" },
        { "/n/\n=[]", "/n/%0A%3D%5B%5D" },
        { "/keep/-_.~Az09", "/keep/-_.~Az09" },
    };
    for (const auto& [path, encoded] : cases)
        EXPECT_EQ(LinuxTrash::EncodePath(path), encoded) << path;
    // Encoding works on UTF-8 bytes, not characters: the one letter here is two bytes and gives
    // two escapes.
    EXPECT_EQ(LinuxTrash::EncodePath(juce::String::fromUTF8("/\xc3\xa9")), "/%C3%A9");
}

TEST_F(Trash, WhereTheTrashIs)
{
    EXPECT_EQ(LinuxTrash::HomeTrash(), HomeTrash());
    {
        // A relative XDG_DATA_HOME is ignored and the default under HOME is used. Both variables
        // go back at the end of this block, so the rest of the test sees the fixture's Trash
        // again.
        ScopedTrashEnv relative("XDG_DATA_HOME", "relative/data");
        ScopedTrashEnv home("HOME", folder["home"].getFullPathName());
        EXPECT_EQ(LinuxTrash::HomeTrash(), folder["home"].getChildFile(".local/share/Trash"));
    }

    // An item on another file system goes to that file system's own Trash, never across.
    const juce::File shm("/dev/shm");
    struct stat a {}, b {};
    // The device numbers are compared only after both stat calls have filled them in. If they are
    // equal, a move would stay on one file system and prove nothing about the per-volume Trash.
    if (::stat(shm.getFullPathName().toRawUTF8(), &a) != 0
        || ::stat(folder.Get().getFullPathName().toRawUTF8(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    const auto item = shm.getChildFile("plexo-trash-" + juce::Uuid().toString());
    ASSERT_TRUE(item.createDirectory());
    const auto volumeTrash = shm.getChildFile(".Trash-" + juce::String(static_cast<int>(::getuid())));
    // The user may already have a Trash on this volume; then only the entries made here are
    // removed, and the whole folder goes only if this test brought it into being.
    const bool existed = volumeTrash.exists();
    EXPECT_EQ(LinuxTrash::TrashFolderFor(item), volumeTrash);
    EXPECT_TRUE(trash.MoveToTrash(item));
    EXPECT_FALSE(item.exists());
    const auto moved = volumeTrash.getChildFile("files").getChildFile(item.getFileName());
    EXPECT_TRUE(moved.isDirectory());
    EXPECT_FALSE(HomeTrash().getChildFile("files").getChildFile(item.getFileName()).exists());
    moved.deleteRecursively();
    volumeTrash.getChildFile("info").getChildFile(item.getFileName() + ".trashinfo").deleteFile();
    if (!existed)
        volumeTrash.deleteRecursively();
}

TEST_F(Trash, RefusalsLeaveEverythingInPlace)
{
    EXPECT_FALSE(trash.MoveToTrash(folder["missing"]));
    EXPECT_FALSE(trash.MoveToTrash(juce::File()));
    // Both refusals come before any Trash folder is made, so a bad path leaves no trace on disk.
    EXPECT_FALSE(HomeTrash().exists());

    // A Trash whose files/ cannot be made (a file in its place) refuses and keeps the item.
    ASSERT_TRUE(HomeTrash().createDirectory());
    ASSERT_TRUE(HomeTrash().getChildFile("files").replaceWithText("not a folder"));
    const auto item = MakeItem("kept");
    EXPECT_FALSE(trash.MoveToTrash(item));
    EXPECT_TRUE(item.getChildFile("take.wav").existsAsFile());
    // A failed move must not leave an info file for an item that never arrived.
    EXPECT_FALSE(HomeTrash().getChildFile("info/kept.trashinfo").exists());
}

TEST_F(Trash, DirectChildrenWithLinksResolved)
{
    const auto parent = folder["items"];
    const auto child = MakeItem("child");
    const auto link = folder["link"];
    // JUCE makes the link at the argument, pointing to the object it is called on: link leads to
    // items.
    ASSERT_TRUE(parent.createSymbolicLink(link, true));
    EXPECT_TRUE(plexo::trash::IsDirectChildOf(child, parent));
    // Resolved, link/child is items/child, so a link on either side gives the same answer as the
    // real path. The refusals below cover the folder itself, a grandchild, a missing child and a
    // missing parent.
    EXPECT_TRUE(plexo::trash::IsDirectChildOf(link.getChildFile("child"), parent));
    EXPECT_TRUE(plexo::trash::IsDirectChildOf(child, link));
    EXPECT_FALSE(plexo::trash::IsDirectChildOf(parent, parent));
    EXPECT_FALSE(plexo::trash::IsDirectChildOf(child.getChildFile("take.wav"), parent));
    EXPECT_FALSE(plexo::trash::IsDirectChildOf(parent.getChildFile("missing"), parent));
    EXPECT_FALSE(plexo::trash::IsDirectChildOf(child, folder["missing"]));
}

} // namespace
