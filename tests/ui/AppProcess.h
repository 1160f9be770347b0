#pragma once
// The application binary of this build, started as a user starts it: its own environment (a fresh home
// folder, runtime folder, the brand fonts made by the install script), on the test's display, with its
// standard error kept in a file. Each wait is bounded and ends as soon as what it waits for is there.

#include "support/SpawnArguments.h"
#include "support/HangBound.h"
#include "support/ToolRun.h"
#include "Fixtures.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace plexo::test {

class AppProcess
{
public:
    static juce::File BuildFolder()
    {
        // tests/plexo_ui_tests → the build folder
        return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
    }

    static juce::File Binary() { return BuildFolder().getChildFile("src/TALO Plexo"); }

    /** The four brand families, made once per build folder by the build (target plexo_brand_fonts), with the
        script install-deps runs. */
    static juce::File BrandFonts() { return BuildFolder().getChildFile("brand-fonts"); }

    /** Fails the calling test unless it runs on a display and this build holds the binary and the four
        brand families. */
    static void ExpectRunnable()
    {
        ASSERT_TRUE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()) << "run under xvfb-run";
        ASSERT_EQ(BrandFonts().getNumberOfChildFiles(juce::File::findFiles, "TALO*"), 4);
        ASSERT_TRUE(Binary().existsAsFile());
    }

    /** Whether a window of that title is on the display (this process's own unless one is named). */
    static bool WindowShown(const juce::String& title, const juce::String& display = {})
    {
        juce::StringArray command{"xwininfo", "-root", "-tree"};
        if (display.isNotEmpty())
            command.addArray(juce::StringArray{"-display", display});
        const auto info = plexo::test::RunTool(command, plexo::test::ToolRun::Capture::Output, 60.0);
        return info.succeeded && info.Text().contains("\"" + title + "\"");
    }

    /** Polls `done` every 100 ms until it holds or the tests' hang bound has passed: it only catches a hang. A
        start or a quit on a loaded machine takes many times what it takes on a quiet one, and a test never
        decides on how long it took. */
    static bool WaitUntil(const std::function<bool()>& done)
    {
        return plexo::test::PollUntil(done, std::chrono::milliseconds(100));
    }

    /** What a new user's start changes of this environment: a fresh home folder (with its runtime folder
        inside it), no XDG folders of its own, and the brand fonts. */
    static std::map<std::string, std::string> NewUser(const juce::File& home, const juce::File& fonts)
    {
        return {{"HOME", home.getFullPathName().toStdString()},
                {"XDG_CONFIG_HOME", ""},
                {"XDG_DATA_HOME", ""},
                {"XDG_RUNTIME_DIR", home.getChildFile("run").getFullPathName().toStdString()},
                {"JUCE_FONT_PATH", fonts.getFullPathName().toStdString()}};
    }

    /** The environment of this process with `replaced` set (an empty value removes the variable). */
    explicit AppProcess(const std::map<std::string, std::string>& replaced)
    {
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry(*e);
            if (replaced.count(entry.substr(0, entry.find('='))) == 0)
                env.push_back(entry);
        }
        for (const auto& [name, value] : replaced)
            if (!value.empty())
                env.push_back(name + "=" + value);
    }

    ~AppProcess()
    {
        if (pid > 0)
            Kill();
        stderrFile.deleteFile();
    }

    /** Where the binary's standard error goes: a file the test reads (Stderr()), nowhere (closed, as the
        shell's `2>&-` leaves it), a pipe whose reader has already gone, or /dev/full with the standard output
        (`>/dev/full 2>&1`). */
    enum class StandardError
    {
        File,
        Closed,
        PipeWithoutReader,
        Full
    };
    StandardError standardError = StandardError::File;
    /** The folder the binary starts in (empty: this process's). */
    std::string workingFolder;

    /** Starts the binary (through `prefix` when given, a program that ends by running the rest of its
        arguments in its own place). */
    bool Start(const std::vector<std::string>& prefix = {})
    {
        std::vector<std::string> args = prefix;
        args.push_back(Binary().getFullPathName().toStdString());
        args.insert(args.end(), arguments.begin(), arguments.end());
        auto argv = NullTerminated(args);
        auto envp = NullTerminated(env);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        int pipeEnds[2] = { -1, -1 };
        switch (standardError)
        {
            case StandardError::File:
                ::posix_spawn_file_actions_addopen(&actions, 2, stderrFile.getFullPathName().toRawUTF8(),
                                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
                break;
            case StandardError::Closed:
                ::posix_spawn_file_actions_addclose(&actions, 2);
                break;
            case StandardError::PipeWithoutReader:
                if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
                    return false;
                ::close(pipeEnds[0]); // the reader is gone before the program writes anything
                ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
                break;
            case StandardError::Full:
                ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
                ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
                break;
        }
        if (!workingFolder.empty())
            ::posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        if (pipeEnds[1] >= 0)
            ::close(pipeEnds[1]);
        if (failed != 0)
            pid = 0;
        return pid > 0;
    }

    juce::String Stderr() const { return stderrFile.loadFileAsString(); }

    /** The running process's id (0 when none runs). */
    pid_t Pid() const { return pid; }

    /** The arguments the binary is started with, after its name (bytes, as a shell passes them). */
    std::vector<std::string> arguments;

    /** Sends the signal (0: none, only the wait) and waits (bounded) for the process to end; its wait status,
        or -1 when it did not. */
    int SignalAndWait(int signal)
    {
        if (pid <= 0)
            return -1;
        ::kill(pid, signal);
        int status = -1;
        pid_t done = 0;
        WaitUntil([&] { return (done = ::waitpid(pid, &status, WNOHANG)) != 0; });
        if (done == 0)
            return -1;
        pid = 0;
        return status;
    }

    /** Ends the process outright. */
    void Kill()
    {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = 0;
    }

private:
    std::vector<std::string> env;
    pid_t pid = 0;
    juce::File stderrFile = juce::File::createTempFile(".stderr");
};

} // namespace plexo::test
