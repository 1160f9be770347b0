// A factory pad clicked ten times inside a recording, in the program's own window, at each latency, as a user
// does it: the clicks come from the X server (XTEST), the audio runs on the system's own layer as the program
// starts it (with no sound card here, the software block clock with its quiet bursts), and the recording is
// read back from disk. The StereoMix must hold each sound whole: no run of exact zeros inside any sound.

#include "Screenshot.h"
#include "SoundsInRecording.h"
#include "WindowInput.h"

#include "audio/streams/StreamTestSupport.h"
#include "ui/main/MainComponent.h"
#include "ui/main/Top.h"
#include "ui/pads/KadraPadButton.h"

#include <cstdio>

namespace plexo::test {
namespace {

class PadClicksRecordedWhole : public WindowInputFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(PadClicksRecordedWhole, EachOfTenClicksIsWholeInTheStereoMix)
{
    const int block = GetParam();
    ASSERT_TRUE(XUser::Available()) << "the display has no XTEST extension";
    auto& engine = Start();
    auto* window = app->GetMainWindow();
    ASSERT_NE(window, nullptr);
    auto& content = window->GetContent();
    content.GetSessionEditWindow().shown.Set(false);
    // Preferences, Latency: as the settings window sets it.
    engine.applicationSettings.latency.Set(block == 64 ? ApplicationSettings::ultraLow : ApplicationSettings::low);
    engine.session->AddChannel(ChannelUID { { 8, 0 }, 1 }); // the sounds channel: the pads play into the mix
    ASSERT_TRUE(RunMessageLoopUntil([&] { return engine.HasSoundsChannel(); }));
    engine.uiMode.Set(0);
    engine.kadraPads->keyboardBlocked.Set(false);
    RunMessageLoopFor(300);
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr) << "the program runs its audio";
    ASSERT_EQ(device->getCurrentBufferSizeSamples(), block);
    ASSERT_TRUE(Focus(*window));
    Watch(*window);

    auto& pad = engine.kadraPads->GetPad(0);
    ASSERT_EQ(pad.mode.Get(), KadraPad::ModeType::Sound) << "the first start puts a factory sound on the first pad";
    std::vector<KadraPadButton*> buttons;
    FindAllIn(*window, buttons);
    KadraPadButton* button = nullptr;
    for (auto* b : buttons)
        if (&b->pad == &pad && b->isShowing())
            button = b;
    ASSERT_NE(button, nullptr) << "the first pad is shown";
    auto& player = engine.soundPads->GetPlayer(0);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return player.GetLength() > 0 && player.GetFileStream().ReadyToStart(block); }));
    const auto length = static_cast<int64_t>(player.GetLength());

    auto& top = *content.top;
    ASSERT_TRUE(ClickOn(*top.recordButton));
    ASSERT_TRUE(RunMessageLoopUntil([&] { return engine.recorder->state.Get() == MultiTrackRecorder::Recording; }));
    const juce::File folder(engine.recorder->GetCurrentFolder());
    uint64_t holes = 0, startWaits = 0;
    for (int click = 0; click < 10; ++click)
    {
        RunMessageLoopFor(150); // silence between the sounds: each starts from silence
        player.ClearDeliveryCounts();
        ASSERT_TRUE(ClickOn(*button)) << "click " << click;
        EXPECT_TRUE(RunMessageLoopUntil([&] { return pad.active.Get(); })) << "click " << click << " plays";
        EXPECT_TRUE(RunMessageLoopUntil([&] { return !pad.active.Get(); })) << "click " << click << " ends";
        holes += player.GetDelivery().holes.load();
        startWaits = std::max<uint64_t>(startWaits, player.GetDelivery().startWaits.load());
    }
    RunMessageLoopFor(150);
    SaveScreenshot(*window, "pads/ten-clicks-recorded-" + juce::String(block));
    ASSERT_TRUE(ClickOn(*top.recordButton));
    ASSERT_TRUE(RunMessageLoopUntil([&] { return engine.recorder->state.Get() == MultiTrackRecorder::Stopped; }));

    const auto mixFile = folder.getChildFile(engine.recorder->GetTrack(7).name.Get() + ".wav");
    ASSERT_TRUE(mixFile.existsAsFile()) << mixFile.getFullPathName();
    const auto recorded = ReadWav(mixFile);
    const double rate = device->getCurrentSampleRate();
    const auto sounds = SoundsIn(recorded, static_cast<int64_t>(0.1 * rate));
    const auto figures = FiguresOf(sounds);
    std::printf("[ ten clicks ] %d-sample blocks on \"%s\": %zu sounds in %.2f s of StereoMix, sound %lld samples, "
                "shortest found %lld, longest zero run inside a sound %lld samples; player holes %llu, start "
                "waited at most %llu blocks\n",
                block, device->getName().toRawUTF8(), sounds.size(), recorded.getNumSamples() / rate,
                (long long) length, (long long) figures.shortest, (long long) figures.longestZeros, (unsigned long long) holes,
                (unsigned long long) startWaits);
    PrintSounds(sounds);
    EXPECT_EQ(sounds.size(), 10u) << "ten sounds, each one piece";
    EXPECT_EQ(holes, 0u);
    ExpectEachWhole(sounds, length, rate);
}

INSTANTIATE_TEST_SUITE_P(Latencies, PadClicksRecordedWhole, ::testing::Values(64, 128),
                         [](const auto& info) { return "Block" + std::to_string(info.param); });

} // namespace
} // namespace plexo::test
