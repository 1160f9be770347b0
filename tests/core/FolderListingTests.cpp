// Folders listed by their entries' bytes, and the user's folders read as bytes: a name that is no UTF-8
// never becomes a JUCE string, and every other entry is listed as JUCE's own listing would list it.

#include "core/FolderListing.h"
#include "core/UserFolders.h"
#include "OddNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using plexo::test::RepeatBytes;

/** Names JUCE measures one way and copies another. */
const std::vector<std::string> oddNames = {
    "x" + RepeatBytes("\xC0\x80", 60),
    RepeatBytes("\xC0\xAF", 40),
    "\xC0 la plage.wav",
    RepeatBytes("\xC0\xB0", 16),
    "cut \xE2\x82",
};

// A fresh folder for one test, removed with all its content at the end. Paths are joined as plain
// strings, so names that are no UTF-8 reach the file system byte for byte.
class TempRoot
{
public:
    TempRoot()
    {
        // mkdtemp writes the final name over the X's, so it needs a writable array and not a
        // literal.
        char pattern[] = "/tmp/plexo-listing-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempRoot()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored); // by bytes: JUCE's removal lists with its own listing
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// The stream is a temporary, closed at the end of the statement, so the file is complete when
// Touch returns.
void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

// Gathers the names in a set, because the order of a listing is not part of what is tested.
std::set<std::string> Listed(const std::string& folder, plexo::ListingRules rules)
{
    std::set<std::string> names;
    for (const auto& f : plexo::ListFolder(juce::File(juce::String::fromUTF8(folder.data(), int(folder.size()))), rules))
        names.insert(f.getFileName().toStdString());
    return names;
}

TEST(FolderListing, PassesOverNamesThatAreNoUtf8AndListsTheRestByTheRules)
{
    TempRoot root;
    for (const auto& odd : oddNames)
    {
        Touch(root / odd);
        // Each odd name exists as a file and as a folder, so both kinds of listing meet it.
        ASSERT_EQ(::mkdir((root / (odd + " folder")).c_str(), 0700), 0);
    }
    Touch(root / "a.wav");
    Touch(root / "b.WAV");
    Touch(root / ".hidden.wav");
    Touch(root / "caf\xC3\xA9.wav");
    ASSERT_EQ(::mkdir((root / "sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((root / "a.wav").c_str(), (root / "link.wav").c_str()), 0);
    ASSERT_EQ(::symlink((root / "sub").c_str(), (root / "sublink").c_str()), 0);

    const int files = juce::File::findFiles, folders = juce::File::findDirectories, hidden = juce::File::ignoreHiddenFiles;
    struct Case
    {
        plexo::ListingRules rules;
        std::set<std::string> names;
    };
    // None of the expected sets holds an odd name. The ending is matched by case, so ".wav" leaves
    // out b.WAV, and the hidden flag leaves out .hidden.wav. A link is listed as what it points
    // to: link.wav among files, sublink among folders.
    const Case cases[] = {
        { { files }, { "a.wav", "b.WAV", ".hidden.wav", "caf\xC3\xA9.wav", "link.wav" } },
        { { files | hidden, ".wav" }, { "a.wav", "caf\xC3\xA9.wav", "link.wav" } },
        { { folders }, { "sub", "sublink" } },
        { { files | folders, {}, false }, { "a.wav", "b.WAV", ".hidden.wav", "caf\xC3\xA9.wav", "link.wav", "sub", "sublink" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Listed(root.path, c.rules), c.names) << c.rules.whatToLookFor << " " << c.rules.nameEnd;

    // A folder whose own path is no UTF-8 lists nothing, and the listing of it is as safe as any other.
    for (const auto& odd : oddNames)
    {
        // With a file inside, an empty result can only come from the folder's path and not from an
        // empty folder.
        Touch(root / (odd + " folder/inside.wav"));
        const auto folder = juce::File::createFileWithoutCheckingPath(
            juce::String::fromUTF8((root / (odd + " folder")).data(), int((root / (odd + " folder")).size())));
        EXPECT_TRUE(plexo::ListFolder(folder, { files | folders }).empty());
    }
    EXPECT_FALSE(plexo::FolderIsEmpty(juce::File(juce::String(root.path))));
    ASSERT_EQ(::mkdir((root / "empty").c_str(), 0700), 0);
    EXPECT_TRUE(plexo::FolderIsEmpty(juce::File(juce::String(root / "empty"))));
    // ListFolder passes over such a name, but FolderIsEmpty must count it, or a folder that still
    // holds something would be reported as empty.
    Touch(root / ("empty/" + oddNames[1]));
    EXPECT_FALSE(plexo::FolderIsEmpty(juce::File(juce::String(root / "empty")))) << "an odd name is an entry too";
}

/** Sets HOME for the test's length. */
class HomeAt
{
public:
    // The variable belongs to the whole process, so everything that reads HOME during this
    // object's life sees the test's folder.
    explicit HomeAt(const std::string& home)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* h = std::getenv("HOME"))
            saved = h;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~HomeAt()
    {
        if (saved)
            ::setenv("HOME", saved->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    // Empty when HOME was not set at all, in which case the destructor removes the variable again;
    // a HOME set to "" is restored as "".
    std::optional<std::string> saved;
};

TEST(UserFolders, DocumentsFolderIsReadFromUserDirsAsBytes)
{
    TempRoot root;
    // Declared after root and so destroyed before it: HOME is restored before the folder it points
    // to is removed.
    const HomeAt home(root.path);
    ASSERT_EQ(::mkdir((root / ".config").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root / "Docs").c_str(), 0700), 0);
    // In Latin-1, E9 and E0 are accented letters; as UTF-8 these bytes are malformed here.
    ASSERT_EQ(::mkdir((root / "D\xE9j\xE0").c_str(), 0700), 0);
    struct Case
    {
        const char* what;
        std::string file;
        std::string documents;
    };
    // A path that is relative, or valid UTF-8 but missing, falls back to Documents, which is
    // returned although the test never creates it. A missing path that is no UTF-8 is returned as
    // configured.
    const Case cases[] = {
        { "no file", {}, root / "Documents" },
        { "$HOME and quotes", "# c\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", root / "Docs" },
        { "spaces around", "  XDG_DOCUMENTS_DIR = \"$HOME/Docs\"  \r\n", root / "Docs" },
        { "absolute", "XDG_DOCUMENTS_DIR=" + (root / "Docs") + "\n", root / "Docs" },
        { "a longer key is another", "XDG_DOCUMENTS_DIRS=\"$HOME/Docs\"\n", root / "Documents" },
        { "missing UTF-8 folder", "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n", root / "Documents" },
        { "relative", "XDG_DOCUMENTS_DIR=\"Docs\"\n", root / "Documents" },
        { "Latin-1 folder", "XDG_DOCUMENTS_DIR=\"$HOME/D\xE9j\xE0\"\n", root / "D\xE9j\xE0" },
        { "missing Latin-1 folder", "XDG_DOCUMENTS_DIR=\"$HOME/Gon\xE9\"\n", root / "Gon\xE9" },
    };
    for (const auto& c : cases)
    {
        ::unlink((root / ".config/user-dirs.dirs").c_str());
        // An empty text stands for no file at all; the previous case's file has just been removed,
        // so nothing carries over.
        if (!c.file.empty())
            std::ofstream(root / ".config/user-dirs.dirs", std::ios::binary) << c.file;
        EXPECT_EQ(plexo::UserDirBytes("XDG_DOCUMENTS_DIR", "Documents"), c.documents) << c.what;
        // As a file: the same bytes, refused unless they are UTF-8.
        const auto folder = plexo::UserDocumentsFolder();
        EXPECT_EQ(std::string(folder.getFullPathName().toRawUTF8()), c.documents) << c.what;
    }
}

} // namespace
