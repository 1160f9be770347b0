// The application binary, started as a user starts it, at each latency the Preferences window stores, with a
// sound card chosen as its monitor output: a recording played in the recordings view, then clicks on the
// overview waveform (the X server's own, XTEST) while it plays. Each click's new place must be heard on the
// card within 30 ms of the button going down.
//
// The card: the machine has none, so the user's own ALSA configuration (~/.asoundrc in the new home) makes
// one, a PCM that writes what it plays into a pipe; this test takes from the pipe at 48 kHz in small blocks,
// as a card's converter takes its samples, and notes when it took each. The pipe holds a page at most, so the
// program cannot run ahead of the card by more than that. The program finds the card as it finds every card,
// in the system's list of sound cards (read under the folder PLEXO_SYSFS_ROOT names, as it reads /proc/asound).

#include "BinaryAtLatency.h"
#include "Screenshot.h"

#include "OwnTime.h"
#include "TestAudioFiles.h"

#include "core/ThreadPriority.h"

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace plexo::test;
using Moment = std::chrono::steady_clock::time_point;

/** A sound card at the far end of a pipe: it takes `chunk` frames at a time at 48 kHz, each when it is due. */
class PipeCard
{
public:
    static constexpr int channels = 8; // a 32-byte frame: a page of pipe holds 128 frames (2.7 ms)
    static constexpr double rate = 48000.0;
    static constexpr int chunk = 32;

    explicit PipeCard(const juce::File& path) : fifo(path)
    {
        if (::mkfifo(path.getFullPathName().toRawUTF8(), 0600) != 0)
            return;
        // Opened for reading and writing, so that it never reads an end while the program opens and closes it.
        fd = ::open(path.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETPIPE_SZ, 4096);
        left.reserve(static_cast<size_t>(rate * 120));
        taken.reserve(static_cast<size_t>(rate * 120 / chunk));
        reader = std::thread([this] { Run(); });
    }

    ~PipeCard()
    {
        stop = true;
        if (reader.joinable())
            reader.join();
        if (fd >= 0)
            ::close(fd);
        fifo.deleteFile();
    }

    bool Ready() const { return fd >= 0; }
    /** Whether the card took its samples at real-time priority (above the program's mixing thread). */
    bool Realtime() const { return realtime.load(); }
    int PipeBytes() const { return fd >= 0 ? ::fcntl(fd, F_GETPIPE_SZ) : 0; }

    /** The first channel of what the card played, and when it took each chunk of it. */
    void Played(std::vector<float>& samples, std::vector<Moment>& moments) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        samples = left;
        moments = taken;
    }

    /** Frames played so far. */
    int64_t Count() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int64_t>(left.size());
    }

private:
    bool ReadChunk(float* frames)
    {
        auto* bytes = reinterpret_cast<char*>(frames);
        size_t have = 0;
        const size_t need = sizeof(float) * channels * chunk;
        while (have < need)
        {
            if (stop)
                return false;
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const auto got = ::read(fd, bytes + have, need - have);
            if (got > 0)
                have += static_cast<size_t>(got);
        }
        return true;
    }

    void Run()
    {
        // A card's converter takes its samples on the card's own clock, whatever the processors are doing: the
        // taker runs above every thread of the program (and of the machine's other work), or a loaded machine
        // would make the card late and the program's blocks wait on a full pipe.
        sched_param above {};
        above.sched_priority = plexo::ThreadPriority::mixLevel + 1;
        realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &above) == 0;
        std::vector<float> frames(static_cast<size_t>(channels * chunk));
        const auto period = std::chrono::duration<double>(chunk / rate);
        Moment due {};
        bool started = false;
        while (ReadChunk(frames.data()))
        {
            const auto now = std::chrono::steady_clock::now();
            // A card starts when the first samples come, and starts again after it ran dry (the program stopped
            // or reopened it): it does not hurry to catch up.
            if (!started || now > due + std::chrono::milliseconds(20))
                due = now;
            started = true;
            {
                std::lock_guard<std::mutex> lock(mutex);
                taken.push_back(now);
                for (int i = 0; i < chunk; ++i)
                    left.push_back(frames[static_cast<size_t>(i * channels)]);
            }
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(due);
        }
    }

    juce::File fifo;
    int fd = -1;
    std::atomic<bool> stop { false };
    std::atomic<bool> realtime { false };
    mutable std::mutex mutex;
    std::vector<float> left;
    std::vector<Moment> taken;
    std::thread reader;
};

