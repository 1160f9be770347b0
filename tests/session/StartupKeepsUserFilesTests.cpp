// Whatever lies at the session and pads paths, the start-up load keeps the user's data: a file it does not
// apply is moved aside unchanged before any save could replace it, and one bad value costs only that value.

#include "FakePads.h"
#include "SessionTestSupport.h"

#include "pads/FactorySoundData.h"
#include "session/SafeFileIO.h"
#include "session/SessionStartup.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace plexo::test;

namespace {

// The kinds fall into three groups. The first four leave text that cannot be used, the next two
// leave a good document with one bad number, and the last three replace the file with something
// else or take away the right to read it. Only the middle group is repaired in place.
enum class Damage
{
    empty,
    randomBytes,
    truncated,
    deepNesting,
    nanValue,
    outOfRangeValue,
    directory,
    fifo,
    mode000
};

enum class Target
{
    session,
    pads
};

struct DamageCase
{
    // Not owned. It points into the static list of names in DamageCases, which has to outlive the
    // tests.
    const char* name;
    Target target;
    Damage damage;
};

// Changes the first match only, so just one value is damaged. If the text is absent, the
// expectation fails and the input comes back unchanged, which points to a fixture that no longer
// contains the element.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

/** The damaged text of a regular file, for the damages that leave one. */
std::string DamagedText(const std::string& good, Target target, Damage damage)
{
    // The closing < makes the match exact, so 0.25 does not count. In the pads file, pad 0 has a
    // fade-in of 1.5, which makes pad 1 the first match.
    const std::string valueElement = target == Target::session ? "<outputLevelDB>0<" : "<fadeInSeconds>0<";
    // Drops the last two characters, 0 and <, leaving the opening tag. Adding "nan<" then gives
    // <fadeInSeconds>nan<, with the closing tag still in place behind it.
    const std::string valueOpen = valueElement.substr(0, valueElement.size() - 2);
    switch (damage)
    {
        case Damage::empty: return {};
        case Damage::randomBytes:
        {
            // The fixed seed gives the same bytes on each run, so a failure can be repeated.
            juce::Random random(53);
            std::string bytes(4096, '\0');
            for (auto& b : bytes)
                b = static_cast<char>(random.nextInt(256));
            return bytes;
        }
        // Cutting at half the length leaves the outer elements unclosed.
        case Damage::truncated: return good.substr(0, good.size() / 2);
        // Replacing zero characters at position 0 is an insertion, so the result is the XML
        // declaration followed by 100000 opening brackets.
        case Damage::deepNesting: return std::string(100000, '<').replace(0, 0, "<?xml version=\"1.0\"?>");
        case Damage::nanValue: return Replace(good, valueElement, valueOpen + "nan<");
        // 1e308 is finite as a double but far above the largest float, about 3.4e38, so it is
        // caught only if the range is checked for the narrower type.
        case Damage::outOfRangeValue: return Replace(good, valueElement, valueOpen + "1e308<");
        // Reached for mode000, whose content stays good and whose permissions are changed by the
        // test afterwards. The test creates folders and FIFOs itself without calling this
        // function.
        default: return good;
    }
}

// Reads raw bytes, up to 16 MiB, without decoding them as text, so random bytes can be compared
// exactly. A failed read is reported with the path, and the result can then be empty.
std::string ReadAll(const juce::File& file)
{
    std::string bytes;
    EXPECT_EQ(plexo::files::ReadRegularFile(file, 1 << 24, bytes), plexo::files::WholeReadResult::ok) << file.getFullPathName();
    return bytes;
}

class StartupKeepsUserFiles : public ::testing::TestWithParam<DamageCase>
{
protected:
    // The session fake is built from the log, which is why log is declared before it among the
    // members.
    StartupKeepsUserFiles() : session(log)
    {
        folder.createDirectory();
        (void) plexo::TakeKeptAsideReports(); // what earlier loads in this process left
    }
    ~StartupKeepsUserFiles() override
    {
        ::chmod(folder.getFullPathName().toRawUTF8(), 0700);
        // The folder's own permissions are restored first, because removing entries needs write
        // and search rights on the folder.
        folder.deleteRecursively();
        (void) plexo::TakeKeptAsideReports();
    }

