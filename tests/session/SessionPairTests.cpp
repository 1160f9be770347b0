// The session and pads files are saved as a pair: wherever a save stops, the next start loads a session and
// the pads saved with it. Files without a save generation (older saves) load as before. Temporaries of a
// stopped save go at the next start, and files kept as symbolic links stay links.

#include "FakePads.h"
#include "SessionTestSupport.h"

#include "pads/FactorySoundData.h"
#include "session/SafeFileIO.h"
#include "session/SessionPair.h"
#include "session/SessionStartup.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plexo::test;

namespace {

/** Thrown from a step of the save: the save stops there as if the program had been killed. */
struct Stopped
{
};

/** One save's contents: the session's recordings counter and pad 0's name tell the saves apart. */
struct Save
{
    uint32_t recordings;
    const char* padName;
};

class PairFolder : public ::testing::Test
{
protected:
    PairFolder()
    {
        folder.createDirectory();
        padsFile.getParentDirectory().createDirectory();
    }
    ~PairFolder() override { folder.deleteRecursively(); }

    static SessionData SessionOf(const Save& save)
    {
        SessionData data = FourDeviceRecord();
        data.numTotalRecordings = save.recordings;
        return data;
    }

    static std::unique_ptr<plexo::KadraPadsData> PadsOf(const Save& save)
    {
        auto pads = std::make_unique<plexo::KadraPadsData>();
        (*pads)[0].name = save.padName;
        return pads;
    }

    /** Saves the pair, stopping at the named step ("" runs the whole save). */
    void SaveStoppingAt(const Save& save, const std::string& stopAt)
    {
        try
        {
            (void) plexo::SaveSessionAndPads(SessionOf(save), PadsOf(save).get(), sessionFile, padsFile,
                                             [&](const char* step) {
                                                 stepsSeen.push_back(step);
                                                 if (stopAt == step)
                                                     throw Stopped {};
                                             });
        }
        catch (const Stopped&)
        {
        }
    }

    /** What the next start loads: the session's counter and pad 0's name. */
    std::pair<uint32_t, std::string> Load()
    {
        ChangeLog log;
        FakeSession session(log);
        FakeBank bank;
        FakeAssigner assigner;
        const bool read = plexo::LoadSessionFiles(session, bank, assigner, sessionFile, padsFile,
                                                  &plexo::LookUpFactorySound<plexo::EmbeddedSound>);
        EXPECT_TRUE(read);
        EXPECT_FALSE(assigner.running.Get()) << "the saved pads were used, not the factory sounds";
        if (session.applied == nullptr)
            return {};
        return { session.applied->numTotalRecordings, bank.GetPad(0).name.Get().toStdString() };
    }

    juce::StringArray Temporaries() const
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
            if (entry.getFile().getFileName().contains(".tmp-"))
                found.add(entry.getFile().getFullPathName());
        return found;
    }

    juce::File folder = juce::File::createTempFile("plexo-pair");
    juce::File sessionFile = folder.getChildFile("TALO Plexo.rus");
    juce::File padsFile = folder.getChildFile("Sounds/TALO Plexo.pads");
    std::vector<std::string> stepsSeen;
};

const Save oldSave { 1, "old" };
const Save newSave { 2, "new" };
const Save newerSave { 3, "newer" };

/** Every step the save reports, in order, and "" for a save that runs to its end. */
const std::vector<std::string> saveSteps { "previous pads kept", "pads written aside", "pads replaced",
                                           "session written aside", "session replaced", "" };

class SaveIsAPair : public PairFolder, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(SaveIsAPair, AStopAtThisStepLeavesBothOldOrBothNew)
{
    SaveStoppingAt(oldSave, "");
    stepsSeen.clear();
    SaveStoppingAt(newSave, GetParam());
    if (!GetParam().empty())
    {
        EXPECT_EQ(stepsSeen.back(), GetParam()) << "the save reached the step";
    }

