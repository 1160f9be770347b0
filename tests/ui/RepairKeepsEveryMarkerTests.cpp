// The application binary, started over a recording that a crash cut short, holding a great many markers: the
// start completes its track and every marker can still be read back; what the track cannot hold stays beside
// it in a file of its own; and one message says what happened, once.

#include "AppStarts.h"

#include <gtest/gtest.h>

namespace {

using plexo::test::AppProcess;

constexpr int rate = 48000;

void WriteCutTrack(const juce::File& file, int frames)
{
    plexo::test::WriteCutTrack(file, rate, frames);
}

void WriteMarkersFile(const juce::File& folder, int count)
{
    plexo::test::WriteMarkersFile(folder, rate, count);
}

std::vector<plexo::test::XUser::Window> ProgramWindows()
{
    std::vector<plexo::test::XUser::Window> found;
    for (const auto& w : plexo::test::XUser::TopWindows())
        if (w.name == "TALO Plexo")
            found.push_back(w);
    return found;
}

/** Starts the program in the home folder, waits for its window (and, when `box` is given, for a box in front
    of it, whose picture is saved there), and quits it as the system asks a program to. */
juce::String StartAndQuit(const juce::File& home, const char* box = nullptr)
{
    // A user's environment: a new home, and the fonts the system has (nothing names them for the program).
    auto environment = AppProcess::NewUser(home, AppProcess::BrandFonts());
    environment["JUCE_FONT_PATH"] = "";
    AppProcess app(environment);
    EXPECT_TRUE(app.Start());
    EXPECT_TRUE(AppProcess::WaitUntil([] { return AppProcess::WindowShown("TALO Plexo"); }));
    if (box != nullptr)
    {
        // The box carries the program's name, as its window does, and is the smaller of the two.
        EXPECT_TRUE(AppProcess::WaitUntil([] { return ProgramWindows().size() == 2; })) << "no box";
        const auto windows = ProgramWindows();
        if (windows.size() == 2)
        {
            const auto bounds = windows[0].bounds.getWidth() < windows[1].bounds.getWidth() ? windows[0].bounds
                                                                                             : windows[1].bounds;
            plexo::test::ScreenPixels pixels;
            EXPECT_TRUE(AppProcess::WaitUntil([&] {
                pixels = plexo::test::CaptureScreen(bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
                return !pixels.IsEmpty() && pixels.rgb.front() == 0x282828u; // the box has painted itself
            }));
            plexo::test::SaveScreenshot(pixels, box);
        }
    }
    const int status = app.SignalAndWait(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return app.Stderr();
}

int Count(const juce::String& text, const juce::String& what)
{
    int n = 0;
    for (int at = text.indexOf(what); at >= 0; at = text.indexOf(at + 1, what))
        ++n;
    return n;
}

std::vector<double> ReadBack(const juce::File& track)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    RecordingMarkers read;
    read.sampleRate = rate;
    ReadRecordingMarkers(juce::StringArray(track.getFullPathName()), read, formats);
    std::vector<double> positions;
    for (const auto& m : read.markers)
        positions.push_back(m.position);
    return positions;
}

TEST(RepairKeepsEveryMarker, SeventyThousandMarkersAreAllReadBackAndSaidOnce)
{
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    juce::TemporaryFile home;
    const auto recording = home.getFile().getChildFile("Documents/TALO Plexo/2026-12-16 09-00-00");
    ASSERT_TRUE(recording.createDirectory());
    const int count = 70000;
    const auto track = recording.getChildFile("StereoMix.wav");
    ASSERT_NO_FATAL_FAILURE(WriteCutTrack(track, count * 10 + 100));
    ASSERT_NO_FATAL_FAILURE(WriteMarkersFile(recording, count));

    const auto said = StartAndQuit(home.getFile());
    std::cout << said << std::endl;
    EXPECT_EQ(Count(said, "was cut short"), 1) << said;
    EXPECT_TRUE(said.contains("70000 markers")) << said;
    EXPECT_FALSE(recording.getChildFile(plexo::markersFileName).exists()) << "the recording is complete";

    const auto positions = ReadBack(track);
    ASSERT_EQ(positions.size(), static_cast<size_t>(count)) << "every marker is read back";
    for (int i = 0; i < count; i += 997)
        EXPECT_EQ(positions[static_cast<size_t>(i)], i * 10.0 + 5.0) << i;
    EXPECT_EQ(positions.back(), (count - 1) * 10.0 + 5.0);
}

TEST(RepairKeepsEveryMarker, MarkersPastWhatATrackHoldsStayBesideItAndAreSaidOnce)
{
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    juce::TemporaryFile home;
    const auto recording = home.getFile().getChildFile("Documents/TALO Plexo/2026-12-16 10-00-00");
    ASSERT_TRUE(recording.createDirectory());
    const int count = maxRecordingCuePoints + 4464;
    const auto track = recording.getChildFile("StereoMix.wav");
    ASSERT_NO_FATAL_FAILURE(WriteCutTrack(track, count * 10 + 100));
    ASSERT_NO_FATAL_FAILURE(WriteMarkersFile(recording, count));
    const auto original = recording.getChildFile(plexo::markersFileName).loadFileAsString();

    // Said once, in a box in front of the window as well as on the log.
    const auto said = StartAndQuit(home.getFile(), "boxes/markers-not-in-the-tracks");
    std::cout << said << std::endl;
    EXPECT_EQ(Count(said, "was cut short"), 1) << said;
    const auto kept = recording.getChildFile("Markers not in the tracks.txt");
    EXPECT_TRUE(said.contains("\"" + kept.getFullPathName() + "\" keeps every marker")) << said;
    EXPECT_FALSE(recording.getChildFile(plexo::markersFileName).exists());
    EXPECT_EQ(kept.loadFileAsString(), original) << "every marker is still there to read";
    const auto positions = ReadBack(track);
    ASSERT_EQ(positions.size(), static_cast<size_t>(maxRecordingCuePoints)) << "as many as a track holds";
    EXPECT_EQ(positions.back(), (maxRecordingCuePoints - 1) * 10.0 + 5.0);

    // Said once: the next start finds a finished recording and says nothing of it.
    const auto again = StartAndQuit(home.getFile());
    EXPECT_EQ(Count(again, "was cut short"), 0) << again;
    EXPECT_EQ(kept.loadFileAsString(), original);
}

} // namespace
