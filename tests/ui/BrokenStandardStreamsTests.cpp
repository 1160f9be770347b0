// The application binary started with its standard error closed (`2>&-`), with it a pipe whose reader has
// already gone, and with both output streams on a full disk (`>/dev/full 2>&1`): over a recording a crash cut
// short, in a home whose name it refuses, and with a save that fails at quit. Each start goes as it goes with
// a terminal (its standard error a plain file): the window shows and the repair completes, the refusal shows
// its box, the failing save shows its box; a close request and SIGTERM each end it within 2 s, and so does
// the answer to a box that ends the program.

#include "AppStarts.h"

#include <chrono>
#include <string>

namespace plexo::test {
namespace {

using Stream = AppProcess::StandardError;
using Clock = std::chrono::steady_clock;

constexpr int rate = 48000;

struct StreamCase
{
    const char* name;
    Stream stream;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class BrokenStandardStreams : public ::testing::TestWithParam<StreamCase>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
        ASSERT_TRUE(XUser::Available());
    }

    /** The program in the home, its standard error as the case has it; the session has its devices set up,
        so no first-use window covers the main window. */
    std::unique_ptr<AppProcess> Start(const juce::File& home, bool damagedPads = false)
    {
        const auto folder = home.getChildFile("Documents/TALO Plexo");
        EXPECT_TRUE(folder.getChildFile("Sounds").createDirectory());
        EXPECT_TRUE(Fixture("session/four_devices.rus").copyFileTo(folder.getChildFile("TALO Plexo.rus")));
        if (damagedPads)
        {
            EXPECT_TRUE(folder.getChildFile("Sounds/TALO Plexo.pads").replaceWithText("these are not pads"));
        }
        auto app = std::make_unique<AppProcess>(AppProcess::NewUser(home, AppProcess::BrandFonts()));
        app->standardError = GetParam().stream;
        EXPECT_TRUE(app->Start());
        return app;
    }

    /** The program's main window, once it shows (the first window of its name), remembered. */
    bool MainWindowShows()
    {
        return AppProcess::WaitUntil([&] {
            for (const auto& w : XUser::TopWindows())
                if (w.name == "TALO Plexo")
                {
                    mainWindow = w;
                    return true;
                }
            return false;
        });
    }

    /** A box of the program: a window of its name other than the main window. */
    std::optional<XUser::Window> ProgramBox() const
    {
        for (const auto& w : XUser::TopWindows())
            if (w.name == "TALO Plexo" && w.id != mainWindow.id)
                return w;
        return std::nullopt;
    }

    /** Whether a box of the program shows, painted and with its text; saved under the name. */
    bool BoxShows(const juce::String& shotName) const
    {
        return SeenOnScreen([this] { return ProgramBox(); }, shotName,
                            [](const XUser::Window& box) { return LightPixels(box) > 0; });
    }

    void ClickCloseButton() const { ASSERT_TRUE(ClickCloseButtonOf(mainWindow.id)) << "no close button shows"; }