    /** What lies in the folder whose name starts with the file's kept-aside prefix. */
    juce::Array<juce::File> KeptCopies(const juce::File& file) const
    {
        juce::Array<juce::File> kept;
        // Folders are included because a damaged path may itself have been a folder, which is kept
        // under the same naming scheme. The search stays at the top level, so nothing inside a
        // kept folder is counted.
        for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile().getFileName().startsWith(file.getFileName() + ".kept-"))
                kept.add(entry.getFile());
        return kept;
    }

    // The two paths below are built from this member in their initialisers, so it has to stay
    // declared before them.
    juce::File folder = juce::File::createTempFile("plexo-keeps");
    juce::File sessionFile = folder.getChildFile("TALO Plexo.rus");
    juce::File padsFile = folder.getChildFile("TALO Plexo.pads");
    ChangeLog log;
    FakeSession session;
    FakeBank bank;
    FakeAssigner assigner;
};

} // namespace

// Starts from two good files, damages one of them and runs the start-up load once. Damage then
// takes one of two paths: a readable file is applied and stays in place, anything else is moved
// aside with its content intact and the factory sounds are loaded.
TEST_P(StartupKeepsUserFiles, TheDamagedFileIsKeptAsideAndBadValuesCostOnlyThemselves)
{
    const DamageCase& c = GetParam();
    const std::string goodSession = ReadText(Fixture("session/default.rus"));
    const std::string goodPads = ReadText(Fixture("pads/full.pads"));
    ASSERT_TRUE(plexo::WriteFileAtomically(sessionFile, goodSession));
    ASSERT_TRUE(plexo::WriteFileAtomically(padsFile, goodPads));

    const juce::File damaged = c.target == Target::session ? sessionFile : padsFile;
    const std::string good = c.target == Target::session ? goodSession : goodPads;
    std::string damagedText;
    // The good file has to go first, since neither mkfifo nor creating a folder works on a path
    // that is taken.
    ASSERT_TRUE(damaged.deleteFile());
    if (c.damage == Damage::directory)
        ASSERT_TRUE(damaged.getChildFile("inside").create().wasOk());
    else if (c.damage == Damage::fifo)
        ASSERT_EQ(::mkfifo(damaged.getFullPathName().toRawUTF8(), 0600), 0); // opening must not block
    else
    {
        // Written with normal permissions even for mode000, where the rights are removed only once
        // the content is in place.
        damagedText = DamagedText(good, c.target, c.damage);
        ASSERT_TRUE(plexo::WriteFileAtomically(damaged, damagedText));
        if (c.damage == Damage::mode000)
            ::chmod(damaged.getFullPathName().toRawUTF8(), 0);
    }

    const bool sessionRead = plexo::LoadSessionFiles(session, bank, assigner, sessionFile, padsFile,
                                                  &plexo::LookUpFactorySound<plexo::EmbeddedSound>);

    const bool repairable = c.damage == Damage::nanValue || c.damage == Damage::outOfRangeValue;
    // Root reads a mode-000 file: then it is a good file.
    const bool readable = repairable || (c.damage == Damage::mode000 && ::geteuid() == 0);
    // The readable cases end inside this block. Nothing may be moved aside here and the fall-back
    // must not run, so the later checks for copies do not apply.
    if (readable)
    {
        EXPECT_TRUE(sessionRead);
        EXPECT_FALSE(assigner.running.Get());
        EXPECT_TRUE(KeptCopies(damaged).isEmpty());
        // Pad 1 held the damaged number and shows the default 0, while pad 0 keeps its 1.5. Mode
        // 000 read by root is left out because no value was damaged there.
        if (c.target == Target::pads && repairable)
        {
            // The bad value took its default, the rest of the pad is applied.
            EXPECT_EQ(bank.GetPad(1).fadeInSeconds.Get(), 0.0f);
            EXPECT_EQ(bank.GetPad(0).fadeInSeconds.Get(), 1.5f);
        }
        if (c.target == Target::session && repairable)
        {
            // An assertion rather than an expectation, because the next line dereferences the
            // pointer.
            ASSERT_NE(session.applied, nullptr);
            EXPECT_EQ(session.applied->sounds.mixes[0].outputLevelDB, 0.0f);
        }
        return;
    }

    EXPECT_TRUE(assigner.running.Get()); // the fall-back: factory sounds
    // The result speaks for the session file alone: damaged pads still give true, because the
    // session next to them was read.
    EXPECT_EQ(sessionRead, c.target == Target::pads);
    // exists follows links and is false for a dangling one, so the second test is needed to prove
    // that the path is really free.
    EXPECT_FALSE(damaged.exists() || damaged.isSymbolicLink());

    const auto kept = KeptCopies(damaged);
    // Stops the test unless there is exactly one copy, since the checks below use the first
    // element.
    ASSERT_EQ(kept.size(), 1);
    const juce::File copy = kept[0];
    struct stat info {};
    // lstat looks at the entry itself and does not open it. Opening a FIFO for reading would wait
    // for a writer.
    ASSERT_EQ(::lstat(copy.getFullPathName().toRawUTF8(), &info), 0);
    if (c.damage == Damage::directory)
        EXPECT_TRUE(copy.getChildFile("inside").existsAsFile());
    else if (c.damage == Damage::fifo)
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    else
    {
        ::chmod(copy.getFullPathName().toRawUTF8(), 0600);
        // The mode is set to 0600 first because a copy made from the mode-000 file could otherwise
        // not be read. Comparing with the damaged text proves that the move changed nothing.
        EXPECT_EQ(ReadAll(copy), damagedText);
    }

    // A readable pads file that the fall-back ignores is kept aside too, before any save replaces it.
    if (c.target == Target::session)
    {
        // With the session unusable, the factory sounds take over and the good pads are not
        // applied. They must leave their path before the shut-down save writes there, or the
        // user's pads would be lost.
        const auto keptPads = KeptCopies(padsFile);
        ASSERT_EQ(keptPads.size(), 1);
        EXPECT_EQ(ReadAll(keptPads[0]), goodPads);
        EXPECT_FALSE(padsFile.exists());
    }
    else
        EXPECT_EQ(ReadAll(sessionFile), goodSession);

    const auto reports = plexo::TakeKeptAsideReports();
    // One report per file moved: session damage moves both files and gives two, pads damage gives
    // one. The damaged file's report comes first.
    EXPECT_EQ(reports.size(), c.target == Target::session ? 2 : 1);
    EXPECT_TRUE(reports[0].contains(damaged.getFullPathName()) && reports[0].contains(copy.getFileName()));

    // The shut-down save now writes a fresh file and leaves the copies alone.
    EXPECT_TRUE(plexo::SavePadsAtShutdown(bank, padsFile));
    // When the pads were damaged, the save has just created a new file at that same path. It does
    // not count here, as its name lacks the .kept- part.
    EXPECT_EQ(KeptCopies(damaged).size(), 1);
}

