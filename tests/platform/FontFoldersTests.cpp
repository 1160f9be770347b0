// The font folders the program names for the toolkit, which walks each whole (hidden folders and links too) and
// reads every name beneath as text it never measures: a folder with a name that is no UTF-8 anywhere beneath
// it is left out, said once, and its subfolders that hold none are offered in its place, each checked as the
// folders named at the top are; names that are UTF-8 are offered as they are.
// The lines quote names with "?" for each byte that is no text, and the control bytes of names escaped.

#include "OddNames.h"
#include "core/TerminalText.h"
#include "platform/fonts/FontFamilies.h"
#include "platform/fonts/FontFolders.h"
#include "platform/fonts/FontSnapshot.h"
#include "support/WithoutRights.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <cstdlib>

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace plexo::test {
namespace {

namespace fs = std::filesystem;

class FontFolders : public ::testing::Test
{
protected:
    void SetUp() override { fs::create_directories(fs::path(root)); }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(fs::path(root), ignored);
    }

    void MakeFile(const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "font";
    }

    static bool Holds(const std::vector<std::string>& folders, const std::string& folder)
    {
        return std::find(folders.begin(), folders.end(), folder) != folders.end();
    }

    const std::string root = juce::File::createTempFile("fonts").getFullPathName().toStdString();
};

TEST_F(FontFolders, AFolderWithAnOddNameBeneathIsLeftOutForItsPlainSubfolders)
{
    for (const auto& n : OddNames())
    {
        SCOPED_TRACE(n.what);
        const std::string fonts = root + "/fonts", plainOne = fonts + "/TALO", deep = fonts + "/old/deeper";
        MakeFile(plainOne + "/Brand.ttf");
        MakeFile(deep + "/" + n.bytes + ".ttf");
        MakeFile(fonts + "/old/Kept.ttf");
        const std::string system = root + "/system";
        MakeFile(system + "/Caf\xC3\xA9 Sans.ttf");
        const std::string oddFolder = root + "/" + n.bytes;
        MakeFile(oddFolder + "/Plain.ttf");

        const auto choice = ChooseFontFolders({ fonts, system, oddFolder, root + "/missing" });
        EXPECT_TRUE(Holds(choice.folders, plainOne));
        EXPECT_TRUE(Holds(choice.folders, system)) << "a UTF-8 name is offered";
        EXPECT_FALSE(Holds(choice.folders, fonts));
        EXPECT_FALSE(Holds(choice.folders, fonts + "/old"));
        EXPECT_FALSE(Holds(choice.folders, deep));
        EXPECT_FALSE(Holds(choice.folders, oddFolder));
        // One line for each folder left out: fonts, old, deeper and the odd folder itself; none for the missing.
        ASSERT_EQ(choice.leftOut.size(), 4u);
        for (const auto& l : choice.leftOut)
        {
            EXPECT_TRUE(BytesAreUtf8(l.line)) << l.line;
            EXPECT_NE(l.line.find("are not offered"), std::string::npos) << l.line;
        }
        std::error_code ignored;
        fs::remove_all(fs::path(root), ignored);
        fs::create_directories(fs::path(root));
    }
}

// The toolkit's walk (a recursive directory iterator that does not skip hidden entries and follows links)
// enters hidden folders and folders reached through links, passes over names of dots alone, follows a link
// back up its own path round and round until the system refuses the path, and opens every file named as a font
// (a pipe's open waits for a writer for good).
TEST_F(FontFolders, WalkedAsTheToolkitWalksHiddenFoldersLinksAndSeparators)
{
    MakeFile(root + "/hidden/.old/caf\xE9.ttf");          // an odd name in a hidden folder
    MakeFile(root + "/hidden/Plain/Plain.ttf");
    MakeFile(root + "/hiddenName/.caf\xE9");             // a hidden odd name
    MakeFile(root + "/dots/.../caf\xE9.ttf");            // never entered by the toolkit
    MakeFile(root + "/outside/" + OddNames()[0].bytes);
    fs::create_directories(fs::path(root + "/linked"));
    fs::create_directory_symlink(fs::path(root + "/outside"), fs::path(root + "/linked/there"));
    MakeFile(root + "/loop/sub/Plain.ttf");
    fs::create_directory_symlink(fs::path(root + "/loop"), fs::path(root + "/loop/sub/up"));
    // An odd name beside a subfolder whose name holds the list's separators, and a plain hidden one.
    MakeFile(root + "/split/caf\xE9.ttf");
    MakeFile(root + "/split/Polices,Documents/Plain.ttf");
    MakeFile(root + "/split/Polices;Documents/Plain.ttf");
    MakeFile(root + "/split/.kept/Plain.ttf");
    MakeFile(root + "/semi;colon/Plain.ttf");
    // A pipe named as a font; one named otherwise is never opened.
    MakeFile(root + "/pipes/Plain/Plain.ttf");
    fs::create_directories(fs::path(root + "/pipes/Sub"));
    ASSERT_EQ(::mkfifo((root + "/pipes/Sub/pipe.ttf").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root + "/pipes/Plain/notes").c_str(), 0600), 0);

    const std::vector<std::string> candidates = { root + "/hidden", root + "/hiddenName", root + "/dots",
                                                  root + "/linked", root + "/loop", root + "/split",
                                                  root + "/semi;colon", root + "/pipes" };
    const auto choice = ChooseFontFolders(candidates);
    const auto leftOut = [&](const std::string& folder) {
        return std::any_of(choice.leftOut.begin(), choice.leftOut.end(),
                           [&](const LeftOutFontFolder& l) { return l.folder == folder; });
    };
    for (const char* out : { "/hidden", "/hidden/.old", "/hiddenName", "/linked", "/linked/there", "/loop",
                             "/loop/sub", "/split", "/split/Polices,Documents", "/split/Polices;Documents",
                             "/semi;colon", "/pipes", "/pipes/Sub" })
    {
        EXPECT_FALSE(Holds(choice.folders, root + out)) << out;
        EXPECT_TRUE(leftOut(root + out)) << out << ": no line says it is left out";
    }
    for (const char* in : { "/hidden/Plain", "/dots", "/split/.kept", "/pipes/Plain" })
        EXPECT_TRUE(Holds(choice.folders, root + in)) << in;
    EXPECT_EQ(choice.leftOut.size(), 13u);
    for (const auto& l : choice.leftOut)
    {
        EXPECT_TRUE(BytesAreUtf8(l.line)) << l.line;
        EXPECT_NE(l.line.find("are not offered: " + l.why + "."), std::string::npos) << l.line;
    }

    // What the toolkit's own walk reads in each folder handed to it: only UTF-8 names, each font once, each a
    // plain file.
    for (const auto& folder : choice.folders)
    {
        std::set<std::string> seen;
        for (const auto& entry : juce::RangedDirectoryIterator(juce::File(folder), true))
        {
            const std::string path = entry.getFile().getFullPathName().toStdString();
            EXPECT_TRUE(BytesAreUtf8(path)) << path;
            EXPECT_TRUE(seen.insert(path).second) << path;
            if (entry.getFile().hasFileExtension("ttf;pfb;pcf;otf"))
            {
                EXPECT_TRUE(fs::is_regular_file(fs::path(path))) << path;
            }
        }
    }
    // The loop left out: the toolkit reads its one font again at every turn.
    int turns = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(juce::File(root + "/loop"), true))
        turns += entry.getFile().getFileName() == "Plain.ttf" ? 1 : 0;
    EXPECT_GT(turns, 2);
}

