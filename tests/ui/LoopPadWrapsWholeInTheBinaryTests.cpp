// The application binary, started as a user starts it, with a Loop pad the user set up before (its sound in
// the pad's own folder, Toggle, Loop on), at each latency the Preferences window stores: REC clicked, the pad
// clicked on, left looping over 50 wraps, clicked off, REC clicked again, the program closed. Every click is
// the X server's own (XTEST). The StereoMix must hold the loop as one sound: no silence at its wraps beyond
// the zero a fade-in starts at.

#include "BinaryAtLatency.h"
#include "SoundsInRecording.h"

#include "TestAudioFiles.h"
#include "audio/streams/StreamTestSupport.h"
#include "session/PadsFile.h"

#include <optional>

namespace {

using namespace plexo::test;

class LoopPadWrapsWholeInTheBinary : public ::testing::TestWithParam<int>
{
};

TEST_P(LoopPadWrapsWholeInTheBinary, FiftyWrapsAreOneSoundInTheStereoMix)
{
    const int block = GetParam();
    constexpr double loopSeconds = 0.5;
    constexpr int wraps = 50;
    ASSERT_NO_FATAL_FAILURE(AppProcess::ExpectRunnable());
    ASSERT_TRUE(XUser::Available()) << "the display has no XTEST extension";

    LatencyHome home(block);
    ASSERT_NO_FATAL_FAILURE(home.Prepare());
    // The pad's sound, in its own folder: noise over an offset, so the loop never rests at zero.
    const auto loop = home.Sounds().getChildFile("1/Sound/loop.wav");
    ASSERT_TRUE(loop.getParentDirectory().createDirectory());
    juce::Random random(5);
    ASSERT_TRUE(WriteTestWav(loop, 48000.0, 2, static_cast<juce::int64>(loopSeconds * 48000.0),
                             [&](int, juce::int64) { return 0.1f + 0.4f * random.nextFloat(); }));
    plexo::KadraPadsData pads {};
    pads[0].mode = 1;      // Sound
    pads[0].pressMode = 0; // Toggle
    pads[0].loop = true;
    pads[0].replay = true;
    pads[0].soundPath = loop.getFullPathName().toStdString();
    ASSERT_TRUE(SavePadsFile(pads, home.Sounds().getChildFile("TALO Plexo.pads").getFullPathName().toStdString()));

    AppProcess app(home.Environment());
    ASSERT_TRUE(app.Start());
    std::optional<XUser::Window> window;
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(window));
    const auto padArea = FirstPad(window->bounds);
    const auto padCentre = padArea.getCentre();
    ASSERT_TRUE(XUser::MoveTo(padCentre));
    auto capturePad = [&] { return CaptureScreen(padArea.getX(), padArea.getY(), padArea.getWidth(), padArea.getHeight()); };
    ScreenPixels rest;
    ASSERT_NO_FATAL_FAILURE(WaitUntilAtRest(padArea, rest));

    juce::File recording;
    ASSERT_NO_FATAL_FAILURE(StartRecording(*window, home.Documents(), recording));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(XUser::Click(padCentre, std::chrono::milliseconds(60)));
    ASSERT_TRUE(AppProcess::WaitUntil([&] { return capturePad() != rest; })) << "the pad plays";
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>((wraps + 2) * loopSeconds * 1000.0)));
    ASSERT_TRUE(XUser::Click(padCentre, std::chrono::milliseconds(60)));
    ASSERT_TRUE(AppProcess::WaitUntil([&] { return capturePad().Matches(rest, 2); })) << "the pad stops";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(StopRecording(*window, recording));
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectClean(app, *window));

    double rate = 0;
    const auto recorded = ReadWav(recording.getChildFile("StereoMix.wav"), &rate);
    ASSERT_GT(recorded.getNumSamples(), 0) << recording.getFullPathName();
    const auto found = SoundsIn(recorded, static_cast<int64_t>(0.1 * rate));
    const auto figures = FiguresOf(found);
    const int64_t cycle = static_cast<int64_t>(loopSeconds * rate);
    std::printf("[ loop pad, the binary ] %d-sample blocks: %zu sound(s) in %.2f s of StereoMix, longest %.3f s "
                "(%.1f wraps of %lld samples), longest zero run inside %lld samples\n",
                block, found.size(), recorded.getNumSamples() / rate,
                found.empty() ? 0.0 : found.front().Length() / rate,
                found.empty() ? 0.0 : (double) found.front().Length() / (double) cycle, (long long) cycle,
                (long long) figures.longestZeros);
    PrintSounds(found);
    ASSERT_EQ(found.size(), 1u) << "the loop is one sound";
    EXPECT_GE(found.front().Length(), wraps * cycle) << "over 50 wraps";
    EXPECT_LE(found.front().longestZeros, 8) << "silence at a wrap, " << found.front().zerosAt << " samples in";
}

INSTANTIATE_TEST_SUITE_P(Latencies, LoopPadWrapsWholeInTheBinary, ::testing::Values(64, 128),
                         [](const auto& info) { return "Block" + std::to_string(info.param); });

} // namespace
