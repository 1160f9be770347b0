// The application settings and their file.

#include "FileTree.h"
#include "Fixtures.h"
#include "app/ApplicationSettings.h"

#include "session/SafeFileIO.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <sys/stat.h>

namespace {

// The tests here drive an application's settings from property changes, through the delayed save,
// to the file on disk and back into a second settings object. They call the timer callback by hand
// instead of waiting three seconds, then finish the background write before looking at the file.
// Each fixture has its own temporary root, and a settings object is given a folder two levels
// below it. Later suites put awkward things at the settings path first: damaged content, leftover
// temporaries or a symbolic link. They check that the user's data survives and that saving still
// works.
class ApplicationSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.getFile().createDirectory()); }
    // Only a path: SetUp makes the root but neither level below it. A test that plants a file here
    // must create the folder first, while the others rely on the save to create it.
    juce::File Folder() const { return root.getFile().getChildFile("config").getChildFile("TALO"); }
    juce::File SettingsFile() const { return Folder().getChildFile("TALO Plexo.settings"); }
    juce::TemporaryFile root;
};

// With no file present the defaults themselves count as unsaved, so construction alone starts the
// delay. The final comparison covers the whole text, so a changed default, row order or layout
// also fails it.
TEST_F(ApplicationSettingsTest, FirstStartSavedEqualsTheFixtureAfterTheSaveDelay)
{
    ApplicationSettings settings(Folder());
    EXPECT_EQ(settings.GetFile(), SettingsFile());
    EXPECT_EQ(settings.outputDevice.Get(), "");
    EXPECT_EQ(settings.monitorMix.Get(), ApplicationSettings::micsExcluded);
    EXPECT_EQ(settings.recording.Get(), ApplicationSettings::stereo);
    EXPECT_EQ(settings.latency.Get(), ApplicationSettings::low);
    EXPECT_EQ(settings.compression.Get(), ApplicationSettings::wav);
    EXPECT_TRUE(settings.tooltips.Get());
    EXPECT_EQ(settings.windowState.Get(), "");
    EXPECT_EQ(settings.language.Get(), "en");
    EXPECT_FALSE(settings.dontCheckManifest.Get());

    EXPECT_FALSE(SettingsFile().exists()) << "nothing is written before the delay";
    EXPECT_TRUE(settings.IsSavePending());
    EXPECT_EQ(settings.getTimerInterval(), 3000);
    // The pending state ends when the timer hands the values to the delayed write, not when the
    // file is complete. That is why FinishDelayedSave must come before the file is read.
    settings.timerCallback(); // the delay has passed
    EXPECT_FALSE(settings.IsSavePending());
    settings.FinishDelayedSave();
    EXPECT_EQ(SettingsFile().loadFileAsString(), plexo::test::Fixture("settings/first-start.settings").loadFileAsString());
}

TEST_F(ApplicationSettingsTest, ChangedValuesAreWrittenAndReadBack)
{
    {
        ApplicationSettings settings(Folder());
        // Writes the first-start defaults at once, so the timer checked below was started by the
        // changes that follow and not by construction.
        settings.Save();
        settings.latency.Set(ApplicationSettings::ultraLow);
        settings.tooltips.Set(false);
        settings.outputDevice.Set("Speakers");
        settings.windowState.Set("0 0 1200 519");
        EXPECT_EQ(settings.getTimerInterval(), 3000);
        settings.timerCallback();
        settings.FinishDelayedSave();
        const auto xml = juce::parseXML(SettingsFile());
        ASSERT_NE(xml, nullptr);
        // Returns a marker for an absent row, so a value that was not written shows up differently
        // from one written as an empty string.
        auto valueOf = [&](const char* key) {
            for (auto* e : xml->getChildIterator())
                if (e->getStringAttribute("name") == key)
                    return e->getStringAttribute("val");
            return juce::String("<missing>");
        };
        // Enumerations are stored as their number and booleans as 0 or 1: ultraLow becomes "0" and
        // false becomes "0".
        EXPECT_EQ(valueOf("Latency"), "0");
        EXPECT_EQ(valueOf("Tooltips"), "0");
        EXPECT_EQ(valueOf("OutputDevice"), "Speakers");
    }
    // A second object on the same folder has only the file to go by, so these values prove the
    // round trip and not just what the first object held in memory.
    ApplicationSettings again(Folder());
    EXPECT_EQ(again.latency.Get(), ApplicationSettings::ultraLow);
    EXPECT_FALSE(again.tooltips.Get());
    EXPECT_EQ(again.outputDevice.Get(), "Speakers");
    EXPECT_EQ(again.windowState.Get(), "0 0 1200 519");
    EXPECT_FALSE(again.IsSavePending()) << "loading writes nothing back";
}

