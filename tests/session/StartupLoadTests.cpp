/*
 * Checks how the session and pads files are loaded at startup and saved at shutdown, using fakes
 * in place of the live session, pad bank and sound assigner. Tests copy or write files into a
 * temporary folder, run the load, then inspect the fakes. Session and bank write to one shared
 * change log, so its entries show what was applied and in which order. Eight factory sounds are
 * expected when no usable session or pads file is found, and none when pads were loaded or belong
 * to a device.
 */
#include "FakePads.h"
#include "SessionTestSupport.h"

#include "pads/FactorySoundData.h"
#include "session/ApplicationFolders.h"
#include "session/SessionStartup.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace plexo::test;

namespace {

// GoogleTest builds a new fixture for each test, so files, log and fakes never carry over from one
// test to the next.
class StartupLoad : public ::testing::Test
{
protected:
    StartupLoad() : session(log)
    {
        // createTempFile only picks an unused name; the folder must exist before fixtures can be
        // copied into it.
        folder.createDirectory();
        bank.LogChangesTo(log);
    }

    ~StartupLoad() override { folder.deleteRecursively(); }

    // A fatal assertion leaves only this helper, not the calling test, so after a failed copy the
    // test goes on without the file.
    void WriteSession(const char* fixture) { ASSERT_TRUE(Fixture(fixture).copyFileTo(sessionFile)); }
    void WritePads(const char* fixture) { ASSERT_TRUE(Fixture(fixture).copyFileTo(padsFile)); }

    // The result tells whether a session was applied. It stays true when the pads file is missing
    // or unreadable, so tests check the assigner separately.
    bool Load() { return plexo::LoadSessionFiles(session, bank, assigner, sessionFile, padsFile,
                                                  &plexo::LookUpFactorySound<plexo::EmbeddedSound>); }

    void ExpectFactorySounds()
    {
        EXPECT_TRUE(assigner.running.Get());
        // One call starts the run, although eight tasks are queued.
        EXPECT_EQ(assigner.nextTaskCalls, 1);
        struct Expected
        {
            int pad;
            const char* file;
            FakePad::PressModeType pressMode;
        };
        const Expected expected[] = { { 0, "Airhorn.mp3", FakePad::OneShot },  { 1, "Record Scratch.mp3", FakePad::OneShot },
                                      { 2, "Fireball.mp3", FakePad::Toggle },   { 3, "Meow.mp3", FakePad::Toggle },
                                      { 4, "Surprise!.mp3", FakePad::Toggle },  { 5, "Ambulance.mp3", FakePad::Toggle },
                                      { 6, "Rimshot.mp3", FakePad::OneShot },   { 7, "Sad Trombone.mp3", FakePad::Toggle } };
        // Must be fatal: the loop below indexes eight tasks.
        ASSERT_EQ(assigner.tasks.size(), 8u);
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ(assigner.tasks[i].padIndex, expected[i].pad);
            EXPECT_EQ(assigner.tasks[i].fileName, expected[i].file);
            EXPECT_EQ(assigner.tasks[i].pressMode, expected[i].pressMode);
            EXPECT_NE(assigner.tasks[i].data, nullptr);
        }
    }

    void ExpectNoFactorySounds()
    {
        EXPECT_FALSE(assigner.running.Get());
        EXPECT_TRUE(assigner.tasks.empty());
        EXPECT_EQ(assigner.nextTaskCalls, 0);
    }

    // Members are initialised in declaration order: folder comes before the two paths built from
    // it, and log before the session that is constructed with it.
    juce::File folder = juce::File::createTempFile("plexo-startup");
    juce::File sessionFile = folder.getChildFile("TALO Plexo.rus");
    juce::File padsFile = folder.getChildFile("TALO Plexo.pads");
    ChangeLog log;
    FakeSession session;
    FakeBank bank;
    FakeAssigner assigner;
};

} // namespace

TEST_F(StartupLoad, WithoutSessionFileThePadsFileIsIgnoredAndFactorySoundsAssigned)
{
    WritePads("pads/full.pads");
    EXPECT_FALSE(Load());
    EXPECT_EQ(session.applied, nullptr);
    // The streamed message is evaluated only on failure, so front() is never called on an empty
    // log.
    EXPECT_TRUE(log.empty()) << log.front();
    ExpectFactorySounds();
}

