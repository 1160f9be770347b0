/*
 * Starts the test program again under prlimit and setpriv, with a filter that picks the calling
 * test, and collects its wait status and both output streams. The child gets a fresh home folder
 * that is handed to the unprivileged user first, and an environment variable that tells the test
 * which side it is on. The parent polls for the child's end and removes the files afterwards.
 */
#include "WithoutRights.h"
#include "support/SpawnArguments.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plexo::test {
namespace {

constexpr const char* childVariable = "PLEXO_TEST_WITHOUT_RIGHTS";

int GiveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // lchown changes a link itself, not what it points to; a nonzero result ends the walk and
    // makes nftw report failure.
    return ::lchown(path, unprivilegedId, unprivilegedId) == 0 ? 0 : 1;
}

juce::String ThisProgram()
{
    char path[4096];
    const auto n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? juce::String::fromUTF8(path, (int) n) : juce::String();
}

} // namespace

std::vector<std::string> WithoutRightsPrefix()
{
    const auto id = std::to_string(unprivilegedId);
    return { "prlimit", "--rtprio=0:0", "setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--" };
}

// The test has to ask this first: a child that called RunThisTestWithoutRights again would start a
// child of its own.
bool IsChildWithoutRights() { return std::getenv(childVariable) != nullptr; }

bool GiveToUnprivilegedUser(const juce::File& folder)
{
    return ::nftw(folder.getFullPathName().toRawUTF8(), GiveEntry, 16, FTW_PHYS) == 0;
}

int CountOf(const juce::String& text, const juce::String& line)
{
    int n = 0;
    for (int at = text.indexOf(line); at >= 0; at = text.indexOf(at + line.length(), line))
        ++n;
    return n;
}

// The -1 is tested first because it is no wait status; a child ended by a signal fails WIFEXITED.
bool ChildRun::Passed() const { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

ChildRun RunThisTestWithoutRights()
{
    ChildRun run;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr)
        return run;
    const auto home = juce::File::createTempFile("-home");
    const auto out = juce::File::createTempFile(".out"), err = juce::File::createTempFile(".err");
    if (!home.getChildFile("Documents").createDirectory() || !GiveToUnprivilegedUser(home))
        return run;

    // prlimit and setpriv each replace themselves with the program that follows, so the pid waited
    // for below becomes the test program's.
    auto args = WithoutRightsPrefix();
    args.push_back(ThisProgram().toStdString());
    args.push_back(std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name());
    std::vector<std::string> env;
    // The old HOME must go, since getenv takes the first of two entries.
    for (char** e = environ; *e != nullptr; ++e)
        if (juce::String(*e).startsWith("HOME=") == false && juce::String(*e).startsWith("TMPDIR=") == false)
            env.emplace_back(*e);
    env.push_back("HOME=" + home.getFullPathName().toStdString());
    env.push_back(std::string(childVariable) + "=1");
    auto argv = NullTerminated(args);
    auto envp = NullTerminated(env);

    // The files are opened before prlimit starts, still as the caller's user, so the child can
    // write to them after its ids change although their mode is 0600.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, out.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&actions, 2, err.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed == 0)
    {
        // Only a hang bound: the child plays its sounds in real time, at whatever pace the machine allows.
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes(15);
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Still running at the bound: it is killed and reaped, and run.status stays -1, so
        // Passed() is false.
        if (done == 0)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        else
        {
            run.status = status;
        }
    }
    run.output = out.loadFileAsString();
    run.errors = err.loadFileAsString();
    out.deleteFile();
    err.deleteFile();
    home.deleteRecursively();
    return run;
}

} // namespace plexo::test
