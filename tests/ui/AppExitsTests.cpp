// The application binary, started as a new user starts it, ended early in the ways a user meets: a quit
// while its window first appears, its display going away while it runs, and no display at all.

#include "AppProcess.h"

#include "support/SpawnArguments.h"
#include "session/FactorySounds.h"
#include "session/PadsFile.h"
#include "session/SessionFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using plexo::test::AppProcess;

/** An X server of the test's own, for the application alone, so the test can stop it under it. */
class OwnXServer
{
public:
    OwnXServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
        auto argv = plexo::test::NullTerminated(args);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addclose(&actions, fds[0]);
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            pid = 0;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The server writes its number once it takes connections.
        std::string number;
        char c = 0;
        while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            display = ":" + juce::String(number);
    }

    ~OwnXServer() { Stop(); }

    /** Ends the server and waits for it. */
    void Stop()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = 0;
    }

    juce::String display; // ":N", empty when the server did not start

private:
    pid_t pid = 0;
};

/** A display name no server answers: the first number from 4000 on without a socket or lock file. */
juce::String UnusedDisplay()
{
    for (int n = 4000;; ++n)
        if (!juce::File("/tmp/.X11-unix/X" + juce::String(n)).exists() && !juce::File("/tmp/.X" + juce::String(n) + "-lock").exists())
            return ":" + juce::String(n);
}

class AppExit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
        fonts = AppProcess::BrandFonts();
        ASSERT_TRUE(home.getFile().createDirectory());
    }

    std::map<std::string, std::string> NewUser(const juce::String& display = {}) const
    {
        auto env = AppProcess::NewUser(home.getFile(), fonts);
        if (display.isNotEmpty())
            env["DISPLAY"] = display.toStdString();
        return env;
    }

    juce::File AppFolder() const { return home.getFile().getChildFile("Documents/TALO Plexo"); }
    juce::File PadsFile() const { return AppFolder().getChildFile("Sounds/TALO Plexo.pads"); }
    juce::File SettingsFile() const { return home.getFile().getChildFile(".config/TALO/TALO Plexo.settings"); }

    /** The saved session and pads as one pair (the same save generation), or false. */
    bool SavedPair() const
    {
        SessionData session;
        auto pads = std::make_unique<plexo::KadraPadsData>();
        uint64_t sessionGeneration = 0, padsGeneration = 0;
        return plexo::ReadSessionFile(AppFolder().getChildFile("TALO Plexo.rus"), session, &sessionGeneration)
               && plexo::ReadPadsFile(PadsFile(), *pads, &padsGeneration) && sessionGeneration == padsGeneration;
    }

    /** How many of the first eight saved pads play a factory sound from a file that is there. */
    int SavedFactorySounds() const
    {
        auto pads = std::make_unique<plexo::KadraPadsData>();
        if (!plexo::ReadPadsFile(PadsFile(), *pads))
            return -1;
        int n = 0;
        for (const auto& sound : plexo::factorySounds)
        {
            const juce::String path((*pads)[size_t(sound.padIndex)].soundPath);
            n += juce::File::isAbsolutePath(path) && juce::File(path).existsAsFile()
                 && juce::File(path).getFileName() == sound.fileName;
        }
        return n;
    }

    juce::File fonts;
    juce::TemporaryFile home;
};

using QuitDuringFactorySoundsBySignal = AppExit;
using DisplayGoneSavesFirst = AppExit;
using NoDisplayIsSaid = AppExit;

TEST_F(QuitDuringFactorySoundsBySignal, ATerminateAsTheWindowAppearsSavesAllEight)
{
    AppProcess app(NewUser());
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(AppProcess::WaitUntil([] { return AppProcess::WindowShown("TALO Plexo"); })) << app.Stderr();

    const int status = app.SignalAndWait(SIGTERM);
    ASSERT_NE(status, -1) << "the application did not quit";
    ASSERT_TRUE(WIFEXITED(status)) << app.Stderr();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(SavedFactorySounds(), 8) << app.Stderr();
    EXPECT_TRUE(SavedPair());
}

TEST_F(DisplayGoneSavesFirst, TheSessionPadsAndSettingsAreSavedAndTheExitIsSaid)
{
    OwnXServer server;
    ASSERT_TRUE(server.display.isNotEmpty()) << "Xvfb did not start";
    AppProcess app(NewUser(server.display));
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(AppProcess::WaitUntil([&] { return AppProcess::WindowShown("TALO Plexo", server.display); }))
        << app.Stderr();

    server.Stop();
    const int status = app.SignalAndWait(0); // no signal: only the display goes
    ASSERT_NE(status, -1) << "the application did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << app.Stderr();
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(app.Stderr().contains("the connection to the display was lost")) << app.Stderr();
    EXPECT_TRUE(SavedPair()) << app.Stderr();
    EXPECT_EQ(SavedFactorySounds(), 8);
    EXPECT_TRUE(SettingsFile().loadFileAsString().contains("name=\"WindowState\" val=\""))
        << app.Stderr() << "\nsettings: " << SettingsFile().loadFileAsString();
}

TEST_F(NoDisplayIsSaid, AClearMessageAndAFailedExitBeforeAnythingStarts)
{
    const auto display = UnusedDisplay();
    AppProcess app(NewUser(display));
    ASSERT_TRUE(app.Start());
    const int status = app.SignalAndWait(0);
    ASSERT_NE(status, -1) << "the application did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << app.Stderr();
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_TRUE(app.Stderr().contains("the display \"" + display + "\" cannot be opened")) << app.Stderr();
    // Checked before the engine: nothing of the user's was made.
    EXPECT_FALSE(AppFolder().exists());
    EXPECT_FALSE(SettingsFile().exists());
}

} // namespace