// Two kinds of change must not start a save: a new value in a property that has no row in the
// file, and setting a stored property to the value it already has.
TEST_F(ApplicationSettingsTest, UnstoredAndUnchangedValuesWriteNothing)
{
    ApplicationSettings settings(Folder());
    // Clears the save that a first start leaves pending. Without it the checks for no pending save
    // and no running timer would fail for an unrelated reason.
    ASSERT_TRUE(settings.Save());
    const auto before = SettingsFile().loadFileAsString();

    settings.compression.Set(ApplicationSettings::mp3);
    settings.closeAction.Set(static_cast<ApplicationSettings::CloseActionType>(1));
    settings.latency.Set(ApplicationSettings::low); // unchanged
    settings.tooltips.Set(true);                    // unchanged
    EXPECT_FALSE(settings.IsSavePending());
    EXPECT_FALSE(settings.isTimerRunning());
    // An explicit save writes the current values, and the text still comes out the same because
    // compression and closeAction are not part of it.
    settings.Save();
    EXPECT_EQ(SettingsFile().loadFileAsString(), before);

    // Since the mp3 choice was not stored, a new object starts again with wav and the default
    // close action.
    ApplicationSettings again(Folder());
    EXPECT_EQ(again.compression.Get(), ApplicationSettings::wav);
    EXPECT_EQ(again.closeAction.Get(), ApplicationSettings::closeActionDefault);
}

// An enumeration number outside its range is replaced by that setting's default, while valid rows
// in the same file are kept. The replacement happens in memory only: no save is pending
// afterwards.
TEST_F(ApplicationSettingsTest, FixtureRowsAreReadAndOutOfRangeEnumerationsGiveTheirDefault)
{
    ASSERT_TRUE(Folder().createDirectory());
    ASSERT_TRUE(plexo::test::Fixture("settings/out-of-range.settings").copyFileTo(SettingsFile()));
    ApplicationSettings settings(Folder());
    EXPECT_FALSE(settings.tooltips.Get());
    EXPECT_EQ(settings.monitorMix.Get(), ApplicationSettings::micsExcluded);   // "7"
    EXPECT_EQ(settings.latency.Get(), ApplicationSettings::low);               // "-1"
    EXPECT_EQ(settings.recording.Get(), ApplicationSettings::multitrack);      // "1"
    EXPECT_EQ(settings.outputDevice.Get(), "Studio Monitors");
    EXPECT_EQ(settings.windowState.Get(), "0 0 1100 519");
    EXPECT_TRUE(settings.dontCheckManifest.Get());
    EXPECT_FALSE(settings.IsSavePending());
}

// The cap must be a whole positive number. "1048576" is taken as it stands, while a missing row,
// "-5", "0" and "12abc" all give the default, so "12abc" is not read as 12.
TEST_F(ApplicationSettingsTest, TheApplicationUpdateKeyAndCapAreReadAndWrittenBackUnchanged)
{
    const juce::String key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    struct Case
    {
        const char* capText;   // "" for no row
        juce::int64 cap;
    } cases[] = {
        { "", ApplicationSettings::defaultAppArchiveMaxBytes }, { "1048576", 1048576 },
        { "-5", ApplicationSettings::defaultAppArchiveMaxBytes }, { "12abc", ApplicationSettings::defaultAppArchiveMaxBytes },
        { "0", ApplicationSettings::defaultAppArchiveMaxBytes },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.capText);
        ASSERT_TRUE(Folder().createDirectory());
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
        xml << "  <VALUE name=\"DontCheckManifest\" val=\"0\"/>\n";
        xml << "  <VALUE name=\"UpdatePublicKey\" val=\"" << key << "\"/>\n";
        // The empty case leaves the row out altogether, which is different from a row with an
        // empty value.
        if (juce::String(c.capText).isNotEmpty())
            xml << "  <VALUE name=\"AppArchiveMaxBytes\" val=\"" << c.capText << "\"/>\n";
        xml << "</PROPERTIES>\n";
        ASSERT_TRUE(SettingsFile().replaceWithText(xml));
        // Compared again after the settings object has been destroyed, so neither loading nor
        // destruction may rewrite the file, even when the cap in it was rejected.
        const auto before = SettingsFile().loadFileAsString();
        {
            ApplicationSettings settings(Folder());
            EXPECT_EQ(settings.updatePublicKey.Get(), key);
            EXPECT_EQ(settings.appArchiveMaxBytes.Get(), c.cap);
            EXPECT_FALSE(settings.IsSavePending()) << "reading writes nothing back";
        }
        EXPECT_EQ(SettingsFile().loadFileAsString(), before);
    }
    // Starts from the file of the last case, whose cap was "0", and shows that a valid cap set in
    // the program replaces it and is read back.
    ApplicationSettings settings(Folder());
    settings.appArchiveMaxBytes.Set(2048);
    settings.Save();
    EXPECT_EQ(ApplicationSettings(Folder()).appArchiveMaxBytes.Get(), 2048);
}