    const auto loaded = Load();
    const bool sessionNew = GetParam() == "session replaced" || GetParam().empty();
    EXPECT_EQ(loaded, sessionNew ? std::make_pair(2u, std::string("new")) : std::make_pair(1u, std::string("old")));
    EXPECT_TRUE(Temporaries().isEmpty()) << Temporaries().joinIntoString(", ");

    // The start left a whole pair behind: a later save stopped between its files still finds it.
    SaveStoppingAt(newerSave, "pads replaced");
    EXPECT_EQ(Load(), loaded);
    SaveStoppingAt(newerSave, "");
    EXPECT_EQ(Load(), std::make_pair(3u, std::string("newer")));
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveIsAPair, ::testing::ValuesIn(saveSteps),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.empty() ? "Complete" : info.param;
                             for (auto& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

using SaveIsAPairFiles = PairFolder;

TEST_F(SaveIsAPairFiles, OlderFilesWithoutAGenerationLoadAndPairWithTheFirstNewSave)
{
    // As an older program saved them: no generation in either file.
    ASSERT_TRUE(plexo::WriteFileAtomically(sessionFile, plexo::WriteSessionXml(SessionOf(oldSave))));
    ASSERT_TRUE(plexo::WriteFileAtomically(padsFile, plexo::WritePadsXml(*PadsOf(oldSave))));
    EXPECT_EQ(Load(), std::make_pair(1u, std::string("old")));

    SaveStoppingAt(newSave, "pads replaced");
    EXPECT_EQ(Load(), std::make_pair(1u, std::string("old")));

    // A file of the fixtures, written long before generations.
    ASSERT_TRUE(Fixture("session/four_devices.rus").copyFileTo(sessionFile));
    ASSERT_TRUE(Fixture("pads/full.pads").copyFileTo(padsFile));
    ChangeLog log;
    FakeSession session(log);
    FakeBank bank;
    FakeAssigner assigner;
    EXPECT_TRUE(plexo::LoadSessionFiles(session, bank, assigner, sessionFile, padsFile,
                                        &plexo::LookUpFactorySound<plexo::EmbeddedSound>));
    EXPECT_FALSE(assigner.running.Get());
}

TEST_F(SaveIsAPairFiles, TheGenerationIsBesideTheRecordSoReadersThatKnowNothingOfItReadTheSame)
{
    const SessionData data = SessionOf(newSave);
    const std::string withGeneration = plexo::WriteSessionXml(data, 42);
    const std::string without = plexo::WriteSessionXml(data);
    EXPECT_NE(withGeneration.find("\t<saveGeneration>42</saveGeneration>\n</cereal>"), std::string::npos)
        << withGeneration;
    // Without the one line, the document is the one older programs wrote and read.
    std::string stripped = withGeneration;
    stripped.erase(stripped.find("\t<saveGeneration>"), std::string("\t<saveGeneration>42</saveGeneration>\n").size());
    EXPECT_EQ(stripped, without);

    SessionData read;
    uint64_t generation = 0;
    ASSERT_TRUE(plexo::ReadSessionXml(withGeneration, read, &generation));
    EXPECT_EQ(generation, 42u);
    EXPECT_EQ(plexo::WriteSessionXml(read), without);
    auto pads = std::make_unique<plexo::KadraPadsData>();
    ASSERT_TRUE(plexo::ReadPadsXml(plexo::WritePadsXml(*PadsOf(newSave), 7), *pads, &generation));
    EXPECT_EQ(generation, 7u);
    EXPECT_EQ((*pads)[0].name, "new");
}

TEST_F(SaveIsAPairFiles, ASessionSavedAloneGoesWithThePadsOnDisk)
{
    SaveStoppingAt(oldSave, "");
    // The session's own saves during a run write the session only.
    EXPECT_TRUE(plexo::SaveSessionAndPads(SessionOf(newSave), nullptr, sessionFile, padsFile).isEmpty());
    EXPECT_EQ(Load(), std::make_pair(2u, std::string("old")));
}

TEST_F(SaveIsAPairFiles, PadsThatCannotBeWrittenLeaveTheSessionPairedWithTheOldPads)
{
    SaveStoppingAt(oldSave, "");
    // The new pads cannot be put in place, even for root: their temporary file is gone before the rename.
    const auto failed = plexo::SaveSessionAndPads(
        SessionOf(newSave), PadsOf(newSave).get(), sessionFile, padsFile, [&](const char* step) {
            if (std::string(step) != "pads written aside")
                return;
            for (const auto& temporary : padsFile.getParentDirectory().findChildFiles(
                     juce::File::findFiles, false, "." + padsFile.getFileName() + ".tmp-*"))
            {
                EXPECT_TRUE(temporary.deleteFile());
            }
        });
    EXPECT_EQ(failed, juce::StringArray { padsFile.getFullPathName() });
    uint64_t generation = 1;
    SessionData read;
    ASSERT_TRUE(plexo::ReadSessionFile(sessionFile, read, &generation));
    EXPECT_EQ(read.numTotalRecordings, 2u);
    EXPECT_NE(generation, 0u);
    EXPECT_EQ(Load(), std::make_pair(2u, std::string("old"))) << "still the partner of the pads saved before";
}

TEST_F(PairFolder, SaveTemporariesRemovedBesideTheFilesAndTheirLinkTargets)
{
    SaveStoppingAt(oldSave, "");
    // A stopped save leaves a temporary beside each file it was writing.
    SaveStoppingAt(newSave, "pads written aside");
    SaveStoppingAt(newSave, "session written aside");
    ASSERT_EQ(Temporaries().size(), 2);
    const juce::File userFile = padsFile.getSiblingFile("TALO Plexo.pads notes.txt");
    ASSERT_TRUE(userFile.replaceWithText("mine"));
    (void) Load();
    EXPECT_TRUE(Temporaries().isEmpty()) << Temporaries().joinIntoString(", ");
    EXPECT_TRUE(userFile.existsAsFile());
}

TEST_F(PairFolder, SymlinkedFilesStayLinks)
{
    // The user keeps both files in a dotfiles folder and links them into place.
    const juce::File dotfiles = folder.getChildFile("dotfiles");
    ASSERT_TRUE(dotfiles.createDirectory());
    const juce::File sessionTarget = dotfiles.getChildFile("plexo.rus");
    const juce::File padsTarget = dotfiles.getChildFile("plexo.pads");
    ASSERT_TRUE(sessionTarget.replaceWithText("x"));
    ASSERT_TRUE(padsTarget.replaceWithText("x"));
    ASSERT_EQ(::symlink(sessionTarget.getFullPathName().toRawUTF8(), sessionFile.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(::symlink("../dotfiles/plexo.pads", padsFile.getFullPathName().toRawUTF8()), 0); // a relative link

    SaveStoppingAt(oldSave, "");
    SaveStoppingAt(newSave, "");
    for (const auto& [link, target] : { std::pair { sessionFile, sessionTarget }, std::pair { padsFile, padsTarget } })
    {
        EXPECT_TRUE(link.isSymbolicLink()) << link.getFullPathName();
        EXPECT_EQ(plexo::FollowLinks(link), target);
    }
    EXPECT_EQ(Load(), std::make_pair(2u, std::string("new")));
    SessionData read;
    ASSERT_TRUE(plexo::ReadSessionFile(sessionTarget, read));
    EXPECT_EQ(read.numTotalRecordings, 2u);
    EXPECT_TRUE(Temporaries().isEmpty());
}

} // namespace

namespace {

/** What stands at the previous pads file's name before a save. */
enum class AtPrevious
{
    folderWithAFile,
    linkToAUserFile,
    danglingLink,
    mode000File,
    fifo
};

struct PreviousCase
{
    const char* name;
    AtPrevious what;
};

class PreviousPadsFileIsOurs : public PairFolder, public ::testing::WithParamInterface<PreviousCase>
{
};

} // namespace

// The previous pads file is the program's own: whatever stands at its name, the pair save writes a new file
// there with the program's own mode, reads and writes nothing through a link, and keeps a folder or a FIFO
// aside rather than being blocked by it or removing it. A later stopped save is still repaired from it.
TEST_P(PreviousPadsFileIsOurs, WhatStandsThereIsReplacedAndNothingThroughItChanges)
{
    const juce::File previous = plexo::PreviousPadsFile(padsFile);
    const juce::File userFile = folder.getChildFile("mine/notes.txt");
    ASSERT_TRUE(userFile.getParentDirectory().createDirectory() && userFile.replaceWithText("the user's own"));
    SaveStoppingAt(oldSave, "");
    (void) previous.deleteFile();
    const auto link = [&](const juce::File& target) {
        return ::symlink(target.getFullPathName().toRawUTF8(), previous.getFullPathName().toRawUTF8()) == 0;
    };
    switch (GetParam().what)
    {
        case AtPrevious::folderWithAFile:
            ASSERT_TRUE(previous.createDirectory() && previous.getChildFile("inside.txt").replaceWithText("inside"));
            break;
        case AtPrevious::linkToAUserFile: ASSERT_TRUE(link(userFile)); break;
        case AtPrevious::danglingLink: ASSERT_TRUE(link(folder.getChildFile("mine/nothing.txt"))); break;
        case AtPrevious::mode000File:
            ASSERT_TRUE(previous.replaceWithText("stale"));
            ASSERT_EQ(::chmod(previous.getFullPathName().toRawUTF8(), 0), 0);
            break;
        case AtPrevious::fifo: ASSERT_EQ(::mkfifo(previous.getFullPathName().toRawUTF8(), 0600), 0); break;
    }

    const auto failed = plexo::SaveSessionAndPads(SessionOf(newSave), PadsOf(newSave).get(), sessionFile, padsFile);
    EXPECT_TRUE(failed.isEmpty()) << failed.joinIntoString(", ");

    struct stat info {};
    ASSERT_EQ(::lstat(previous.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    const mode_t ownMode = 0666 & ~[] { const mode_t m = ::umask(0); ::umask(m); return m; }();
    EXPECT_EQ(info.st_mode & 07777, ownMode);
    auto kept = std::make_unique<plexo::KadraPadsData>();
    ASSERT_TRUE(plexo::ReadPadsFile(previous, *kept));
    EXPECT_EQ((*kept)[0].name, "old");

    // Nothing a link led to changed or came to be; a folder's contents were kept aside, not removed.
    EXPECT_EQ(userFile.loadFileAsString(), "the user's own");
    EXPECT_FALSE(folder.getChildFile("mine/nothing.txt").exists());
    if (GetParam().what == AtPrevious::folderWithAFile || GetParam().what == AtPrevious::fifo)
    {
        const auto copies = padsFile.getParentDirectory().findChildFiles(
            juce::File::findFilesAndDirectories, false, previous.getFileName() + ".kept-*");
        ASSERT_EQ(copies.size(), 1);
        if (GetParam().what == AtPrevious::folderWithAFile)
        {
            EXPECT_EQ(copies[0].getChildFile("inside.txt").loadFileAsString(), "inside");
        }
    }
    (void) plexo::TakeKeptAsideReports();

    // The file serves its purpose: a save stopped between the pads and the session is repaired from it.
    SaveStoppingAt(newerSave, "pads replaced");
    EXPECT_EQ(Load(), std::make_pair(2u, std::string("new")));
}

INSTANTIATE_TEST_SUITE_P(Standing, PreviousPadsFileIsOurs,
                         ::testing::Values(PreviousCase { "FolderWithAFile", AtPrevious::folderWithAFile },
                                           PreviousCase { "LinkToAUserFile", AtPrevious::linkToAUserFile },
                                           PreviousCase { "DanglingLink", AtPrevious::danglingLink },
                                           PreviousCase { "Mode000File", AtPrevious::mode000File },
                                           PreviousCase { "Fifo", AtPrevious::fifo }),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

/** How the Sounds folder refuses the start-up's repair: mounted read-only, or a full file system. */
enum class Refusal
{
    readOnly,
    full
};

class FailedRepairKeepsThePair : public PairFolder, public ::testing::WithParamInterface<Refusal>
{
protected:
    /** In a mount namespace of its own, so the mounts are the child's alone: Sounds made read-only or full. */
    bool RefuseWrites(Refusal how)
    {
        const std::string sounds = padsFile.getParentDirectory().getFullPathName().toStdString();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        if (how == Refusal::readOnly)
            return ::mount(sounds.c_str(), sounds.c_str(), nullptr, MS_BIND, nullptr) == 0
                   && ::mount(nullptr, sounds.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        // A small file system over the folder, holding what the folder held, filled to the last byte.
        const juce::File staging = folder.getChildFile("staging");
        if (!padsFile.getParentDirectory().copyDirectoryTo(staging)
            || ::mount("tmpfs", sounds.c_str(), "tmpfs", 0, "size=1m") != 0
            || !staging.copyDirectoryTo(padsFile.getParentDirectory()))
            return false;
        const juce::File filler = padsFile.getSiblingFile("filler");
        juce::FileOutputStream out(filler);
        const std::vector<char> block(4096, 'x');
        while (out.write(block.data(), block.size()) && out.getStatus().wasOk())
            out.flush();
        return true;
    }

    bool AllowWrites(Refusal how)
    {
        const std::string sounds = padsFile.getParentDirectory().getFullPathName().toStdString();
        if (how == Refusal::readOnly)
            return ::mount(nullptr, sounds.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0;
        return padsFile.getSiblingFile("filler").deleteFile();
    }
};

} // namespace

// A save was stopped between the pads and the session, and at the next start the pads folder cannot be
// written, so the repair cannot put the session's pads back: the unfinished pads stay on disk. The run uses
// the session's own pads, and every save it makes (the session alone, the quit's pair whose pads cannot be
// written) pairs the session with those, so a crash afterwards still loads what the run showed.
TEST_P(FailedRepairKeepsThePair, TheRunsSavesPairWithThePadsItApplied)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounts need root";
    SaveStoppingAt(oldSave, "");
    SaveStoppingAt(newSave, "pads replaced"); // the session names "old", the pads file holds "new"

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        // The child's failures are printed by it; its exit status tells the parent.
        const auto run = [&] {
            ASSERT_TRUE(RefuseWrites(GetParam()));
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(Load(), std::make_pair(1u, std::string("old")));
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("could not be put back"), std::string::npos) << said;
            EXPECT_EQ(said.find("were used"), std::string::npos) << said;

            // The run's own saves: the session alone, then the quit's pair, whose pads cannot be written.
            EXPECT_TRUE(plexo::SaveSessionAndPads(SessionOf({ 4, "-" }), nullptr, sessionFile, padsFile).isEmpty());
            EXPECT_EQ(plexo::SaveSessionAndPads(SessionOf({ 5, "edited" }), PadsOf({ 5, "edited" }).get(),
                                                sessionFile, padsFile),
                      juce::StringArray { padsFile.getFullPathName() });

            // A crash; the folder can be written again at the next start.
            ASSERT_TRUE(AllowWrites(GetParam()));
            EXPECT_EQ(Load(), std::make_pair(5u, std::string("old")));
            EXPECT_FALSE(plexo::PreviousPadsFile(padsFile).exists()) << "the repair was made";
        };
        run();
        std::cout.flush();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
}

INSTANTIATE_TEST_SUITE_P(Sounds, FailedRepairKeepsThePair, ::testing::Values(Refusal::readOnly, Refusal::full),
                         [](const auto& info) { return std::string(info.param == Refusal::readOnly ? "ReadOnly" : "Full"); });
