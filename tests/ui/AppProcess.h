#pragma once
// The application binary of this build, started as a user starts it: a home folder of the test's own, the
// brand fonts made by the install script, the test's display.

#include "Fixtures.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace plexo::test {

inline juce::File BuildFolder()
{
    // tests/plexo_ui_tests → the build folder
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
}

inline juce::File ApplicationBinary()
{
    return BuildFolder().getChildFile("src/TALO Plexo");
}

/** The four brand families, made once per build folder by the same script install-deps runs. */
inline juce::File BrandFonts()
{
    const auto folder = BuildFolder().getChildFile("brand-fonts");
    const auto script = FixturesFolder().getParentDirectory().getParentDirectory().getChildFile(
        "tools/make-brand-fonts.py");
    juce::ChildProcess maker;
    if (maker.start(juce::StringArray{"/usr/bin/python3", script.getFullPathName(), folder.getFullPathName()}))
        maker.waitForProcessToFinish(240000);
    return folder;
}

inline bool WindowShown(const juce::String& title)
{
    juce::ChildProcess info;
    if (!info.start(juce::StringArray{"xwininfo", "-root", "-tree"}))
        return false;
    return info.readAllProcessOutput().contains("\"" + title + "\"");
}

/** Starts the application with home as its home folder; 0 when it cannot be started. */
inline pid_t StartApplication(const juce::File& home, const juce::File& fonts)
{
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
    env.push_back("HOME=" + home.getFullPathName().toStdString());
    env.push_back("XDG_RUNTIME_DIR=" + home.getChildFile("run").getFullPathName().toStdString());
    env.push_back("JUCE_FONT_PATH=" + fonts.getFullPathName().toStdString());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = ApplicationBinary().getFullPathName().toStdString();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    return ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : 0;
}

/** Looks every 100 ms, up to tenths times, whether the condition holds. For what only an outside
    process's effects tell (a window shown, a file written). */
template <typename Condition>
bool PollOutside(Condition&& condition, int tenths)
{
    for (int i = 0; i < tenths; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

/** Waits for the process to end, up to tenths of a second; kills it when it does not. True when it ended by
    itself; status is its wait status. */
inline bool WaitForExit(pid_t pid, int& status, int tenths)
{
    pid_t done = 0;
    PollOutside([&] { return (done = ::waitpid(pid, &status, WNOHANG)) != 0; }, tenths);
    if (done != 0)
        return true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

} // namespace plexo::test
