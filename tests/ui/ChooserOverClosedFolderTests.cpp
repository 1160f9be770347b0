// A folder the user may not read, shown in the sound chooser (opened there, or typed): it says so, rather than
// showing the folder empty. Root reads every folder, so the test runs itself again as a plain user.

#include "support/WithoutRights.h"
#include "ui/pads/SoundFileChooser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace plexo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* closedVariable = "PLEXO_TEST_CLOSED_FOLDER";

TEST(ChooserOverAClosedFolder, SaysItCannotBeReadRatherThanShowingItEmpty)
{
    const bool child = IsChildWithoutRights();
    // Made by root, open to root alone, holding a sound: the plain user may enter nothing of it.
    const std::string closed = child ? std::getenv(closedVariable) : juce::File::createTempFile("closed").getFullPathName().toStdString();
    if (!child)
    {
        ASSERT_TRUE(fs::create_directories(fs::path(closed)));
        std::ofstream(closed + "/sound.wav") << "RIFF";
        ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    }
    const std::string open = fs::temp_directory_path().native();
    const juce::String said = TRANS("This folder cannot be read.");

    SoundFileChooser chooser(closed, "*.wav");
    if (child)
    {
        EXPECT_TRUE(chooser.note.isVisible());
        EXPECT_EQ(chooser.note.GetText(), said);
        EXPECT_TRUE(chooser.Entries().empty());
    }
    else
    {
        EXPECT_FALSE(chooser.note.isVisible());
        ASSERT_EQ(chooser.Entries().size(), 1u);
    }
    // Typed, then Return; and a folder it may read, typed after it, shows without the note.
    chooser.Show(open);
    chooser.pathField.setText(juce::String(closed), juce::dontSendNotification);
    chooser.GoToTypedPath();
    EXPECT_EQ(chooser.Folder(), closed);
    EXPECT_EQ(chooser.note.isVisible(), child);
    chooser.pathField.setText(juce::String(open), juce::dontSendNotification);
    chooser.GoToTypedPath();
    EXPECT_EQ(chooser.Folder(), open);
    EXPECT_FALSE(chooser.note.isVisible());

    if (!child)
    {
        ::setenv(closedVariable, closed.c_str(), 1);
        const auto run = RunThisTestWithoutRights();
        ::unsetenv(closedVariable);
        EXPECT_TRUE(run.Passed()) << run.output << run.errors;
        std::error_code ignored;
        fs::remove_all(fs::path(closed), ignored);
    }
}

} // namespace
} // namespace plexo::test
