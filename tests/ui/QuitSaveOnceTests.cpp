// The quit saves each file once, by one path, whatever asked for the quit; a cause that cannot be saved is
// told once per run, on screen and on stderr; a quit by signal never waits for a click.

#include "ApplicationEngineFixture.h"

#include <csignal>
#include <map>
#include <sys/inotify.h>
#include <unistd.h>

namespace plexo::test {
namespace {

/** Counts, per file name, the times a file was put in place in the watched folders (written or renamed in). */
class WriteCounter
{
public:
    explicit WriteCounter(const std::vector<juce::File>& folders) : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const auto& folder : folders)
            ::inotify_add_watch(fd, folder.getFullPathName().toRawUTF8(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~WriteCounter() { ::close(fd); }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;

    /** What happened since the watch began; a temporary written and renamed into place counts once, under
        the file's own name. */
    std::map<std::string, int> Take()
    {
        std::map<std::string, int> counts;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;)
        {
            const ssize_t length = ::read(fd, buffer, sizeof(buffer));
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                {
                    const std::string name = event->name;
                    const bool temporary = name.find(".tmp-") != std::string::npos
                                           || name.find("_temp") != std::string::npos;
                    if (!temporary || (event->mask & IN_MOVED_TO) != 0)
                        ++counts[name];
                    else
                        ++counts["(temporary)"];
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return counts;
    }

private:
    int fd;
};

int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class QuitWritesEachFileOnce : public ApplicationEngineFixture
{
protected:
    std::vector<juce::File> Folders() const
    {
        return { root.getFile().getChildFile("config/TALO"), AppFolder(), SoundsFolder() };
    }
};

TEST_F(QuitWritesEachFileOnce, TheSettingsSessionAndPadsAreWrittenOnceFromTheQuitToTheEnd)
{
    // A second start, so a saved pair is there to be replaced.
    Start();
    app->systemRequestedQuit();
    app->shutdown();
    Start();
    app->GetSettings()->tooltips.Set(false); // a change the delayed save has not written yet
    WriteCounter counter(Folders());
    app->systemRequestedQuit();
    EXPECT_EQ(quits, 2);
    EXPECT_TRUE(boxes.empty());
    app->shutdown();
    app.reset();

    const auto counts = counter.Take();
    const std::map<std::string, int> expected { { "TALO Plexo.settings", 1 },
                                                { "TALO Plexo.rus", 1 },
                                                { "TALO Plexo.pads", 1 },
                                                { ".TALO Plexo.pads.previous", 1 },
                                                { "(temporary)", 4 } };
    EXPECT_EQ(counts, expected);
}

TEST_F(QuitWritesEachFileOnce, AFileThatCannotBeWrittenIsSaidOnce)
{
    Start();
    ASSERT_TRUE(AppFolder().deleteRecursively());
    ASSERT_TRUE(AppFolder().replaceWithText("not a folder"));

    ::testing::internal::CaptureStderr();
    app->systemRequestedQuit();
    ASSERT_EQ(boxes.size(), 1u);
    boxes[0].closed();
    app->shutdown();
    app.reset();
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(quits, 1);
    for (const auto& file : { AppFolder().getChildFile("TALO Plexo.rus"), SoundsFolder().getChildFile("TALO Plexo.pads") })
        EXPECT_EQ(Occurrences(stderrText, file.getFullPathName().toStdString()), 1) << stderrText;
}

struct CauseCase
{
    const char* name;
    /** The folder (relative to the test's root) that is a plain file from the start. */
    const char* broken;
    /** The folder the message names. */
    const char* told;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class OneCauseOneMessage : public ApplicationEngineFixture, public ::testing::WithParamInterface<CauseCase>
{
};

TEST_P(OneCauseOneMessage, AFolderThatCannotBeWrittenIsToldOnceFromStartToQuit)
{
    const auto& c = GetParam();
    const auto broken = root.getFile().getChildFile(c.broken);
    (void) broken.deleteRecursively();
    ASSERT_TRUE(broken.getParentDirectory().createDirectory());
    ASSERT_TRUE(broken.replaceWithText("not a folder"));
    const std::string told = root.getFile().getChildFile(c.told).getFullPathName().toStdString();

    ::testing::internal::CaptureStderr();
    Start();
    // The delayed settings save comes and fails; the quit saves everything again and fails again.
    app->GetSettings()->tooltips.Set(false);
    app->GetSettings()->timerCallback();
    app->systemRequestedQuit();
    app->shutdown();
    app.reset();
    const std::string stderrText = ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(boxes.size(), 1u) << "one box, at start-up";
    EXPECT_NE(boxes[0].message.indexOf(juce::String(told)), -1) << boxes[0].message;
    EXPECT_EQ(quits, 1) << "the quit did not wait for a second box";
    // One stderr line names the folder or a file in it.
    int lines = 0;
    for (const auto& line : juce::StringArray::fromLines(juce::String(stderrText)))
        lines += line.contains(juce::String(told)) ? 1 : 0;
    EXPECT_EQ(lines, 1) << stderrText;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OneCauseOneMessage,
    ::testing::Values(CauseCase { "SettingsFolder", "config/TALO", "config/TALO" },
                      CauseCase { "Documents", "Documents", "Documents/TALO Plexo" }),
    [](const ::testing::TestParamInfo<CauseCase>& info) { return std::string(info.param.name); });

struct SignalCase
{
    const char* name;
    int signal;
    /** Whether the session's folder is broken before the signal comes. */
    bool failing;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalsQuitAlike : public ApplicationEngineFixture, public ::testing::WithParamInterface<SignalCase>
{
};

TEST_P(SignalsQuitAlike, ASignalSavesLikeTheCloseButtonAndNeverWaitsForAClick)
{
    const auto& c = GetParam();
    Start();
    app->GetSettings()->tooltips.Set(false);
    if (c.failing)
    {
        ASSERT_TRUE(AppFolder().deleteRecursively());
        ASSERT_TRUE(AppFolder().replaceWithText("not a folder"));
    }
    WriteCounter counter({ root.getFile().getChildFile("config/TALO") });

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(::raise(c.signal), 0);
    const bool quit = RunMessageLoopUntil([this] { return quits > 0; });
    app->shutdown();
    app.reset();
    const std::string stderrText = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(quit);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(boxes.empty()) << "nobody is asked to click";
    EXPECT_EQ(counter.Take()["TALO Plexo.settings"], 1) << "the settings were saved, once";
    const std::string session = AppFolder().getChildFile("TALO Plexo.rus").getFullPathName().toStdString();
    if (c.failing)
        EXPECT_EQ(Occurrences(stderrText, session), 1) << stderrText;
    else
    {
        EXPECT_EQ(stderrText.find("could not save"), std::string::npos) << stderrText;
        EXPECT_TRUE(AppFolder().getChildFile("TALO Plexo.rus").existsAsFile());
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsQuitAlike,
                         ::testing::Values(SignalCase { "Interrupt", SIGINT, false },
                                           SignalCase { "Terminate", SIGTERM, false },
                                           SignalCase { "HangUp", SIGHUP, false },
                                           SignalCase { "InterruptFailing", SIGINT, true },
                                           SignalCase { "TerminateFailing", SIGTERM, true },
                                           SignalCase { "HangUpFailing", SIGHUP, true }),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace plexo::test