// Folder links forming a lattice (each level two links to the next) and a second folder leading into it: each
// font file is found once, however many paths lead to it, and only files named as fonts are among them. The
// snapshot holds one link per file under a plain name, in a private folder of the runtime folder; a snapshot
// left by a process that has ended is taken away, and the program's own goes at its end.
TEST_F(FontFolders, EachFontFileOnceInASnapshotOfPlainNames)
{
    constexpr int levels = 16;
    for (int level = 0; level < levels; ++level)
    {
        fs::create_directories(fs::path(root + "/lattice/L" + std::to_string(level)));
        for (const char* link : { "/a", "/b" })
            fs::create_directory_symlink(fs::path("../L" + std::to_string(level + 1)),
                                         fs::path(root + "/lattice/L" + std::to_string(level) + link));
    }
    for (const char* name : { "/One.ttf", "/Two.OTF", "/Three.pfb" })
        MakeFile(root + "/lattice/L" + std::to_string(levels) + name);
    MakeFile(root + "/lattice/L" + std::to_string(levels) + "/notes.txt");
    fs::create_directories(fs::path(root + "/other"));
    fs::create_directory_symlink(fs::path(root + "/lattice/L3"), fs::path(root + "/other/into"));
    MakeFile(root + "/other/Own.ttf");

    const auto choice = ChooseFontFolders({ root + "/lattice/L0", root + "/other" });
    EXPECT_TRUE(choice.leftOut.empty());
    ASSERT_EQ(choice.files.size(), 4u) << "each file once";

    // A snapshot left by a process that has ended, beside a folder of another program.
    const std::string runtime = root + "/run";
    fs::create_directories(fs::path(runtime + "/TALO/TALO-fonts.2147483646.abcdef/fonts"));
    fs::create_directory_symlink(fs::path(root + "/other"),
                                 fs::path(runtime + "/TALO/TALO-fonts.2147483646.abcdef/fonts/00001.ttf"));
    fs::create_directories(fs::path(runtime + "/TALO/unrelated"));
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const auto snapshot = SnapshotOfFontFiles("fonts", choice.files);
    const auto again = SnapshotOfFontFiles("fonts", { choice.files.front() });
    if (before != nullptr)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->rfind(runtime + "/TALO/TALO-fonts." + std::to_string(::getpid()) + ".", 0), 0u) << *snapshot;
    struct stat info {};
    ASSERT_EQ(::stat(fs::path(*snapshot).parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the snapshot is not private";
    EXPECT_FALSE(fs::exists(fs::path(runtime + "/TALO/TALO-fonts.2147483646.abcdef"))) << "the snapshot left behind stays";
    EXPECT_TRUE(fs::exists(fs::path(runtime + "/TALO/unrelated")));

    // Made anew: one link, to the file itself (through the descriptor held for it), under a plain name that
    // the toolkit takes for a font.
    ASSERT_EQ(again, snapshot);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(*snapshot)))
    {
        names.push_back(entry.path().filename().native());
        EXPECT_TRUE(entry.is_symlink());
        EXPECT_EQ(fs::read_symlink(entry.path()).native().rfind("/proc/self/fd/", 0), 0u);
        EXPECT_EQ(fs::canonical(entry.path()).native(), fs::canonical(fs::path(choice.files.front())).native());
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0] == "00001.ttf" || names[0] == "00001.otf" || names[0] == "00001.pfb") << names[0];

    // What the toolkit walks there: the files alone, each once.
    std::set<std::string> read;
    const auto full = SnapshotOfFontFiles("all", choice.files);
    ASSERT_TRUE(full.has_value());
    for (const auto& entry : juce::RangedDirectoryIterator(juce::File(*full), true))
        if (entry.getFile().hasFileExtension("ttf;pfb;pcf;otf"))
            read.insert(fs::canonical(fs::path(entry.getFile().getFullPathName().toStdString())).native());
    EXPECT_EQ(read.size(), 4u);

    RemoveFontSnapshot();
    EXPECT_FALSE(fs::exists(fs::path(*snapshot).parent_path())) << "the snapshot stays after its process";
    EXPECT_TRUE(fs::exists(fs::path(root + "/other/Own.ttf"))) << "a font file went with the snapshot";
}

