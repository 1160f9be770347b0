// The application as a new user starts it: a fresh home folder, the brand fonts made by the install
// script, a real display. The window appears; an interrupt quits cleanly and leaves the settings behind.
// A home folder that cannot be written to still lets it start, with its lock in the runtime folder.

#include "AppProcess.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using plexo::test::AppProcess;

TEST(AppSmoke, ANewUserSeesTheWindowAndQuitsWithTheSettingsSaved)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
    const auto fonts = AppProcess::BrandFonts();
    ASSERT_EQ(fonts.getNumberOfChildFiles(juce::File::findFiles, "TALO*"), 4);
    ASSERT_TRUE(AppProcess::Binary().existsAsFile());

    juce::TemporaryFile home;
    ASSERT_TRUE(home.getFile().createDirectory());
    AppProcess app(AppProcess::NewUser(home.getFile(), fonts));
    ASSERT_TRUE(app.Start());

    EXPECT_TRUE(AppProcess::WaitUntil([] { return AppProcess::WindowShown("TALO Plexo"); }));

    const int status = app.SignalAndWait(SIGINT);
    ASSERT_NE(status, -1) << "the application did not quit";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto settings = home.getFile().getChildFile(".config/TALO/TALO Plexo.settings");
    ASSERT_TRUE(settings.existsAsFile());
    EXPECT_TRUE(settings.loadFileAsString().contains("name=\"WindowState\" val=\""));
    // The engine made the user's folder and saved the session into it at the end.
    EXPECT_TRUE(home.getFile().getChildFile("Documents/TALO Plexo").isDirectory());
    EXPECT_TRUE(home.getFile().getChildFile("Documents/TALO Plexo/TALO Plexo.rus").existsAsFile());
}

// The home folder cannot be written to; the desktop's runtime folder can. The lock is taken there, the
// window appears, and what cannot be saved is said.
TEST(LockInRuntimeDir, AReadOnlyHomeWithAWritableRuntimeFolderStarts)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
    const auto fonts = AppProcess::BrandFonts();
    ASSERT_EQ(fonts.getNumberOfChildFiles(juce::File::findFiles, "TALO*"), 4);

    juce::TemporaryFile root;
    const auto home = root.getFile().getChildFile("home");
    const auto runtime = root.getFile().getChildFile("run");
    ASSERT_TRUE(home.createDirectory());
    ASSERT_TRUE(runtime.createDirectory());
    ::chmod(runtime.getFullPathName().toRawUTF8(), 0700);
    AppProcess app({{"HOME", home.getFullPathName().toStdString()},
                    {"XDG_CONFIG_HOME", ""},
                    {"XDG_DATA_HOME", ""},
                    {"XDG_CACHE_HOME", ""},
                    {"XDG_RUNTIME_DIR", runtime.getFullPathName().toStdString()},
                    {"JUCE_FONT_PATH", fonts.getFullPathName().toStdString()}});

    // Read-only as the user sees it. Permissions do not hold back root, so root gets a read-only mount of
    // the folder, seen by the application alone.
    const std::string homePath = home.getFullPathName().toStdString();
    std::vector<std::string> prefix;
    if (::geteuid() == 0)
    {
        prefix = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                  "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"",
                  homePath};
    }
    else
    {
        ASSERT_EQ(::chmod(homePath.c_str(), 0500), 0);
    }
    ASSERT_TRUE(app.Start(prefix));

    const auto said = [&](const juce::String& what) { return app.Stderr().contains(what); };
    const juce::String documents = home.getChildFile("Documents/TALO Plexo").getFullPathName();
    const juce::String settings = home.getChildFile(".config/TALO").getFullPathName();
    EXPECT_TRUE(AppProcess::WaitUntil([&] { return said("cannot write to \"" + settings + "\""); })) << app.Stderr();
    EXPECT_TRUE(said("cannot write to \"" + documents + "\"")) << app.Stderr();
    EXPECT_FALSE(said("lock file")) << app.Stderr();
    EXPECT_TRUE(AppProcess::WaitUntil([] { return AppProcess::WindowShown("TALO Plexo"); }));
    EXPECT_TRUE(runtime.getChildFile("TALO/TALO Plexo.lock").existsAsFile());
    EXPECT_EQ(home.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0) << "nothing was made in the home folder";

    app.Kill();
    ::chmod(homePath.c_str(), 0700);
    root.getFile().deleteRecursively();
}

} // namespace
