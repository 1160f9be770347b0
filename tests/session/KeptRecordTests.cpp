// The record of what KeepAside moved aside is a file anyone can edit, and what it names is pruned for good:
// only the copies KeepAside itself made, plain entries of the record's own folder, are ever removed.

#include "session/SafeFileIO.h"
#include "session/SessionPair.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/** A home with the user's files, the program's live files, and the links people make between them. */
class KeptRecordHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.getFile().createDirectory());
        ASSERT_TRUE(Sounds().createDirectory() && Home("Music").createDirectory());
        for (const auto& file : { Song(), Notes(), Session(), Pads(), Beside() })
            ASSERT_TRUE(file.replaceWithText("the user's " + file.getFileName()));
        // A link in the program's folder to the music, and the settings kept with the files.
        ASSERT_EQ(::symlink(Home("Music").getFullPathName().toRawUTF8(), Files().getChildFile("music").getFullPathName().toRawUTF8()), 0);
        ASSERT_TRUE(Home("config").createDirectory());
        ASSERT_EQ(::symlink(Files().getFullPathName().toRawUTF8(), Home("config/TALO").getFullPathName().toRawUTF8()), 0);
        (void) plexo::TakeKeptAsideReports();
    }
    void TearDown() override { (void) plexo::TakeKeptAsideReports(); }

    juce::File Home(const char* path) const { return home.getFile().getChildFile(path); }
    juce::File Files() const { return Home("Documents/TALO Plexo"); }
    juce::File Sounds() const { return Files().getChildFile("Sounds"); }
    juce::File Song() const { return Home("Music/song.mp3"); }
    juce::File Notes() const { return Home("notes.txt"); }
    juce::File Session() const { return Files().getChildFile("TALO Plexo.rus"); }
    juce::File Pads() const { return Sounds().getChildFile("TALO Plexo.pads"); }
    juce::File Beside() const { return Files().getChildFile("beside the session.txt"); }
    juce::File Settings() const { return Home("config/TALO/TALO Plexo.settings"); }

    /** A record line naming `name` with the identity of what `victim` is now, as the record's writer puts it. */
    static std::string LineFor(const juce::File& victim, const std::string& name)
    {
        struct stat info {};
        EXPECT_EQ(::stat(victim.getFullPathName().toRawUTF8(), &info), 0) << victim.getFullPathName();
        return "r " + std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " " + std::to_string(info.st_size)
               + " " + std::to_string(static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec)
               + " " + name + "\n";
    }

    juce::TemporaryFile home;
};

TEST_F(KeptRecordHome, KeptRecordNamesStayInTheirFolder)
{
    struct Case
    {
        const char* what;
        std::function<juce::File()> guarded; // the file whose record it is
        std::function<juce::File()> victim;
        std::function<std::string()> name;   // as the record's line names the victim
    };
    const Case cases[] = {
        { "a step up out of the folder", [&] { return Session(); }, [&] { return Song(); },
          [] { return std::string("../../Music/song.mp3"); } },
        { "an absolute path", [&] { return Session(); }, [&] { return Notes(); },
          [&] { return Notes().getFullPathName().toStdString(); } },
        { "a link in a middle step", [&] { return Session(); }, [&] { return Song(); },
          [] { return std::string("music/song.mp3"); } },
        { "a plain file beside the session", [&] { return Session(); }, [&] { return Beside(); },
          [&] { return Beside().getFileName().toStdString(); } },
        { "the live pads file, from the previous pads' record", [&] { return plexo::PreviousPadsFile(Pads()); },
          [&] { return Pads(); }, [&] { return Pads().getFileName().toStdString(); } },
        { "the session, from the settings' record in the same folder", [&] { return Settings(); },
          [&] { return Session(); }, [&] { return Session().getFileName().toStdString(); } },
        { "the session, up and back through the settings' link", [&] { return Settings(); },
          [&] { return Session(); }, [] { return std::string("../TALO Plexo/TALO Plexo.rus"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::File guarded = c.guarded(), victim = c.victim();
        const juce::String before = victim.loadFileAsString();
        const juce::File record = guarded.getSiblingFile("." + guarded.getFileName() + ".kept-copies");
        const std::string line = LineFor(victim, c.name());
        ASSERT_TRUE(record.replaceWithData(line.data(), line.size()));
        EXPECT_FALSE(plexo::IsKeptCopy(guarded, victim));

        // Seven unusable files in a row: the record counts past its five copies twice.
        juce::Array<juce::File> copies;
        for (int i = 0; i < 7; ++i)
        {
            ASSERT_TRUE(guarded.replaceWithText("unusable " + juce::String(i)));
            copies.add(plexo::KeepAside(guarded, juce::Time(2026, 0, 10 + i, 12, 0)));
            ASSERT_NE(copies.getLast(), juce::File());
            ASSERT_TRUE(victim.existsAsFile()) << "removed after copy " << i;
        }
        EXPECT_EQ(victim.loadFileAsString(), before);
        for (const auto& other : { Song(), Notes(), Session(), Pads(), Beside() })
            EXPECT_TRUE(other == guarded || other.existsAsFile()) << other.getFullPathName();
        // Its own copies are still pruned, oldest first.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(copies[i].existsAsFile(), i >= 2) << copies[i].getFileName();
        for (const auto& copy : copies)
            (void) copy.deleteFile();
        (void) record.deleteFile();
        ASSERT_TRUE(guarded.replaceWithText("the user's " + guarded.getFileName())); // live again
    }
}

} // namespace

namespace {

// One box tells what a start kept aside however much that is: a few reports are shown whole, many are counted
// with the first few named, and a long one is cut in its middle so that its start and end still show.
TEST(KeptAsideBox, ManyReportsAreCountedAndLongOnesCut)
{
    const auto reports = [](int count) {
        juce::StringArray r;
        for (int i = 1; i <= count; ++i)
            r.add("\"/home/u/Documents/TALO Plexo/Recording " + juce::String(i) + "/Meta.xml\" could not be used.");
        return r;
    };
    EXPECT_EQ(plexo::KeptAsideBoxLines({}), juce::StringArray());
    for (const int few : { 1, plexo::keptAsideNamedInBox + 1 })
        EXPECT_EQ(plexo::KeptAsideBoxLines(reports(few)), reports(few));

    const auto lines = plexo::KeptAsideBoxLines(reports(40));
    ASSERT_EQ(lines.size(), plexo::keptAsideNamedInBox + 2);
    EXPECT_TRUE(lines[0].startsWith("40 files could not be used")) << lines[0];
    for (int i = 0; i < plexo::keptAsideNamedInBox; ++i)
        EXPECT_EQ(lines[i + 1], reports(40)[i]);
    EXPECT_TRUE(lines[lines.size() - 1].contains(juce::String(40 - plexo::keptAsideNamedInBox) + " more"));

    const juce::String longReport = "\"/" + juce::String::repeatedString("very long folder/", 40)
                                    + "Recording 7/Meta.xml\" could not be used.";
    const auto cut = plexo::KeptAsideBoxLines({ longReport, "x" + longReport });
    ASSERT_EQ(cut.size(), 2);
    for (const auto& line : cut)
        EXPECT_LE(line.length(), plexo::keptAsideLineLimit) << line;
    EXPECT_TRUE(cut[0].startsWith("\"/very long") && cut[0].endsWith("/Recording 7/Meta.xml\" could not be used."))
        << "the path loses its middle: " << cut[0];
    EXPECT_TRUE(cut[1].startsWith("x\"/very long") && cut[1].endsWith("Meta.xml\" could not be used.")) << cut[1];
}

} // namespace