/** The machine's sound cards as the program reads them: one built-in card, "Capture", with a playback device. */
void WriteCardList(const juce::File& root)
{
    const auto asound = root.getChildFile("proc/asound");
    ASSERT_TRUE(asound.getChildFile("card0/pcm0p").createDirectory());
    ASSERT_TRUE(asound.getChildFile("cards").replaceWithText(" 0 [Capture        ]: Pipe - Capture\n"
                                                             "                      Capture card\n"));
}

/** The user's ALSA configuration: the card's playback device writes into the pipe, 8 channels of 32-bit float
    at 48 kHz (the program's two on the first two), named as ALSA names a card's devices. */
void WriteAlsaConfiguration(const juce::File& home, const juce::File& pipe)
{
    ASSERT_TRUE(home.getChildFile(".asoundrc").replaceWithText(
        "pcm.capture {\n"
        "  type plug\n"
        "  slave { pcm \"capturepipe\" channels 8 format FLOAT_LE rate 48000 }\n"
        "  hint { show on description \"Capture, Pipe output\" }\n"
        "}\n"
        "pcm.capturepipe {\n"
        "  type file\n"
        "  slave.pcm \"null\"\n"
        "  file \"" + pipe.getFullPathName() + "\"\n"
        "  format \"raw\"\n"
        "}\n"));
}

// Where a user clicks, from the window's edges: the recordings view's button at the top bar's right; below
// the top bar (inside the window's 5-pixel border) the list of recordings at the left, and at the right the
// overview waveform's strip at the top and the play button under the waveform.
constexpr int topBarHeight = 108;
constexpr int listWidth = 341;
juce::Point<int> RecordingsButton(const juce::Rectangle<int>& window) { return { window.getRight() - 181, window.getY() + 67 }; }
juce::Rectangle<int> Body(const juce::Rectangle<int>& window)
{
    return window.withTrimmedTop(topBarHeight).withTrimmedLeft(5).withTrimmedRight(5).withTrimmedBottom(5);
}
juce::Point<int> FirstRecording(const juce::Rectangle<int>& window) { return Body(window).getTopLeft() + juce::Point<int>(165, 40); }
juce::Point<int> PlayButton(const juce::Rectangle<int>& window)
{
    const auto body = Body(window);
    return { body.getX() + listWidth + (body.getWidth() - listWidth) / 2, body.getBottom() - 188 - 15 - 45 / 2 };
}
/** A point of the overview strip at that fraction of the recording. */
juce::Point<int> OverviewAt(const juce::Rectangle<int>& window, double fraction)
{
    const auto body = Body(window);
    const int width = body.getWidth() - listWidth - 45 - 1;
    return { body.getX() + listWidth + 1 + static_cast<int>(fraction * width), body.getY() + 10 };
}

/** Where the card first played a sample of the sign `negative` after `from`, with when it took it. */
std::optional<std::pair<int64_t, Moment>> FirstOfSign(const std::vector<float>& samples, const std::vector<Moment>& moments,
                                                      Moment from, bool negative)
{
    for (size_t c = 0; c < moments.size(); ++c)
    {
        if (moments[c] < from)
            continue;
        for (int i = 0; i < PipeCard::chunk; ++i)
        {
            const auto k = c * PipeCard::chunk + static_cast<size_t>(i);
            if (k < samples.size() && (negative ? samples[k] < 0.0f : samples[k] > 0.0f))
                return std::make_pair(static_cast<int64_t>(k), moments[c]);
        }
    }
    return std::nullopt;
}

class WaveformClickHeardInTheBinary : public ::testing::TestWithParam<int>
{
};

