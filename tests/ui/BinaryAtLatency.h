#pragma once
// The application binary started as a new user starts it, at one of the latencies the Preferences window
// stores: a fresh home whose session has its devices and its sounds channel set up (so no first-use window
// covers the main window), the settings file with that latency and no tooltips over the pads, the brand fonts;
// where a user clicks in the main window; REC and the close button as a hand uses them.

#include "AppProcess.h"
#include "AppStarts.h"
#include "support/ScreenCapture.h"
#include "support/XUser.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace plexo::test {

// Where a user clicks, from the window's edges, as the program lays out its window of this height (the window
// draws its own title bar): REC is the top bar's first button, at the left; the pads column is the window's
// right end, and the first pad is the top one of its left column.
constexpr int mainWindowHeight = 553;
inline juce::Point<int> RecordButton(const juce::Rectangle<int>& window) { return window.getTopLeft() + juce::Point<int>(48, 67); }
inline juce::Rectangle<int> FirstPad(const juce::Rectangle<int>& window) { return { window.getRight() - 209, window.getY() + 121, 94, 94 }; }

/** The folder of the recording under way: the one that holds the markers file a running recording keeps. */
inline juce::File RunningRecording(const juce::File& recordings)
{
    for (const auto& folder : recordings.findChildFiles(juce::File::findDirectories, false))
        if (folder.getChildFile("Markers.txt").existsAsFile())
            return folder;
    return {};
}

/** A new user's home for one latency (64 samples: "Ultra-low", 128: "Low"). */
class LatencyHome
{
public:
    explicit LatencyHome(int blockSize) : block(blockSize) {}

    juce::File Home() const { return home.getFile(); }
    /** The program's documents: its session, the recordings, the pads' sounds. */
    juce::File Documents() const { return Home().getChildFile("Documents/TALO Plexo"); }
    juce::File Sounds() const { return Documents().getChildFile("Sounds"); }
    juce::File Settings() const { return Home().getChildFile(".config/TALO/TALO Plexo.settings"); }

    /** Writes the session, an empty sounds folder and the settings (with `more` values beside the latency). */
    void Prepare(const std::map<juce::String, juce::String>& more = {}) const
    {
        auto values = more;
        values["Latency"] = juce::String(block == 64 ? 0 : 1);
        ASSERT_TRUE(PrepareProgramHome(Home(), values).isDirectory());
    }

    /** The environment a new user's start has: this home, the brand fonts, no font path of its own. */
    std::map<std::string, std::string> Environment() const
    {
        auto environment = AppProcess::NewUser(Home(), AppProcess::BrandFonts());
        environment["JUCE_FONT_PATH"] = "";
        return environment;
    }

    /** The latency the program stored at its quit, as the Preferences window's index (-1: none). */
    int SavedLatency() const
    {
        const auto saved = juce::parseXML(Settings());
        const auto* latency = saved != nullptr ? saved->getChildByAttribute("name", "Latency") : nullptr;
        return latency != nullptr ? latency->getIntAttribute("val", -1) : -1;
    }

    const int block;

private:
    juce::TemporaryFile home;
};

/** Waits for the main window, laid out at the height the clicks are placed by. */
inline void WaitForMainWindow(std::optional<XUser::Window>& window)
{
    ASSERT_TRUE(AppProcess::WaitUntil([&] { return (window = MainWindowOnScreen()).has_value(); })) << "no window";
    ASSERT_EQ(window->bounds.getHeight(), mainWindowHeight) << "the layout the clicks are placed by";
}

/** What the screen shows of the area once it no longer changes (five looks in a row the same). */
inline void WaitUntilAtRest(const juce::Rectangle<int>& area, ScreenPixels& rest)
{
    int same = 0;
    ASSERT_TRUE(AppProcess::WaitUntil([&] {
        const auto now = CaptureScreen(area.getX(), area.getY(), area.getWidth(), area.getHeight());
        same = !now.IsEmpty() && now == rest ? same + 1 : 0;
        rest = now;
        return same >= 5;
    })) << "the screen never rests at " << area.toString();
}

/** REC clicked: the recording that starts. */
inline void StartRecording(const XUser::Window& window, const juce::File& recordings, juce::File& recording)
{
    ASSERT_TRUE(XUser::Click(RecordButton(window.bounds)));
    ASSERT_TRUE(AppProcess::WaitUntil([&] { return (recording = RunningRecording(recordings)).exists(); }))
        << "REC started no recording";
}

/** REC clicked again: the recording ends and is written. */
inline void StopRecording(const XUser::Window& window, const juce::File& recording)
{
    ASSERT_TRUE(XUser::Click(RecordButton(window.bounds)));
    ASSERT_TRUE(AppProcess::WaitUntil([&] { return !recording.getChildFile("Markers.txt").exists(); }))
        << "REC did not finish the recording";
}

/** The window's close button clicked: the program quits by itself, with status 0. */
inline void CloseAndExpectClean(AppProcess& app, const XUser::Window& window)
{
    std::optional<juce::Point<int>> close;
    ASSERT_TRUE(AppProcess::WaitUntil([&] { return (close = FindCloseButton(window.bounds, 40)).has_value(); }));
    ASSERT_TRUE(XUser::Click(*close));
    const int status = app.SignalAndWait(0);
    ASSERT_NE(status, -1) << "the program did not quit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << app.Stderr();
}

} // namespace plexo::test
