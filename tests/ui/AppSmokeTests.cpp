// The application as a new user starts it: a fresh home folder, the brand fonts made by the install
// script, a real display. The window appears; an interrupt quits cleanly and leaves the settings behind.

#include "AppProcess.h"

#include <gtest/gtest.h>

namespace {

using namespace plexo::test;

TEST(AppSmoke, ANewUserSeesTheWindowAndQuitsWithTheSettingsSaved)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
    const auto fonts = BrandFonts();
    ASSERT_EQ(fonts.getNumberOfChildFiles(juce::File::findFiles, "TALO*"), 4);
    ASSERT_TRUE(ApplicationBinary().existsAsFile());

    juce::TemporaryFile home;
    ASSERT_TRUE(home.getFile().createDirectory());
    const pid_t pid = StartApplication(home.getFile(), fonts);
    ASSERT_NE(pid, 0);

    EXPECT_TRUE(PollOutside([] { return WindowShown("TALO Plexo"); }, 150)); // up to 15 s for the window

    ::kill(pid, SIGINT);
    int status = -1;
    ASSERT_TRUE(WaitForExit(pid, status, 150)) << "the application did not quit";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto settings = home.getFile().getChildFile(".config/TALO/TALO Plexo.settings");
    ASSERT_TRUE(settings.existsAsFile());
    EXPECT_TRUE(settings.loadFileAsString().contains("name=\"WindowState\" val=\""));
    // The engine made the user's folder and saved the session into it at the end.
    EXPECT_TRUE(home.getFile().getChildFile("Documents/TALO Plexo").isDirectory());
    EXPECT_TRUE(home.getFile().getChildFile("Documents/TALO Plexo/TALO Plexo.rus").existsAsFile());
}

} // namespace