TEST_F(StartupLoad, DeprecatedSessionVersionActsAsMissing)
{
    const std::string oldVersion = ReadText(Fixture("session/default.rus"));
    const auto at = oldVersion.find("<version>3</version>");
    // The replaced tag is 20 characters long: 9 for the opening tag, 1 for the digit and 10 for
    // the closing tag. The rest of the file stays as it was, so only the version can cause the
    // rejection.
    ASSERT_TRUE(sessionFile.replaceWithText(oldVersion.substr(0, at) + "<version>2</version>"
                                            + oldVersion.substr(at + 20)));
    WritePads("pads/full.pads");
    EXPECT_FALSE(Load());
    EXPECT_EQ(session.applied, nullptr);
    EXPECT_TRUE(log.empty());
    ExpectFactorySounds();
}

TEST_F(StartupLoad, SessionAppliedThenPadsInTheStoredOrder)
{
    WriteSession("session/four_devices.rus");
    WritePads("pads/full.pads");
    // Makes the live value differ from the stored one, so that loading raises a change for it. The
    // log is cleared afterwards because this Set is itself recorded.
    bank.pads[0].supported.Set(false);
    log.clear();

    EXPECT_TRUE(Load());
    ASSERT_NE(session.applied, nullptr);
    EXPECT_TRUE(*session.applied == FourDeviceRecord());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "SetSessionData(true)");

    // Members whose stored value equals the live one raise no change; the order itself is checked below.
    ChangeLog padZero;
    // Matches only at position 0, so "0.name" is kept while "10.name", which also contains "0.",
    // is not.
    for (const auto& entry : log)
        if (entry.rfind("0.", 0) == 0)
            padZero.push_back(entry);
    // Guards the size() - 2 index below.
    ASSERT_GE(padZero.size(), 3u);
    EXPECT_EQ(padZero.front(), "0.colour");
    EXPECT_EQ(padZero[padZero.size() - 2], "0.name");
    EXPECT_EQ(padZero.back(), "0.supported");

    EXPECT_EQ(bank.pads[0].soundPath.Get(), "/home/user/Documents/TALO Plexo/Sounds/1/Sound/Airhorn.mp3");
    // 4294901760 is 0xFFFF0000, opaque red in ARGB.
    EXPECT_EQ(bank.pads[0].colour.Get().getARGB(), 4294901760u);
    EXPECT_EQ(bank.pads[0].mixerAction.Get(), FakePad::FadeInOut);
    EXPECT_EQ(bank.pads[63].name.Get(), " trailing ");
    EXPECT_TRUE(bank.pads[63].voiceDisguiseOn.Get());
    EXPECT_EQ(bank.pads[5].fxInput1.Get(), 0); // the stored default, not the live default
    ExpectNoFactorySounds();
}

TEST_F(StartupLoad, PadMembersAreAppliedInTheStoredOrder)
{
    // A record that changes every member of a live default pad.
    auto records = std::make_unique<plexo::KadraPadsData>(FullPadsRecords());
    // Each value must differ from the live default, since an equal one raises no change and would
    // be absent from the log.
    KadraPadData& r = (*records)[0];
    r.fxInput4 = 5;
    r.reverb = { 1, true, 0.25f, 100.0f, 200.0f, 0.1f };
    r.echo = { 1, true, 100.0f, 200.0f, 0.5f, 0.25f, 0.75f };
    r.pitchShift = { 1, true, 3.0f };
    r.distortion = { 1, true, 0.2f };
    r.robot = { 1, true, 0.5f };
    r.voiceDisguise = { 1, true };
    ASSERT_TRUE(SavePadsFile(*records, padsFile.getFullPathName().toStdString()));
    WriteSession("session/default.rus");
    bank.pads[0].supported.Set(false);
    log.clear();

    Load();
    ChangeLog padZero;
    for (const auto& entry : log)
        if (entry.rfind("0.", 0) == 0)
            padZero.push_back(entry);
    ChangeLog expected;
    for (const char* member :
         { "colour", "soundPath", "pressMode", "mode", "loop", "replay", "triggerMode", "mixerAction", "censorCustom",
           "censorPath", "fadeInSeconds", "fadeOutSeconds", "fadeExcludeHost", "fxInput1", "fxInput2", "fxInput3",
           "fxInput4", "reverbOn", "reverbMix", "reverbLowCut", "reverbHighCut", "reverbModel", "echoOn", "echoLowCut",
           "echoHighCut", "echoDelay", "echoMix", "echoDecay", "pitchShiftOn", "pitchShiftSemitones", "distortionOn",
           "distortionIntensity", "robotOn", "robotMix", "voiceDisguiseOn", "name", "supported" })
        expected.push_back(std::string("0.") + member);
    // Compares whole lists, so a missing, extra, repeated or swapped member fails.
    EXPECT_EQ(padZero, expected);
    EXPECT_EQ(log.front(), "SetSessionData(true)");
}