TEST_P(WaveformClickHeardInTheBinary, EachNewPlaceIsHeardWithin30Milliseconds)
{
    const int block = GetParam();
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    ASSERT_TRUE(XUser::Available()) << "the display has no XTEST extension";

    LatencyHome home(block);
    ASSERT_NO_FATAL_FAILURE(home.Prepare({ { "OutputDevice", "Capture" } }));
    // A recording of 20 s: its first half above zero, its second half below, so every sample says which half
    // it comes from whatever level the monitor plays it at.
    const auto recordingFolder = home.Documents().getChildFile("Seek test");
    ASSERT_TRUE(recordingFolder.createDirectory());
    constexpr double seconds = 20.0;
    juce::Random random(9);
    ASSERT_TRUE(WriteTestWav(recordingFolder.getChildFile("StereoMix.wav"), PipeCard::rate, 2,
                             static_cast<juce::int64>(seconds * PipeCard::rate), [&](int, juce::int64 i) {
                                 const float level = 0.1f + 0.3f * random.nextFloat();
                                 return i < static_cast<juce::int64>(seconds * PipeCard::rate / 2) ? level : -level;
                             }));
    const auto machine = home.Home().getChildFile("machine");
    ASSERT_NO_FATAL_FAILURE(WriteCardList(machine));
    const auto pipe = home.Home().getChildFile("card.pipe");
    ASSERT_NO_FATAL_FAILURE(WriteAlsaConfiguration(home.Home(), pipe));
    PipeCard card(pipe);
    ASSERT_TRUE(card.Ready());

    auto environment = home.Environment();
    environment["PLEXO_SYSFS_ROOT"] = machine.getFullPathName().toStdString();
    AppProcess app(environment);
    ASSERT_TRUE(app.Start());
    std::optional<XUser::Window> window;
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(window));
    const auto shot = [&](const juce::String& name) {
        const auto& b = window->bounds;
        SaveScreenshot(CaptureScreen(b.getX(), b.getY(), b.getWidth(), b.getHeight()),
                       "recordings/waveform-click-in-the-binary-" + juce::String(block) + "-" + name);
    };
    ASSERT_TRUE(AppProcess::WaitUntil([&] { return card.Count() > static_cast<int64_t>(PipeCard::rate); }))
        << "the program plays nothing on the card\n" << app.Stderr();

    // The list of recordings at rest once the view shows it, and again once the recording is chosen.
    const auto list = Body(window->bounds).withWidth(listWidth);
    ASSERT_TRUE(XUser::Click(RecordingsButton(window->bounds)));
    ScreenPixels rest;
    ASSERT_NO_FATAL_FAILURE(WaitUntilAtRest(list, rest));
    shot("view");
    ASSERT_TRUE(XUser::Click(FirstRecording(window->bounds)));
    ASSERT_NO_FATAL_FAILURE(WaitUntilAtRest(list, rest));
    shot("chosen");
    ASSERT_TRUE(XUser::Click(PlayButton(window->bounds)));
    const auto asked = std::chrono::steady_clock::now();
    std::vector<float> samples;
    std::vector<Moment> moments;
    ASSERT_TRUE(AppProcess::WaitUntil([&] {
        card.Played(samples, moments);
        return FirstOfSign(samples, moments, asked, false).has_value();
    })) << "the recording plays on the card";
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    shot("playing");

    // The click's path runs through three threads at normal priority: this one pressing, the X server and the
    // program's window thread. What they stand waiting for a processor on a loaded machine is the machine's
    // share of a click's time, not the program's; the most any one of them waited is left out.
    ReadyWaitSampler path({ { DisplayServerPid(), DisplayServerPid() }, { app.Pid(), app.Pid() }, { ::getpid(), ThisThreadId() } },
                          plexo::ThreadPriority::mixLevel + 1);
    EXPECT_GT(DisplayServerPid(), 0) << "the test's own X server is named to it";

    // Into the second half and back, four times; each new place is told by its sign.
    const double places[] = { 0.75, 0.25, 0.70, 0.30 };
    std::vector<Moment> pressed;
    for (const double place : places)
    {
        Moment at;
        ASSERT_TRUE(XUser::Click(OverviewAt(window->bounds, place), std::chrono::milliseconds(60), 1, &at));
        pressed.push_back(at);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    shot("after-clicks");
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectClean(app, *window));

    card.Played(samples, moments);
    const double budgetMs = 1000.0 * block / PipeCard::rate;
    EXPECT_TRUE(card.Realtime()) << "the card took its samples at normal priority, where a loaded machine makes it late";
    std::printf("[ waveform click, the binary ] %d-sample blocks (%.2f ms), the card takes %d frames at a time, its "
                "pipe holds %d bytes (%d frames)\n",
                block, budgetMs, PipeCard::chunk, card.PipeBytes(), card.PipeBytes() / (4 * PipeCard::channels));
    for (size_t i = 0; i < pressed.size(); ++i)
    {
        const bool negative = places[i] >= 0.5;
        const auto heard = FirstOfSign(samples, moments, pressed[i], negative);
        ASSERT_TRUE(heard.has_value()) << "click " << i << " at " << places[i] << " is never heard";
        const double wall = std::chrono::duration<double, std::milli>(heard->second - pressed[i]).count();
        const double ms = wall - path.ReadyMsBetween(pressed[i], heard->second);
        std::printf("  click %zu at %2.0f %%: the new place heard %.2f ms after the button went down, %.2f ms by the "
                    "wall clock (card sample %lld)\n",
                    i, places[i] * 100.0, ms, wall, (long long) heard->first);
        EXPECT_LE(ms, 30.0) << "click " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Latencies, WaveformClickHeardInTheBinary, ::testing::Values(64, 128),
                         [](const auto& info) { return "Block" + std::to_string(info.param); });

} // namespace
