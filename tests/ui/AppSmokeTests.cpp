// The application as a new user starts it: a fresh home folder, the brand fonts made by the install
// script, a real display. The window appears; an interrupt quits cleanly and leaves the settings behind.

#include "Fixtures.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

juce::File BuildFolder()
{
    // tests/plexo_ui_tests → the build folder
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
}

/** The four brand families, made once per build folder by the same script install-deps runs. */
juce::File BrandFonts()
{
    const auto folder = BuildFolder().getChildFile("brand-fonts");
    const auto script = plexo::test::FixturesFolder().getParentDirectory().getParentDirectory().getChildFile(
        "tools/make-brand-fonts.py");
    juce::ChildProcess maker;
    if (maker.start(juce::StringArray{"/usr/bin/python3", script.getFullPathName(), folder.getFullPathName()}))
        maker.waitForProcessToFinish(240000);
    return folder;
}

bool WindowShown(const juce::String& title)
{
    juce::ChildProcess info;
    if (!info.start(juce::StringArray{"xwininfo", "-root", "-tree"}))
        return false;
    return info.readAllProcessOutput().contains("\"" + title + "\"");
}

TEST(AppSmoke, ANewUserSeesTheWindowAndQuitsWithTheSettingsSaved)
{
    ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
    const auto fonts = BrandFonts();
    ASSERT_EQ(fonts.getNumberOfChildFiles(juce::File::findFiles, "TALO*"), 4);
    const auto app = BuildFolder().getChildFile("src/TALO Plexo");
    ASSERT_TRUE(app.existsAsFile());

    juce::TemporaryFile home;
    ASSERT_TRUE(home.getFile().createDirectory());
    std::vector<std::string> env;
    const auto replaced = [](const std::string& entry) {
        for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "XDG_DATA_HOME=", "JUCE_FONT_PATH="})
            if (entry.rfind(name, 0) == 0)
                return true;
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (!replaced(*e))
            env.emplace_back(*e);
    env.push_back("HOME=" + home.getFile().getFullPathName().toStdString());
    env.push_back("XDG_RUNTIME_DIR=" + home.getFile().getChildFile("run").getFullPathName().toStdString());
    env.push_back("JUCE_FONT_PATH=" + fonts.getFullPathName().toStdString());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = app.getFullPathName().toStdString();
    char* argv[] = {path.data(), nullptr};

    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    bool shown = false;
    for (int i = 0; i < 150 && !shown; ++i) // up to 15 s for the window to appear
    {
        shown = WindowShown("TALO Plexo");
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(shown);

    ::kill(pid, SIGINT);
    int status = -1;
    pid_t done = 0;
    for (int i = 0; i < 150 && done == 0; ++i)
    {
        done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (done == 0)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the application did not quit";
    }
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