TEST_F(StartupLoad, UnreadablePadsFileAfterAppliedSessionGivesFactorySounds)
{
    WriteSession("session/default.rus");
    std::string pads = ReadText(Fixture("pads/full.pads"));
    // Half of the file leaves the XML cut off.
    ASSERT_TRUE(padsFile.replaceWithText(pads.substr(0, pads.size() / 2)));
    EXPECT_TRUE(Load());
    // A single entry proves that no pad was changed: a broken file is not applied in part.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front(), "SetSessionData(true)");
    ExpectFactorySounds();
}

TEST_F(StartupLoad, MissingPadsFileAfterAppliedSessionGivesFactorySounds)
{
    WriteSession("session/default.rus");
    EXPECT_TRUE(Load());
    EXPECT_EQ(log, ChangeLog{ "SetSessionData(true)" });
    ExpectFactorySounds();
}

TEST_F(StartupLoad, PadsOfADeviceAreNeitherAppliedNorSaved)
{
    WriteSession("session/four_devices.rus");
    WritePads("pads/full.pads");
    const juce::Time before = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1);
    // Backdated by an hour so that even a rewrite with identical bytes would show in the
    // modification time.
    ASSERT_TRUE(padsFile.setLastModificationTime(before));
    const std::string bytes = ReadText(padsFile);
    // With this device UID set, the load leaves the pads alone and assigns no factory sounds
    // either.
    bank.deviceUID.Set({ 12345, 16 });

    EXPECT_TRUE(Load());
    EXPECT_EQ(log, ChangeLog{ "SetSessionData(true)" });
    ExpectNoFactorySounds();

    // Gives the bank something new to save, so unchanged bytes prove that nothing was written.
    bank.pads[0].name.Set("changed");
    EXPECT_FALSE(plexo::SavePadsAtShutdown(bank, padsFile));
    EXPECT_EQ(ReadText(padsFile), bytes);
    // Compared in whole seconds, as file systems may store times more coarsely than milliseconds.
    EXPECT_EQ(padsFile.getLastModificationTime().toMilliseconds() / 1000, before.toMilliseconds() / 1000);
}

TEST_F(StartupLoad, ShutdownSavesThePadsAndCreatesTheSoundsFolder)
{
    // The fixture creates only the parent folder, so the save has to make this one.
    const juce::File sounds = folder.getChildFile("Sounds");
    const juce::File file = sounds.getChildFile("TALO Plexo.pads");
    auto records = std::make_unique<plexo::KadraPadsData>(FullPadsRecords());
    plexo::ApplyPadsData(bank, *records);
    ASSERT_TRUE(plexo::SavePadsAtShutdown(bank, file));
    // Applying the records and saving them again must reproduce the fixture byte for byte.
    EXPECT_EQ(ReadText(file), ReadText(Fixture("pads/full.pads")));
}

TEST(StartupLoadEntry, ReadsAndWritesTheFilesInDocuments)
{
    // Must come before any path is requested and outlive the test, because the paths below are
    // expected inside its folder.
    TemporaryDocuments documents;
    const juce::File folder = documents.Documents().getChildFile("TALO Plexo");
    EXPECT_EQ(GetSessionFilePath(), folder.getChildFile("TALO Plexo.rus"));
    EXPECT_EQ(GetPadsFilePath(), folder.getChildFile("Sounds").getChildFile("TALO Plexo.pads"));
    EXPECT_EQ(GetSoundsFolder(), folder.getChildFile("Sounds"));
    EXPECT_FALSE(folder.exists()); // naming creates nothing

    // Saving creates the folders, so a deleted folder never loses a save.
    EXPECT_TRUE(SaveSessionFile(FourDeviceRecord()));
    FakeBank bank;
    // Without a path argument the save goes to GetPadsFilePath().
    EXPECT_TRUE(plexo::SavePadsAtShutdown(bank));
    EXPECT_TRUE(GetPadsFilePath().existsAsFile());

    ChangeLog log;
    FakeSession session(log);
    FakeAssigner assigner;
    LoadSessionFile(session, bank, assigner, &plexo::LookUpFactorySound<plexo::EmbeddedSound>);
    ASSERT_NE(session.applied, nullptr);
    EXPECT_TRUE(*session.applied == FourDeviceRecord());
    // The pads file saved above is found again, so no factory sounds are started.
    EXPECT_FALSE(assigner.running.Get());
}