    /** Waits for the program's end, which must come within 2 s of `asked`; its exit status. */
    static int EndsWithinTwoSeconds(AppProcess& app, Clock::time_point asked)
    {
        const int status = app.SignalAndWait(0);
        const double took = std::chrono::duration<double>(Clock::now() - asked).count();
        EXPECT_NE(status, -1) << "it did not end";
        EXPECT_LE(took, 2.0) << "it took " << took << " s to end";
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    XUser::Window mainWindow;
};

TEST_P(BrokenStandardStreams, StartsRefusesAndQuitsAsWithATerminal)
{
    const juce::String shot = "broken-streams/" + juce::String(GetParam().name);
    {
        SCOPED_TRACE("a recording cut short, then the close button");
        juce::TemporaryFile home;
        const auto recording = home.getFile().getChildFile("Documents/TALO Plexo/2026-12-16 09-00-00");
        ASSERT_TRUE(recording.createDirectory());
        const auto track = recording.getChildFile("StereoMix.wav");
        ASSERT_NO_FATAL_FAILURE(WriteCutTrack(track, rate, 48000));
        ASSERT_NO_FATAL_FAILURE(WriteMarkersFile(recording, rate, 3));
        auto app = Start(home.getFile());
        EXPECT_TRUE(SeenOnScreen("TALO Plexo", shot + "-repaired"));
        ASSERT_TRUE(MainWindowShows());
        // Repaired: the header declares the audio, the markers file has gone into the track.
        EXPECT_FALSE(recording.getChildFile(plexo::markersFileName).exists()) << "the repair did not complete";
        juce::MemoryBlock header;
        ASSERT_TRUE(track.loadFileAsData(header));
        EXPECT_NE(header.getBitRange(4 * 8, 32), 0) << "the track's header declares nothing";
        // The close request a window manager sends for its close button (the button itself is clicked below).
        ASSERT_TRUE(XUser::RequestClose(mainWindow.id));
        EXPECT_EQ(EndsWithinTwoSeconds(*app, Clock::now()), 0);
    }
    {
        SCOPED_TRACE("a plain start, then SIGTERM");
        juce::TemporaryFile home;
        auto app = Start(home.getFile());
        ASSERT_TRUE(MainWindowShows());
        const auto asked = Clock::now();
        ::kill(app->Pid(), SIGTERM);
        EXPECT_EQ(EndsWithinTwoSeconds(*app, asked), 0);
        EXPECT_TRUE(home.getFile().getChildFile(".config/TALO/TALO Plexo.settings").existsAsFile());
    }
    {
        SCOPED_TRACE("a home whose name is no UTF-8: the refusal's box");
        const Scratch root;
        const std::string home = root.path + "/l\xE0-bas";
        ASSERT_TRUE(MakeFolder(home) && MakeFolder(root.path + "/run"));
        ::chmod((root.path + "/run").c_str(), 0700);
        AppProcess app({ { "HOME", home }, { "XDG_CONFIG_HOME", "" }, { "XDG_DATA_HOME", "" }, { "XDG_CACHE_HOME", "" },
                         { "XDG_RUNTIME_DIR", root.path + "/run" }, { "JUCE_FONT_PATH", "" } });
        app.standardError = GetParam().stream;
        ASSERT_TRUE(app.Start());
        EXPECT_TRUE(SeenOnScreen("Error", shot + "-refused")) << "no box";
        EXPECT_EQ(EndsWithinTwoSeconds(app, AnswerWithReturn([] { return WindowNamed("Error"); })), 1);
    }
}

// A save that fails at quit, as a user meets one: the session file became a folder while the program ran. The
// window is closed with its close button, and with the close request a window manager sends; either way the
// box that tells the failure shows, and once it is answered the program ends. Before the request, the start
// told of a pads file it kept aside: the answer to that box goes on with the program.
TEST_P(BrokenStandardStreams, AFailingSaveIsToldInItsBoxThenTheProgramEnds)
{
    for (const bool withTheButton : { true, false })
    {
        const juce::String how = withTheButton ? "button" : "request";
        SCOPED_TRACE(("closed by its close " + how).toStdString());
        const juce::String shot = "broken-streams/" + juce::String(GetParam().name) + "-save-failed-" + how;
        juce::TemporaryFile home;
        auto app = Start(home.getFile(), !withTheButton);
        // Painted means started: the start's own look at its folders and files lies behind it.
        ASSERT_TRUE(SeenOnScreen("TALO Plexo", shot + "-window"));
        ASSERT_TRUE(MainWindowShows());
        if (!withTheButton)
        {
            ASSERT_TRUE(BoxShows(shot + "-pads-kept-aside")) << "the start told nothing of the pads it kept aside";
            AnswerWithReturn([&] { return ProgramBox(); });
        }
        const auto session = home.getFile().getChildFile("Documents/TALO Plexo/TALO Plexo.rus");
        ASSERT_TRUE(session.deleteFile());
        ASSERT_TRUE(session.createDirectory());

        if (withTheButton)
        {
            ASSERT_NO_FATAL_FAILURE(ClickCloseButton());
        }
        else
        {
            ASSERT_TRUE(XUser::RequestClose(mainWindow.id));
        }
        ASSERT_TRUE(BoxShows(shot)) << "no box with its text shows";
        if (GetParam().stream == Stream::File)
        {
            EXPECT_TRUE(app->Stderr().contains("could not save \"" + session.getFullPathName() + "\""))
                << app->Stderr();
        }

        EXPECT_EQ(EndsWithinTwoSeconds(*app, AnswerWithReturn([&] { return ProgramBox(); })), 0);
        EXPECT_TRUE(session.isDirectory()) << "the folder in the file's place is not the program's to remove";
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, BrokenStandardStreams,
                         ::testing::Values(StreamCase { "AsAFile", Stream::File },
                                           StreamCase { "Closed", Stream::Closed },
                                           StreamCase { "PipeWithoutReader", Stream::PipeWithoutReader },
                                           StreamCase { "DevFull", Stream::Full }),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace plexo::test