namespace {

std::vector<DamageCase> DamageCases()
{
    const std::pair<Damage, const char*> damages[] = {
        { Damage::empty, "Empty" },         { Damage::randomBytes, "RandomBytes" },
        { Damage::truncated, "Truncated" }, { Damage::deepNesting, "DeepNesting" },
        { Damage::nanValue, "NaNValue" },   { Damage::outOfRangeValue, "OutOfRangeValue" },
        { Damage::directory, "Directory" }, { Damage::fifo, "Fifo" },
        { Damage::mode000, "Mode000" },
    };
    // Static, so the character pointers stored in the cases stay valid after the function returns
    // and while the tests run.
    static std::vector<std::string> names;
    std::vector<DamageCase> cases;
    // Two targets times nine damages make 18 names, which fit without growing. Growth would move
    // the strings, and a short string may hold its characters inside itself, so pointers already
    // taken would dangle.
    names.reserve(32);
    for (const auto target : { Target::session, Target::pads })
        for (const auto& [damage, name] : damages)
        {
            names.push_back(std::string(target == Target::session ? "Session" : "Pads") + name);
            cases.push_back({ names.back().c_str(), target, damage });
        }
    return cases;
}

} // namespace

// Uses the stored names as test suffixes, such as SessionEmpty or PadsFifo. Suffixes must be
// unique and made of letters, digits or underscores, so new names have to follow that.
INSTANTIATE_TEST_SUITE_P(FileTimesDamage, StartupKeepsUserFiles, ::testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps seven files aside on one day. Each gets its own name, and the two made first are gone at
// the end, so the limit removes the oldest copies and does not block new ones.
TEST(StartupKeepsUserFilesCopies, OnlyTheNewestFiveCopiesStayAndNoneIsReplaced)
{
    (void) plexo::TakeKeptAsideReports();
    const juce::File folder = juce::File::createTempFile("plexo-kept");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("TALO Plexo.settings");
    // Months count from 0 in juce::Time, so 11 is December and the names carry 2026-12-13.
    const juce::Time day(2026, 11, 13, 12, 0);
    for (int i = 0; i < 7; ++i)
    {
        // KeepAside moves the file away, so each round has to write it anew. The content is the
        // round number, which later tells the copies apart.
        ASSERT_TRUE(file.replaceWithText(juce::String(i)));
        const juce::File copy = plexo::KeepAside(file, day);
        ASSERT_NE(copy, juce::File());
        // The first copy of a day has no number and the second ends in .2, so round i yields i +
        // 1, up to .7 for the last.
        EXPECT_EQ(copy.getFileName(),
                  i == 0 ? juce::String("TALO Plexo.settings.kept-2026-12-13")
                         : "TALO Plexo.settings.kept-2026-12-13." + juce::String(i + 1));
    }
    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false))
        if (!entry.getFile().getFileName().startsWithChar('.')) // the record of what was kept
            left.add(entry.getFile().getFileName() + "=" + entry.getFile().loadFileAsString());
    left.sort(false);
    // Suffix .3 belongs to round 2 and so holds "2". The survivors .3 to .7 hold 2 to 6, the five
    // made last.
    EXPECT_EQ(left.joinIntoString(","), "TALO Plexo.settings.kept-2026-12-13.3=2,TALO Plexo.settings.kept-2026-12-13.4=3,"
                                        "TALO Plexo.settings.kept-2026-12-13.5=4,TALO Plexo.settings.kept-2026-12-13.6=5,"
                                        "TALO Plexo.settings.kept-2026-12-13.7=6");
    EXPECT_EQ(plexo::KeepAside(file, day), juce::File()); // nothing there: nothing kept
    // Seven reports for seven moves. The two copies removed later keep their reports, and the call
    // that found no file added none.
    EXPECT_EQ(plexo::TakeKeptAsideReports().size(), 7);
    folder.deleteRecursively();
}