TEST_F(ApplicationSettingsTest, AFailedSaveReturnsFailureKeepsValuesAndSetsTheFlag)
{
    // A plain file where the settings folder should be: the folder cannot be made, even for root.
    ASSERT_TRUE(Folder().getParentDirectory().createDirectory());
    // Needs the parent folder made just above. With a file at this path the save can neither
    // create the folder nor put anything inside it.
    ASSERT_TRUE(Folder().replaceWithText("not a folder"));
    ApplicationSettings settings(Folder());
    settings.latency.Set(ApplicationSettings::ultraLow);
    EXPECT_FALSE(settings.Save());
    EXPECT_TRUE(settings.saveFailed.Get());
    // A failed save must leave the values counted as unsaved, otherwise a later save would have no
    // reason to retry them.
    EXPECT_TRUE(settings.IsSavePending());
    EXPECT_EQ(settings.latency.Get(), ApplicationSettings::ultraLow);

    // With the obstacle gone the delayed save can make the folder itself, so this also covers
    // recovery through the timer and not only through Save.
    ASSERT_TRUE(Folder().deleteFile());
    settings.tooltips.Set(false);
    settings.timerCallback();
    settings.FinishDelayedSave();
    EXPECT_FALSE(settings.saveFailed.Get()) << "a later successful save clears the flag";
    EXPECT_TRUE(SettingsFile().exists());
}

// The delayed save writes beside the window's thread: held on the disk (here by the test, as a busy disk holds
// an fsync), it keeps nobody waiting but the quit's save, which ends after it and is the last to reach the file.
// One that fails counts the values as unsaved again and says so.
TEST_F(ApplicationSettingsTest, TheDelayedSaveNeverHoldsTheWindowsThread)
{
    ApplicationSettings settings(Folder());
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false;
    // Runs on the delayed save's thread before it writes. It reports its arrival through entered,
    // then blocks until released is set, both guarded by the same mutex.
    settings.beforeDelayedWriteForTests = [&] {
        std::unique_lock<std::mutex> hold(lock);
        entered = true;
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
    };
    settings.latency.Set(ApplicationSettings::ultraLow);
    // If the write ran on the calling thread, this call would not return: released is set only
    // further down, so the test would hang here.
    settings.timerCallback(); // returns while its write is held
    {
        std::unique_lock<std::mutex> hold(lock);
        // Waits until the writer is really inside the hook. The time limit turns a write that does
        // not start into a failure instead of an endless wait.
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(60), [&] { return entered; }));
    }
    EXPECT_FALSE(SettingsFile().exists());
    settings.beforeDelayedWriteForTests = nullptr;
    // Changed while the older values are still held in the writer, so the file is right only if
    // the coming save is written after the held one.
    settings.tooltips.Set(false);

    // The quit's save waits for the held write, then writes the newer values over it.
    std::thread release([&] {
        // Gives Save time to be waiting already when the writer is let go. The expected values are
        // the same if the release comes earlier.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> hold(lock);
        released = true;
        changed.notify_all();
    });
    EXPECT_TRUE(settings.Save());
    release.join();
    EXPECT_FALSE(settings.saveFailed.Get());
    ApplicationSettings again(Folder());
    EXPECT_EQ(again.latency.Get(), ApplicationSettings::ultraLow);
    EXPECT_FALSE(again.tooltips.Get());

    // A delayed save that cannot write: the flag is set and the values wait for the next save.
    ASSERT_TRUE(Folder().deleteRecursively());
    ASSERT_TRUE(Folder().replaceWithText("not a folder"));
    settings.tooltips.Set(true);
    settings.timerCallback();
    // The write fails in the background, so its result can be checked only after this wait.
    // Pending, cleared when the timer fired, is then set again.
    settings.FinishDelayedSave();
    EXPECT_TRUE(settings.saveFailed.Get());
    EXPECT_TRUE(settings.IsSavePending());
    ASSERT_TRUE(Folder().deleteFile());
}

