// The application binary, started as a new user starts it (its own process, a fresh home, the machine's own
// fonts), with the latency the Preferences window stores: REC clicked, a factory pad clicked ten times, REC
// clicked again, the program closed with its close button; then the recording is read back from the home
// folder. Every click and press is the X server's own (XTEST). The StereoMix must hold each sound whole, also when
// the binary runs as a user who may not raise a thread's priority.

#include "BinaryAtLatency.h"
#include "Screenshot.h"
#include "SoundsInRecording.h"
#include "support/WithoutRights.h"

#include "audio/formats/ProgramFormats.h"
#include "core/ThreadPriority.h"
#include "audio/streams/StreamTestSupport.h"
#include "pads/FactorySoundData.h"

#include <optional>

namespace {

using namespace plexo::test;

/** The first factory sound's length, at the recording's rate. */
int64_t FactorySoundLength(double rate)
{
    juce::AudioFormatManager formats;
    plexo::RegisterProgramFormats(formats);
    const auto& sound = plexo::FactorySoundTable()[0];
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(
        std::make_unique<juce::MemoryInputStream>(sound.data, sound.size, false)));
    if (reader == nullptr)
        return 0;
    return static_cast<int64_t>(static_cast<double>(reader->lengthInSamples) * rate / reader->sampleRate);
}

/** Ten clicks recorded by the binary at that latency, run by root or by a user without real-time rights
    (RLIMIT_RTPRIO 0, user 65534: no CAP_SYS_NICE), whose home and display cookie are its own. */
void ExpectTenClicksWhole(int block, bool withoutRights)
{
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    ASSERT_TRUE(XUser::Available()) << "the display has no XTEST extension";

    // A home whose session has its devices and its sounds channel set up, no pads yet (the start puts the
    // factory sounds on them).
    LatencyHome home(block);
    ASSERT_NO_FATAL_FAILURE(home.Prepare());
    const auto folder = home.Documents();
    auto environment = home.Environment();
    if (withoutRights)
    {
        ASSERT_TRUE(GiveHomeToPlainUser(home.Home(), environment));
    }
    AppProcess app(environment);
    ASSERT_TRUE(withoutRights ? app.Start(WithoutRightsPrefix()) : app.Start());
    std::optional<XUser::Window> window;
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(window));
    const auto padArea = FirstPad(window->bounds);
    const auto padCentre = padArea.getCentre();

    // The pad is ready once its sound is in its folder and the pad shows it: what the screen shows of the pad,
    // with the pointer resting on it, no longer changes.
    const auto& airhorn = plexo::FactorySoundTable()[0];
    ASSERT_TRUE(AppProcess::WaitUntil([&] {
        const auto found = folder.getChildFile("Sounds").findChildFiles(juce::File::findFiles, true, airhorn.fileName);
        return found.size() == 1 && found[0].getSize() == static_cast<int64_t>(airhorn.size);
    })) << "the factory sound is not put on the first pad";
    ASSERT_TRUE(XUser::MoveTo(padCentre));
    auto capturePad = [&] { return CaptureScreen(padArea.getX(), padArea.getY(), padArea.getWidth(), padArea.getHeight()); };
    ScreenPixels rest;
    ASSERT_NO_FATAL_FAILURE(WaitUntilAtRest(padArea, rest));

    juce::File recording;
    ASSERT_NO_FATAL_FAILURE(StartRecording(*window, folder, recording));

    for (int click = 0; click < 10; ++click)
    {
        // A pause between the sounds, as a hand makes: each sound starts from silence.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(XUser::Click(padCentre, std::chrono::milliseconds(60))) << "click " << click;
        // The pad shows that it plays, then rests again when its sound has ended.
        ASSERT_TRUE(AppProcess::WaitUntil([&] { return capturePad() != rest; })) << "click " << click << " plays";
        if (click == 4)
            SaveScreenshot(CaptureScreen(window->bounds.getX(), window->bounds.getY(), window->bounds.getWidth(),
                                         window->bounds.getHeight()),
                           "pads/ten-clicks-in-the-binary-" + juce::String(block));
        ASSERT_TRUE(AppProcess::WaitUntil([&] { return capturePad().Matches(rest, 2); })) << "click " << click << " ends";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(StopRecording(*window, recording));
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectClean(app, *window));
    // The program ran at that latency: it took it from the file, and its quit wrote it back.
    EXPECT_EQ(home.SavedLatency(), block == 64 ? 0 : 1);

    double rate = 0;
    const auto recorded = ReadWav(recording.getChildFile("StereoMix.wav"), &rate);
    ASSERT_GT(recorded.getNumSamples(), 0) << recording.getFullPathName();
    const auto length = FactorySoundLength(rate);
    ASSERT_GT(length, 0);
    const auto sounds = SoundsIn(recorded, static_cast<int64_t>(0.1 * rate));
    const auto figures = FiguresOf(sounds);
    std::printf("[ ten clicks, the binary ] %d-sample blocks: %zu sounds in %.2f s of StereoMix, sound %lld samples, "
                "shortest found %lld, longest zero run inside a sound %lld samples\n",
                block, sounds.size(), recorded.getNumSamples() / rate, (long long) length,
                (long long) figures.shortest, (long long) figures.longestZeros);
    PrintSounds(sounds);
    EXPECT_EQ(sounds.size(), 10u) << "ten sounds, each one piece";
    ExpectEachWhole(sounds, length, rate);
    // Said once by a user without the rights, never by one who has them.
    EXPECT_EQ(CountOf(app.Stderr(), plexo::ThreadPriority::withoutRealtimeNotice), withoutRights ? 1 : 0)
        << app.Stderr();
}

class PadClicksRecordedWholeInTheBinary : public ::testing::TestWithParam<int>
{
};

TEST_P(PadClicksRecordedWholeInTheBinary, EachOfTenClicksIsWholeInTheStereoMix) { ExpectTenClicksWhole(GetParam(), false); }

class RunsWithoutRealTimeRightsInTheBinary : public ::testing::TestWithParam<int>
{
};

TEST_P(RunsWithoutRealTimeRightsInTheBinary, EachOfTenClicksIsWholeInTheStereoMix)
{
    ExpectTenClicksWhole(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Latencies, PadClicksRecordedWholeInTheBinary, ::testing::Values(64, 128),
                         [](const auto& info) { return "Block" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Latencies, RunsWithoutRealTimeRightsInTheBinary, ::testing::Values(64, 128),
                         [](const auto& info) { return "Block" + std::to_string(info.param); });

} // namespace