// An interrupted save leaves a temporary file behind. Start-up removes those whose name is a dot,
// the file's name and .tmp- with some ending; a hidden file that merely shares the beginning
// stays.
TEST(StartupKeepsUserFilesCopies, LeftoversOfAKilledSaveAreRemovedAtStartUp)
{
    const juce::File folder = juce::File::createTempFile("plexo-leftover");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File sessionFile = folder.getChildFile("TALO Plexo.rus");
    const juce::File padsFile = folder.getChildFile("TALO Plexo.pads");
    const juce::File leftovers[] = { folder.getChildFile(".TALO Plexo.rus.tmp-1f2e3d"),
                                     folder.getChildFile(".TALO Plexo.pads.tmp-77") };
    // Shares the dot and the file name with the leftovers but lacks .tmp-, so it marks how far the
    // clean-up may reach.
    const juce::File other = folder.getChildFile(".TALO Plexo.rus.unrelated");
    for (const auto& f : leftovers)
        ASSERT_TRUE(f.replaceWithText("half"));
    ASSERT_TRUE(other.replaceWithText("mine"));

    ChangeLog log;
    FakeSession session(log);
    FakeBank bank;
    FakeAssigner assigner;
    (void) plexo::LoadSessionFiles(session, bank, assigner, sessionFile, padsFile,
                                                  &plexo::LookUpFactorySound<plexo::EmbeddedSound>);
    for (const auto& f : leftovers)
        EXPECT_FALSE(f.exists()) << f.getFileName();
    EXPECT_TRUE(other.existsAsFile());
    folder.deleteRecursively();
}