// An absolute path in the variable is used with the application's folder below it, and a relative
// one is ignored in favour of ~/.config. Both calls run in one process, so the folder must be
// worked out anew at each call.
TEST(ApplicationSettingsFolder, FollowsXdgConfigHome)
{
    // The environment belongs to the whole process, so the old value is put back for later tests.
    // A variable that was unset or empty ends up unset.
    const auto saved = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg-home", 1);
    EXPECT_EQ(ApplicationSettings::DefaultFolder().getFullPathName(), "/tmp/cfg-home/TALO");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(ApplicationSettings::DefaultFolder(), juce::File("~/.config/TALO"));
    if (saved.isNotEmpty())
        ::setenv("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace

namespace {

struct SettingsDamage
{
    // Becomes the last part of the generated test name, so it must be unique and use only
    // characters that GoogleTest accepts there.
    const char* name;
    std::function<void(const juce::File&)> make; // puts the damaged thing at the path
};

class StartupKeepsUserFiles : public ApplicationSettingsTest, public ::testing::WithParamInterface<SettingsDamage>
{
};

// A failed ASSERT returns from this helper only. The caller carries on, with the failure recorded
// against the running test.
void WriteBytes(const juce::File& f, const std::string& bytes)
{
    // replaceWithData deletes the file when given nothing, so an empty file is made apart.
    if (bytes.empty())
        ASSERT_TRUE(f.deleteFile() && f.create().wasOk());
    else
        ASSERT_TRUE(f.replaceWithData(bytes.data(), bytes.size()));
}

std::string GoodSettings() { return plexo::test::Fixture("settings/out-of-range.settings").loadFileAsString().toStdString(); }

} // namespace

// Whatever cannot be loaded is moved to a kept-* name beside the settings path, with its type and
// bytes unchanged, and the program starts on defaults. The following save must then succeed at the
// freed path.
TEST_P(StartupKeepsUserFiles, AnUnloadableSettingsFileIsKeptAsideAndDefaultsAreUsed)
{
    ASSERT_TRUE(Folder().createDirectory());
    GetParam().make(SettingsFile());
    struct stat before {};
    // lstat looks at the entry itself without opening it. Content is read only for regular files,
    // because opening a FIFO for reading can block until a writer appears.
    ASSERT_EQ(::lstat(SettingsFile().getFullPathName().toRawUTF8(), &before), 0);
    std::optional<std::string> bytes;
    const bool regular = S_ISREG(before.st_mode);
    if (regular)
    {
        bytes = plexo::test::BytesOf(SettingsFile());
        ASSERT_TRUE(bytes.has_value());
    }

    {
        ApplicationSettings settings(Folder());
        EXPECT_TRUE(settings.tooltips.Get()); // the default
        EXPECT_TRUE(settings.outputDevice.Get().isEmpty());
        EXPECT_TRUE(settings.Save());
    }

    // Directories are included in the search because the damaged entry may be one. Exactly one
    // match means the save did not put a second copy aside.
    const auto kept = Folder().findChildFiles(juce::File::findFilesAndDirectories, false, "TALO Plexo.settings.kept-*");
    ASSERT_EQ(kept.size(), 1);
    struct stat after {};
    ASSERT_EQ(::lstat(kept[0].getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    if (regular)
    {
        EXPECT_EQ(plexo::test::BytesOf(kept[0]), bytes);
    }
    EXPECT_TRUE(SettingsFile().existsAsFile()); // a fresh one
    (void) plexo::TakeKeptAsideReports();
}

// RandomBytes passes its length of 8 explicitly, since the text holds a zero byte that would
// otherwise end the string after five. The last argument names each instance after its damage.
INSTANTIATE_TEST_SUITE_P(
    SettingsTimesDamage, StartupKeepsUserFiles,
    ::testing::Values(
        SettingsDamage{ "Empty", [](const juce::File& f) { WriteBytes(f, ""); } },
        SettingsDamage{ "RandomBytes", [](const juce::File& f) { WriteBytes(f, std::string("\x01\xfe\x80<<\x00zz", 8)); } },
        SettingsDamage{ "Truncated",
                        [](const juce::File& f) { const auto t = GoodSettings(); WriteBytes(f, t.substr(0, t.size() / 2)); } },
        SettingsDamage{ "DeepNesting", [](const juce::File& f) { WriteBytes(f, std::string(100000, '<')); } },
        SettingsDamage{ "ExternalEntity",
                        [](const juce::File& f) {
                            // Apart from the external document type this is well formed and turns
                            // tooltips off. The test expects them on, so it also shows that no row
                            // is taken from such a file.
                            WriteBytes(f, "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES SYSTEM \"http://127.0.0.1:9/x.dtd\">"
                                          "<PROPERTIES><VALUE name=\"Tooltips\" val=\"0\"/></PROPERTIES>");
                        } },
        SettingsDamage{ "Directory", [](const juce::File& f) { ASSERT_TRUE(f.createDirectory()); } },
        SettingsDamage{ "Fifo", [](const juce::File& f) { ASSERT_EQ(::mkfifo(f.getFullPathName().toRawUTF8(), 0600), 0); } }),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

using SaveTemporariesRemoved = ApplicationSettingsTest;

TEST_F(SaveTemporariesRemoved, ASettingsSaveKilledHalfWayLeavesNothingAfterTheNextStart)
{
    ASSERT_TRUE(Folder().createDirectory());
    // JUCE's temporary name (a save by an older program) and ours; the user's own files beside them stay.
    const juce::File leftovers[] = { Folder().getChildFile("TALO Plexo_temp1f3a9c0d.settings"),
                                     Folder().getChildFile(".TALO Plexo.settings.tmp-7e2b") };
    // Near misses of the temporary names: "_template" merely begins like "_temp", and the second
    // has nothing after "_temp". A looser match would delete the user's files.
    const juce::File kept[] = { Folder().getChildFile("TALO Plexo_template.settings"),
                                Folder().getChildFile("TALO Plexo_temp.settings"), Folder().getChildFile("notes.txt") };
    for (const auto& f : leftovers)
        ASSERT_TRUE(f.replaceWithText("<PROPERTIES/>"));
    for (const auto& f : kept)
        ASSERT_TRUE(f.replaceWithText("mine"));

    ApplicationSettings settings(Folder());
    settings.latency.Set(ApplicationSettings::ultraLow);
    ASSERT_TRUE(settings.Save());
    for (const auto& f : leftovers)
        EXPECT_FALSE(f.exists()) << f.getFileName();
    // The count of four below is these three files plus the new settings file, so a temporary left
    // by this save would make it five.
    for (const auto& f : kept)
        EXPECT_TRUE(f.existsAsFile()) << f.getFileName();
    // The save itself leaves no temporary behind.
    EXPECT_EQ(Folder().getNumberOfChildFiles(juce::File::findFiles), 4);
}

using SymlinkedFilesStayLinks = ApplicationSettingsTest;

// Replacing the path itself would turn the link into a plain file and leave the target stale. The
// save must therefore update the target and keep the link.
TEST_F(SymlinkedFilesStayLinks, TheSettingsFileIsWrittenThroughItsLink)
{
    const juce::File dotfiles = root.getFile().getChildFile("dotfiles");
    ASSERT_TRUE(dotfiles.createDirectory() && Folder().createDirectory());
    const juce::File target = dotfiles.getChildFile("plexo.settings");
    ASSERT_TRUE(target.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                       "  <VALUE name=\"Latency\" val=\"1\"/>\n</PROPERTIES>\n"));
    ASSERT_EQ(::symlink(target.getFullPathName().toRawUTF8(), SettingsFile().getFullPathName().toRawUTF8()), 0);
    {
        ApplicationSettings settings(Folder());
        settings.latency.Set(ApplicationSettings::ultraLow);
        settings.windowState.Set("1 2 3 4");
        ASSERT_TRUE(settings.Save());
    }
    EXPECT_TRUE(SettingsFile().isSymbolicLink());
    EXPECT_TRUE(target.loadFileAsString().contains("<VALUE name=\"Latency\" val=\"0\"/>")) << target.loadFileAsString();
    // Counted twice because a temporary may have a name starting with a dot: the first count skips
    // hidden files and the second includes them.
    EXPECT_EQ(dotfiles.getNumberOfChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ(dotfiles.getNumberOfChildFiles(juce::File::findFiles, "*"), 1) << "no temporary left beside the target";
    ApplicationSettings again(Folder());
    EXPECT_EQ(again.latency.Get(), ApplicationSettings::ultraLow);
    EXPECT_EQ(again.windowState.Get(), "1 2 3 4");
}

} // namespace
