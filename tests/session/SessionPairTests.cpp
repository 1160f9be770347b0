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

#include <sys/stat.h>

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
    // A folder where the previous pads would be kept: the new pads are not written, even for root.
    ASSERT_TRUE(plexo::PreviousPadsFile(padsFile).createDirectory());
    const auto failed = plexo::SaveSessionAndPads(SessionOf(newSave), PadsOf(newSave).get(), sessionFile, padsFile);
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