// Runs nine starts, each finding something unusable at the session path. It checks that the limit
// on copies spares folders, FIFOs and links, and that handling them does not follow links to the
// user's data elsewhere.
TEST(KeptFoldersPruned, NineUnusableStartsKeepWhatStoodThereAndTouchNothingOutside)
{
    (void) plexo::TakeKeptAsideReports();
    const juce::File root = juce::File::createTempFile("plexo-kept-folders");
    const juce::File folder = root.getChildFile("documents");
    const juce::File outside = root.getChildFile("outside");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(outside.getChildFile("album").createDirectory());
    const juce::File precious = outside.getChildFile("precious.txt");
    const juce::File song = outside.getChildFile("album/song.wav");
    ASSERT_TRUE(precious.replaceWithText("the user's own"));
    ASSERT_TRUE(song.replaceWithText("a song"));
    const juce::File sessionFile = folder.getChildFile("TALO Plexo.rus");
    const juce::File padsFile = folder.getChildFile("TALO Plexo.pads");
    // Named like a copy but not one: the user's.
    const juce::File notACopy = folder.getChildFile("TALO Plexo.rus.kept-notes");
    ASSERT_TRUE(notACopy.replaceWithText("notes"));

    // What an unusable start finds at the session path, start after start.
    const auto putAt = [&](int start) {
        const auto link = [](const juce::File& target, const juce::File& at) {
            return ::symlink(target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
        };
        // Starts 0, 4 and 8 put a folder there, 1 and 5 a regular file, 2 and 6 a FIFO, 3 and 7 a
        // link. That makes nine entries with just two regular files.
        switch (start % 4)
        {
            case 0: // a folder, with links out of it to the user's files and folders
                return sessionFile.getChildFile("nested/deeper").createDirectory().wasOk()
                       && sessionFile.getChildFile("nested/deeper/inside.txt").replaceWithText("inside")
                       && sessionFile.getChildFile(".hidden").replaceWithText("hidden")
                       && link(precious, sessionFile.getChildFile("to-file"))
                       && link(outside.getChildFile("album"), sessionFile.getChildFile("nested/to-folder"));
            case 1: return sessionFile.replaceWithText("not a session");
            case 2: return ::mkfifo(sessionFile.getFullPathName().toRawUTF8(), 0600) == 0;
            default: return link(outside, sessionFile); // a link to a folder elsewhere
        }
    };

    for (int start = 0; start < 9; ++start)
    {
        ASSERT_TRUE(putAt(start)) << start;
        ChangeLog log;
        FakeSession session(log);
        FakeBank bank;
        FakeAssigner assigner;
        EXPECT_FALSE(plexo::LoadSessionFiles(session, bank, assigner, sessionFile, padsFile,
                                             &plexo::LookUpFactorySound<plexo::EmbeddedSound>));
        // The next start needs a free path: a link or FIFO cannot be created over an existing
        // entry. The link test covers links whose target is gone.
        EXPECT_FALSE(sessionFile.exists() || sessionFile.isSymbolicLink()) << start;
    }

    // Folders, FIFOs and links that stood at the path are the user's: every one stays, and the two regular
    // files are fewer than the copies kept.
    const juce::String day = juce::Time::getCurrentTime().formatted("%Y-%m-%d");
    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        if (!entry.getFile().getFileName().startsWithChar('.'))
            left.add(entry.getFile().getFileName());
    left.sort(false);
    juce::StringArray expected { notACopy.getFileName(), "TALO Plexo.rus.kept-" + day };
    // Nine starts give the plain name and the numbers 2 to 9. That is more than five, because only
    // regular files count towards the limit and there are two of them.
    for (int n = 2; n <= 9; ++n)
        expected.add("TALO Plexo.rus.kept-" + day + "." + juce::String(n));
    expected.sort(false);
    EXPECT_EQ(left.joinIntoString("|"), expected.joinIntoString("|"));
    // Start 4 is the fifth copy and so ends in .5. It was a folder, and its innermost file shows
    // that the whole tree moved with it.
    EXPECT_TRUE(folder.getChildFile("TALO Plexo.rus.kept-" + day + ".5/nested/deeper/inside.txt").existsAsFile());

    // Nothing the links pointed at went with the copies that held them.
    EXPECT_EQ(precious.loadFileAsString(), "the user's own");
    EXPECT_EQ(song.loadFileAsString(), "a song");
    EXPECT_EQ(notACopy.loadFileAsString(), "notes");
    (void) plexo::TakeKeptAsideReports();
    root.deleteRecursively();
}

// Five entries dated in the future, a link and a name off the pattern, none of them made by the program: the
// copy made now is the one the message names, and nothing the program did not keep is removed.
TEST(StartupKeepsUserFilesCopies, KeptCopySurvivesFutureDates)
{
    (void) plexo::TakeKeptAsideReports();
    const juce::File root = juce::File::createTempFile("plexo-kept-future");
    const juce::File folder = root.getChildFile("config");
    const juce::File outside = root.getChildFile("outside");
    ASSERT_TRUE(folder.createDirectory() && outside.createDirectory());
    // Has the name pattern of a copy but lies in another folder and is reached only through a
    // link, so the clean-up must not touch it.
    const juce::File precious = outside.getChildFile("TALO Plexo.settings.kept-2090-01-01");
    ASSERT_TRUE(precious.replaceWithText("the user's own"));
    const juce::File file = folder.getChildFile("TALO Plexo.settings");

    const auto link = [](const juce::File& target, const juce::File& at) {
        return ::symlink(target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
    };
    // Creates the dates 2099-01-01 to 2099-05-01. Sorted by name, these five would count as the
    // newest and push out the copy made now, which is dated 2026.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(folder.getChildFile("TALO Plexo.settings.kept-2099-0" + juce::String(i + 1) + "-01")
                        .replaceWithText("future " + juce::String(i + 1)));
    // Named like copies and older than all of them: a link out of the folder, and a name off the pattern.
    ASSERT_TRUE(link(precious, folder.getChildFile("TALO Plexo.settings.kept-2001-01-01")));
    ASSERT_TRUE(folder.getChildFile("TALO Plexo.settings.kept-2001-01-01.bak").replaceWithText("mine"));

    ASSERT_TRUE(file.replaceWithText("today's"));
    const juce::File copy = plexo::KeepAside(file, juce::Time(2026, 11, 15, 12, 0));
    ASSERT_EQ(copy.getFileName(), "TALO Plexo.settings.kept-2026-12-15");
    EXPECT_EQ(copy.loadFileAsString(), "today's");
    const auto reports = plexo::TakeKeptAsideReports();
    ASSERT_EQ(reports.size(), 1);
    // The message tells the user where the file went, so it has to name the copy that really
    // exists, in quotation marks.
    EXPECT_TRUE(reports[0].contains("\"" + copy.getFileName() + "\"")) << reports[0];

    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        left.add(entry.getFile().getFileName());
    left.sort(false);
    // Hidden entries are listed here, so the program's own record of its copies shows up and is
    // taken out before comparing.
    left.removeString(".TALO Plexo.settings.kept-copies");
    // Eight entries: two named for 2001, today's copy and the five for 2099. Nothing was removed,
    // although more than five names begin like copies.
    EXPECT_EQ(left.joinIntoString("|"), "TALO Plexo.settings.kept-2001-01-01|TALO Plexo.settings.kept-2001-01-01.bak|"
                                        "TALO Plexo.settings.kept-2026-12-15|TALO Plexo.settings.kept-2099-01-01|"
                                        "TALO Plexo.settings.kept-2099-02-01|TALO Plexo.settings.kept-2099-03-01|"
                                        "TALO Plexo.settings.kept-2099-04-01|TALO Plexo.settings.kept-2099-05-01");
    EXPECT_TRUE(folder.getChildFile("TALO Plexo.settings.kept-2001-01-01").isSymbolicLink());
    EXPECT_EQ(precious.loadFileAsString(), "the user's own");
    root.deleteRecursively();
}

// The program's copies are ranked by when they were made, and only they are ever removed: entries named like
// copies (dated in the future, links, a folder of the user's), a copy the user changed since, and a clock that
// ran backwards change nothing. Seven bad starts leave the five copies made last, and all of the user's.
TEST(StartupKeepsUserFilesCopies, KeptCopiesRankedByAge)
{
    // Takes the target as text, so a link can also point at a name that does not exist.
    const auto link = [](const juce::String& target, const juce::File& at) {
        return ::symlink(target.toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
    };
    struct Case
    {
        const char* name;
        std::function<bool(const juce::File& folder, const juce::File& outside)> prepare; // the user's entries
        std::vector<juce::Time> clock;                         // the date of each of the seven keep-asides
        std::function<bool(const juce::File& firstCopy)> afterFirst; // what the user does to the first copy
        std::vector<int> copiesLeft;                           // whose contents stay, by keep-aside
    };
    // Seven identical times, so the date alone cannot rank the copies and the order in which they
    // were made has to decide.
    const std::vector<juce::Time> steady(7, juce::Time(2026, 11, 15, 12, 0));
    std::vector<juce::Time> backwards;
    // Runs from 2030 down to 2024. Ranking by date would keep rounds 0 to 4, while the expected
    // result is rounds 2 to 6.
    for (int i = 0; i < 7; ++i)
        backwards.push_back(juce::Time(2030 - i, 0, 1, 12, 0));
    const Case cases[] = {
        { "five future-dated files",
          [](const juce::File& f, const juce::File&) {
              for (int i = 1; i <= 5; ++i)
                  if (!f.getChildFile("TALO Plexo.rus.kept-2099-0" + juce::String(i) + "-01").replaceWithText("future"))
                      return false;
              return true;
          },
          steady, nullptr, { 2, 3, 4, 5, 6 } },
        { "future-dated links to a file and a folder outside",
          [&](const juce::File& f, const juce::File& out) {
              return link(out.getChildFile("precious.txt").getFullPathName(), f.getChildFile("TALO Plexo.rus.kept-2099-01-01"))
                     && link(out.getFullPathName(), f.getChildFile("TALO Plexo.rus.kept-2099-02-01"))
                     && link("nowhere", f.getChildFile("TALO Plexo.rus.kept-2099-03-01.7"));
          },
          steady, nullptr, { 2, 3, 4, 5, 6 } },
        { "a folder of the user's named like an old copy",
          [](const juce::File& f, const juce::File&) {
              return f.getChildFile("TALO Plexo.rus.kept-2001-01-01/album").createDirectory().wasOk()
                     && f.getChildFile("TALO Plexo.rus.kept-2001-01-01/album/song.wav").replaceWithText("a song")
                     && f.getChildFile("TALO Plexo.rus.kept-2001-01-02").replaceWithText("old notes");
          },
          steady, nullptr, { 2, 3, 4, 5, 6 } },
        { "a clock that runs backwards", nullptr, backwards, nullptr, { 2, 3, 4, 5, 6 } },
        { "a copy the user changed is the user's",
          nullptr, steady, [](const juce::File& first) { return first.appendText(" and more"); },
          { 0, 2, 3, 4, 5, 6 } },
        { "a copy replaced by a link is the user's",
          nullptr, steady,
          [&](const juce::File& first) {
              // The link keeps the copy's name but not its content, so round 0 is missing from the
              // expected list. Its survival is checked separately at the end.
              return first.deleteFile() && link("/etc/hostname", first);
          },
          { 2, 3, 4, 5, 6 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        (void) plexo::TakeKeptAsideReports();
        juce::TemporaryFile root;
        const juce::File folder = root.getFile().getChildFile("documents");
        const juce::File outside = root.getFile().getChildFile("outside");
        ASSERT_TRUE(folder.createDirectory() && outside.createDirectory());
        ASSERT_TRUE(outside.getChildFile("precious.txt").replaceWithText("the user's own"));
        if (c.prepare)
        {
            ASSERT_TRUE(c.prepare(folder, outside));
        }
        // Maps each relative name to its content, with "->" and the target for links and "/" for
        // folders, so a changed kind is noticed as well. Links are not followed, and hidden files
        // are left out because the program's record of copies changes with each call.
        const auto snapshot = [&folder] {
            std::map<juce::String, juce::String> seen;
            for (const auto& e : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories
                                                                    | juce::File::ignoreHiddenFiles,
                                                                juce::File::FollowSymlinks::no))
            {
                const juce::File f = e.getFile();
                seen[f.getRelativePathFrom(folder)] = f.isSymbolicLink() ? "->" + f.getLinkedTarget().getFullPathName()
                                                      : f.isDirectory()  ? juce::String("/")
                                                                         : f.loadFileAsString();
            }
            return seen;
        };
        // Taken before the first keep-aside, so it holds only the user's entries and none of the
        // program's copies.
        const auto users = snapshot();

        const juce::File file = folder.getChildFile("TALO Plexo.rus");
        std::vector<juce::File> copies;
        for (size_t i = 0; i < c.clock.size(); ++i)
        {
            ASSERT_TRUE(file.replaceWithText("session " + juce::String((int) i)));
            copies.push_back(plexo::KeepAside(file, c.clock[i]));
            ASSERT_NE(copies.back(), juce::File()) << i;
            // Checked after each round, because a clean-up that ranked the new copy as oldest
            // would delete it at once, even if the final count were right.
            ASSERT_EQ(copies.back().loadFileAsString(), "session " + juce::String((int) i)) << "the copy just made stays";
            if (i == 0 && c.afterFirst)
            {
                ASSERT_TRUE(c.afterFirst(copies[0]));
            }
        }

        const auto after = snapshot();
        // Looks up only the user's entries. The copies made since are additional names in the
        // second snapshot and do not count as differences.
        for (const auto& [name, what] : users)
        {
            const auto found = after.find(name);
            EXPECT_TRUE(found != after.end() && found->second == what) << name << " " << what;
        }
        std::vector<int> left;
        // A round survives if its file still begins with its own text. The prefix test lets the
        // changed copy "session 0 and more" count as round 0, while a link to other content does
        // not.
        for (size_t i = 0; i < copies.size(); ++i)
            if (copies[i].existsAsFile() && copies[i].loadFileAsString().startsWith("session " + juce::String((int) i)))
                left.push_back(static_cast<int>(i));
        EXPECT_EQ(left, c.copiesLeft);
        if (c.afterFirst)
        {
            // Accepts a link whose target does not exist, for which exists alone would be false.
            EXPECT_TRUE(copies[0].exists() || copies[0].isSymbolicLink()) << "what the user made of it stays";
        }
        EXPECT_EQ(outside.getChildFile("precious.txt").loadFileAsString(), "the user's own");
    }
    (void) plexo::TakeKeptAsideReports();
}
