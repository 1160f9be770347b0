/*
 * Runs a command without a shell, optionally collects its output, and reports how it ended. One
 * deadline covers two phases: reading the pipe until it ends, then polling for the tool's exit. A
 * tool still going at the deadline is killed with its process group and then reaped.
 */
#include "ToolRun.h"

#include "SpawnArguments.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace plexo::test {

ToolRun RunTool(const juce::StringArray& command, ToolRun::Capture capture, double seconds)
{
    ToolRun run;
    run.ending = "not started";
    if (command.isEmpty())
        return run;

    std::vector<std::string> args;
    for (const auto& a : command)
        args.push_back(a.toStdString());
    // The pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn.
    auto argv = NullTerminated(args);

    int pipeFds[2] = { -1, -1 };
    const bool reading = capture != ToolRun::Capture::Nothing;
    // Close-on-exec keeps both pipe ends out of the tool; the copies that dup2 makes on 1 and 2
    // don't carry the flag and stay open there.
    if (reading && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (reading)
    {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        if (capture == ToolRun::Capture::OutputAndErrors)
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    }
    // In a group of its own, so that a tool killed at the bound takes what it started with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means the child's own pid becomes the group's id, which is what lets kill(-pid)
    // reach the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to close, or the read below would never see the end
    // of the output.
    if (reading)
        ::close(pipeFds[1]);
    if (spawned != 0)
    {
        if (reading)
            ::close(pipeFds[0]);
        return run;
    }
    run.started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const auto msLeft = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Held at zero or above, because poll takes a negative timeout as waiting without limit.
        return (int) std::max<long long>(0, left.count());
    };
    bool timedOut = false;
    if (reading)
    {
        char buffer[65536];
        for (;;)
        {
            pollfd p { pipeFds[0], POLLIN, 0 };
            const int ready = ::poll(&p, 1, msLeft());
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
            {
                timedOut = true;
                break;
            }
            const auto got = ::read(pipeFds[0], buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means every copy of the write end is closed, including those held by the tool's
            // children.
            if (got <= 0)
                break;
            run.output.append(buffer, (size_t) got);
        }
        ::close(pipeFds[0]);
    }

    // The output can end before the tool does (it may close it, or hand it to a child); the tool's own end
    // decides, within what is left of the bound.
    if (timedOut)
        ::kill(-pid, SIGKILL);
    int status = 0;
    for (;;)
    {
        // WNOHANG returns at once while the tool runs, so the loop can check the deadline between
        // its 2 ms sleeps.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
        {
            if (errno == EINTR)
                continue;
            run.ending = "lost";
            return run;
        }
        if (!timedOut && msLeft() == 0)
        {
            // Set before the kill so it is sent once; the loop then goes on until waitpid has
            // collected the tool.
            timedOut = true;
            ::kill(-pid, SIGKILL);
        }
        ::usleep(2000);
    }
    // Checked before the status, so a tool that exited with 0 while a child held the pipe past the
    // deadline still reports "timed out".
    if (timedOut)
        run.ending = "timed out";
    else if (WIFEXITED(status))
    {
        run.ending = "exit " + std::to_string(WEXITSTATUS(status));
        run.succeeded = WEXITSTATUS(status) == 0;
    }
    else
        run.ending = "signal " + std::to_string(WTERMSIG(status));
    return run;
}

} // namespace plexo::test
