/*
 * Checks birth times and renames that refuse to overwrite, on real files in a temporary folder.
 * The rename steps run on both LinuxFiles and FakeFiles, which holds the fake to the behaviour of
 * the real one. Both answer 0 for a birth time they do not know.
 */
#include "platform/files/FakeFiles.h"
#include "platform/files/LinuxFiles.h"

#include <gtest/gtest.h>

namespace {

// A new directory for each test, with a random name so that parallel runs do not meet; it goes
// with its contents when the test's scope ends, even after a failed assertion.
struct Folder
{
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-files-" + juce::Uuid().toString());
};

TEST(FilesPlatform, LinuxBirthTimeIsNowOrUnknown)
{
    Folder f;
    const auto file = f.dir.getChildFile("a.wav");
    file.replaceWithText("x");
    plexo::files::LinuxFiles linux;
    const auto born = linux.BirthTimeMs(file.getFullPathName());
    if (born != 0) // 0: the file system keeps no birth time
    {
        EXPECT_NEAR((double) born, (double) juce::Time::currentTimeMillis(), 60000.0);
    }
    EXPECT_EQ(linux.BirthTimeMs(f.dir.getChildFile("missing").getFullPathName()), 0);
    EXPECT_EQ(linux.BirthTimeMs({}), 0);
}

TEST(FilesPlatform, RenameNeverReplaces)
{
    Folder f;
    const auto a = f.dir.getChildFile("a"), b = f.dir.getChildFile("b"), c = f.dir.getChildFile("c");
    a.replaceWithText("a");
    b.replaceWithText("b");
    plexo::files::LinuxFiles linux;
    plexo::files::FakeFiles fake;
    for (plexo::files::FilesPlatform* p : { (plexo::files::FilesPlatform*) &linux, (plexo::files::FilesPlatform*) &fake })
    {
        EXPECT_FALSE(p->RenameNoReplace(a.getFullPathName(), b.getFullPathName()));
        EXPECT_EQ(b.loadFileAsString(), "b");
        EXPECT_TRUE(p->RenameNoReplace(a.getFullPathName(), c.getFullPathName()));
        EXPECT_EQ(c.loadFileAsString(), "a");
        EXPECT_FALSE(a.exists());
        // Puts the file back under its first name, since the second platform needs a present and c
        // absent for the same steps to hold.
        c.moveFileTo(a);
    }
}

TEST(FilesPlatform, FakeReportsTheBirthTimesItWasGiven)
{
    plexo::files::FakeFiles fake;
    fake.SetBirthTime("/r/x.wav", 1234);
    EXPECT_EQ(fake.BirthTimeMs("/r/x.wav"), 1234);
    EXPECT_EQ(fake.BirthTimeMs("/r/y.wav"), 0);
    // Declared after the fake, so it is destroyed first and never outlives the platform it refers
    // to.
    plexo::files::ScopedFilesPlatform use(fake);
    EXPECT_EQ(plexo::files::GetFilesPlatform().BirthTimeMs("/r/x.wav"), 1234);
}

} // namespace