/** The names of this process's open descriptors. */
std::set<std::string> OpenDescriptors()
{
    std::set<std::string> fds;
    for (const auto& entry : fs::directory_iterator(fs::path("/proc/self/fd")))
        fds.insert(entry.path().filename().native());
    return fds;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the toolkit reads through the snapshot is what the check found, whatever happens to the font folders
// after: a file removed, or replaced by another file or by a pipe, still reads as it was; a file replaced by a
// pipe between the check and the snapshot is left out (its open would wait for a writer), and so is one this
// user may not read. The descriptors held lie above the numbers select() watches and go with the snapshot.
TEST_F(FontFolders, ASnapshotReadsTheFilesTheCheckFound)
{
    const std::string fonts = root + "/fonts";
    for (const char* name : { "/Removed.ttf", "/Replaced.ttf", "/Piped.ttf", "/PipedEarly.ttf", "/Closed.ttf", "/Kept.ttf" })
        MakeFile(fonts + name);
    ::chmod((fonts + "/Closed.ttf").c_str(), 0);
    const auto choice = ChooseFontFolders({ fonts });
    ASSERT_EQ(choice.files.size(), 6u);
    const auto before = OpenDescriptors();

    // Between the check and the snapshot.
    fs::remove(fs::path(fonts + "/PipedEarly.ttf"));
    ASSERT_EQ(::mkfifo((fonts + "/PipedEarly.ttf").c_str(), 0600), 0);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtime = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    fs::create_directories(fs::path(root + "/run"));
    const auto snapshot = SnapshotOfFontFiles("fonts", choice.files);
    if (saved != nullptr)
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(snapshot.has_value());

    // After it.
    fs::remove(fs::path(fonts + "/Removed.ttf"));
    fs::remove(fs::path(fonts + "/Replaced.ttf"));
    std::ofstream(fonts + "/Replaced.ttf") << "newer";
    fs::remove(fs::path(fonts + "/Piped.ttf"));
    ASSERT_EQ(::mkfifo((fonts + "/Piped.ttf").c_str(), 0600), 0);

    std::multiset<std::string> read;
    for (const auto& entry : fs::directory_iterator(fs::path(*snapshot)))
    {
        const auto target = fs::read_symlink(entry.path()).native();
        ASSERT_EQ(target.rfind("/proc/self/fd/", 0), 0u) << target;
        EXPECT_GE(std::stoi(target.substr(14)), 1024) << "a descriptor select() could watch";
        read.insert(Read(entry.path().native()));
    }
    // Root reads a file of mode 0 all the same: only a plain user's snapshot leaves it out.
    const size_t closedRead = ::geteuid() == 0 ? 1 : 0;
    EXPECT_EQ(read.size(), 4u + closedRead) << "the early pipe is left out";
    EXPECT_EQ(read.count("font"), 4u + closedRead) << "each reads as the check found it";

    RemoveFontSnapshot();
    EXPECT_EQ(OpenDescriptors(), before) << "descriptors held after the snapshot went";
    ::chmod((fonts + "/Closed.ttf").c_str(), 0600);

    // The same for a plain user, whose snapshot lies elsewhere and who may not read the closed file.
    if (!IsChildWithoutRights())
    {
        const auto run = RunThisTestWithoutRights();
        EXPECT_TRUE(run.Passed()) << run.output << run.errors;
    }
}

// The search for brand fonts in a folder left out reads the fonts beneath it while the user's tools may change
// them: a font file swapped over and over with a pipe (each rename whole, as a sync tool or an unpacker does)
// never holds the search, however the swaps fall between its look at a file and its read of it; the font
// itself is still found there.
TEST_F(FontFolders, ABrandFontSearchIsNeverHeldByAPipeSwappedInForAFontFile)
{
    // A font of the machine and its family, as the font library reads them.
    std::string source;
    juce::StringArray families;
    for (const auto& system : SystemFontFolders())
    {
        ForEachFontFileBeneath(system, [&](const std::string& path) {
            int faces = 0;
            if (FcPattern* font = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &faces))
            {
                FcChar8* family = nullptr;
                if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
                {
                    source = path;
                    families.add(juce::String::fromUTF8(reinterpret_cast<const char*>(family)));
                }
                FcPatternDestroy(font);
            }
            return source.empty();
        });
        if (!source.empty())
            break;
    }
    ASSERT_FALSE(source.empty()) << "no font on this machine";

    const std::string folder = root + "/left out";
    fs::create_directories(fs::path(folder));
    fs::copy_file(fs::path(source), fs::path(folder + "/font"));
    ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0600), 0);
    const std::string swapped = folder + "/Swapped.ttf";
    ASSERT_EQ(::link((folder + "/font").c_str(), swapped.c_str()), 0);
    ASSERT_TRUE(FontFilesBeneathHoldAnyOf(folder, families)) << "the font is read there";

    std::atomic<bool> done { false };
    std::atomic<int> searches { 0 }, found { 0 }, heldAndFreed { 0 };
    std::thread swapper([&] {
        for (int i = 0; !done.load(); ++i)
        {
            const std::string from = folder + (i % 2 == 0 ? "/pipe" : "/font"), staged = folder + "/staged";
            if (::link(from.c_str(), staged.c_str()) == 0)
                ::rename(staged.c_str(), swapped.c_str());
        }
    });
    // A search held in the open of the pipe is let go by a writer, and counted.
    std::thread watchdog([&] {
        int last = -1;
        auto since = std::chrono::steady_clock::now();
        while (!done.load())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (const int now = searches.load(); now != last)
            {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500))
            {
                const int writer = ::open((folder + "/pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                {
                    ++heldAndFreed;
                    ::close(writer);
                }
                since = std::chrono::steady_clock::now();
            }
        }
    });
    for (int i = 0; i < 400; ++i, ++searches)
        found += FontFilesBeneathHoldAnyOf(folder, families) ? 1 : 0;
    done = true;
    swapper.join();
    watchdog.join();
    EXPECT_EQ(heldAndFreed.load(), 0) << "a search waited in the open of the pipe";
    EXPECT_GT(found.load(), 0) << "the font, between the swaps";
}

TEST(TerminalText, ControlBytesAndMalformedBytesAreEscapedTextStays)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        { "plain caf\xC3\xA9 \xE2\x82\xAC\ttab", "plain caf\xC3\xA9 \xE2\x82\xAC\ttab" },
        { "\x1B[2Jclear", "\\x1b[2Jclear" },
        { "\x1B]0;title\x07", "\\x1b]0;title\\x07" },
        { "del\x7F", "del\\x7f" },
        { "c1 \xC2\x9B" "1m", "c1 \\xc2\\x9b1m" },
        { "raw \x9B and \xE0 and \xC0\x80", "raw \\x9b and \\xe0 and \\xc0\\x80" },
        { "line\r", "line\\x0d" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
}

} // namespace
} // namespace plexo::test
