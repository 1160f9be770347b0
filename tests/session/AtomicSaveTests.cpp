/*
 * Checks that saving a document either replaces the target file whole or leaves it as it was, with
 * no extra file left beside it. The fixture gives each test a temporary folder and a target path
 * inside it; the tests save through SaveSessionFile, SavePadsFile or WriteFileAtomically, then
 * look at the file's contents, its mode or the folder's listing. FileSizeLimit provokes a failure
 * partway through a write. The last two tests do without the fixture: one saves with no path
 * given, the other checks the length bound of ReadRegularFile.
 */
#include "SessionTestSupport.h"

#include "session/PadsFile.h"
#include "session/SafeFileIO.h"
#include "session/SessionFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace plexo::test;

namespace {

class AtomicSave : public ::testing::Test
{
protected:
    // createTempFile only picks an unused name, so the directory itself has to be made here.
    AtomicSave() { folder.createDirectory(); }
    ~AtomicSave() override { folder.deleteRecursively(); }

    // Lists subfolders as well as files, so any leftover entry shows up. Sorting makes the result
    // independent of the order the file system returns.
    juce::StringArray FolderContents() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
            names.add(entry.getFile().getFileName());
        names.sort(false);
        return names;
    }

    juce::File folder = juce::File::createTempFile("plexo-atomic");
    // Must stay declared after folder, from which it is initialised.
    juce::File target = folder.getChildFile("TALO Plexo.rus");
};

/** Makes every write past `bytes` in a file fail (EFBIG) while it lives. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process; with the signal ignored, the write
        // returns an error instead. This has to precede lowering the limit.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        // Only the soft limit drops. The hard limit stays, so the destructor can raise the soft
        // one again without privileges.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undoes the constructor in reverse, so the signal is still ignored for as long as the low
    // limit applies.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

} // namespace

TEST_F(AtomicSave, AWriteFailingMidwayKeepsThePreviousFile)
{
    ASSERT_TRUE(SaveSessionFile(SessionData(), target.getFullPathName().toStdString()));
    const std::string previous = ReadText(target);
    {
        // The limit covers the whole process, hence the narrow scope. With a previous file of 500
        // bytes it would be 600: the write gets under way, then fails.
        FileSizeLimit limit(previous.size() + 100); // the four-device document is far longer
        EXPECT_FALSE(SaveSessionFile(FourDeviceRecord(), target.getFullPathName().toStdString()));
    }
    EXPECT_EQ(ReadText(target), previous);
    EXPECT_EQ(FolderContents(), juce::StringArray({ "TALO Plexo.rus" }));
}

TEST_F(AtomicSave, ASuccessfulSaveReplacesTheFileAndLeavesNoTemporary)
{
    ASSERT_TRUE(target.replaceWithText("old contents"));
    ASSERT_TRUE(SaveSessionFile(FourDeviceRecord(), target.getFullPathName().toStdString()));
    EXPECT_EQ(ReadText(target), ReadText(Fixture("session/four_devices.rus")));
    EXPECT_EQ(FolderContents(), juce::StringArray({ "TALO Plexo.rus" }));
}

// Saves run on the message thread and on the library's scan thread at the same time; each save's temporary name
// is drawn on its own thread (ThreadSanitizer, in the tsan build, reports any state the threads share).
TEST_F(AtomicSave, SavesFromSeveralThreadsAtOnceEachLandWhole)
{
    // 4 x 50 gives 200 distinct names, "0-0" to "3-49", so no two saves share a target.
    constexpr int threads = 4, filesEach = 50;
    std::vector<std::thread> savers;
    std::atomic<int> failures { 0 };
    for (int t = 0; t < threads; ++t)
        savers.emplace_back([&, t] {
            for (int i = 0; i < filesEach; ++i)
            {
                const auto name = juce::String(t) + "-" + juce::String(i);
                // Failures are only counted here and are checked once all threads have joined.
                if (!plexo::WriteFileAtomically(folder.getChildFile(name), ("bytes of " + name).toStdString()))
                    ++failures;
            }
        });
    for (auto& saver : savers)
        saver.join();

    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < filesEach; ++i)
        {
            const auto name = juce::String(t) + "-" + juce::String(i);
            EXPECT_EQ(folder.getChildFile(name).loadFileAsString(), "bytes of " + name);
        }
    EXPECT_EQ(FolderContents().size(), threads * filesEach); // no temporary file left
}

TEST_F(AtomicSave, UnopenablePathsReturnFalse)
{
    const auto pads = std::make_unique<plexo::KadraPadsData>();
    const juce::File missingFolder = folder.getChildFile("missing").getChildFile("TALO Plexo.rus");
    EXPECT_FALSE(SaveSessionFile(SessionData(), missingFolder.getFullPathName().toStdString()));
    EXPECT_FALSE(SavePadsFile(*pads, missingFolder.getFullPathName().toStdString()));
    EXPECT_FALSE(folder.getChildFile("missing").exists()); // no folder is made on the caller's behalf

    // A directory already holds the target's name; the save must fail and leave it in place.
    const juce::File aFolder = folder.getChildFile("a folder");
    ASSERT_TRUE(aFolder.createDirectory());
    EXPECT_FALSE(SaveSessionFile(SessionData(), aFolder.getFullPathName().toStdString()));
    EXPECT_TRUE(aFolder.isDirectory());
}

TEST_F(AtomicSave, KeepsThePermissionsOfTheReplacedFile)
{
    ASSERT_TRUE(target.replaceWithText("old"));
    // A newly created file normally has no execute bit, so finding one after the save shows the
    // mode was carried over.
    ASSERT_TRUE(target.setExecutePermission(true));
    ASSERT_TRUE(SaveSessionFile(SessionData(), target.getFullPathName().toStdString()));
    struct stat info {};
    ASSERT_EQ(::stat(target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);
}

TEST(AtomicSaveDocuments, SavingTheSessionCreatesTheApplicationFolder)
{
    TemporaryDocuments documents;
    ASSERT_FALSE(documents.Documents().exists());
    EXPECT_TRUE(SaveSessionFile(FourDeviceRecord()));
    EXPECT_EQ(ReadText(documents.Documents().getChildFile("TALO Plexo").getChildFile("TALO Plexo.rus")),
              ReadText(Fixture("session/four_devices.rus")));
}

TEST(AtomicSaveBoundedRead, RefusesFilesLongerThanTheBound)
{
    const juce::TemporaryFile temp;
    ASSERT_TRUE(temp.getFile().replaceWithText("0123456789"));
    std::string bytes;
    // The bound is inclusive: ten bytes pass at 10 and are refused at 9.
    EXPECT_EQ(plexo::files::ReadRegularFile(temp.getFile(), 10, bytes), plexo::files::WholeReadResult::ok);
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_EQ(plexo::files::ReadRegularFile(temp.getFile(), 9, bytes), plexo::files::WholeReadResult::tooLarge);
    // The buffer held the ten digits from the first read, so a refusal must clear it.
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(plexo::files::ReadRegularFile(temp.getFile().getSiblingFile("none"), 9, bytes),
              plexo::files::WholeReadResult::unopenable);
}
