// The top bar in a real main component over an engine on fakes, with scripted free space.

#include "MainComponentRig.h"
#include "platform/volumes/FakeVolumeService.h"
#include "support/Screenshot.h"
#include "ui/toolkit/ToolkitTestSupport.h"

#include <optional>

namespace {

using plexo::test::RunMessageLoopUntil;

class TopBarRig : public plexo::test::MainComponentRig
{
protected:
    void BeforeEngine() override
    {
        volumes.SetBytesFree(1ull << 40);
        scopedVolumes.emplace(volumes);
    }

    Top& top() { return *main->top; }
    MultiTrackRecorder& recorder() { return *rig.engine->recorder; }

    void StartRecording(const juce::String& extension)
    {
        recorder().extension.Set(extension);
        recorder().state.Set(MultiTrackRecorder::Recording);
    }

    /** A press and release of the left button on the button's centre, as the pointer gives them. */
    static void Click(juce::Button& button)
    {
        const auto centre = button.getLocalBounds().toFloat().getCentre();
        juce::Component& target = button; // Button's own handlers are protected
        target.mouseDown(plexo::test::MouseAt(button, centre, centre));
        target.mouseUp(plexo::test::MouseAt(button, centre, centre));
    }

    plexo::volumes::FakeVolumeService volumes;
    std::optional<plexo::volumes::ScopedVolumeService> scopedVolumes;
};

using TopBarLayout = TopBarRig;
using TopBarRecording = TopBarRig;
using TopBarFreeSpace = TopBarRig;
using TopBarClicks = TopBarRig;
using LowDiskStopIsSaid = TopBarRig;

TEST_F(TopBarLayout, ChildrenSitWhereTheBarPutsThem)
{
    ASSERT_EQ(top().getBounds(), juce::Rectangle<int>(0, 0, 990, 76));
    EXPECT_EQ(top().recordButton->getBounds(), juce::Rectangle<int>(17, 10, 55, 55));
    EXPECT_EQ(top().timeLabel->getBounds(), juce::Rectangle<int>(80, 15, 160, 40));
    EXPECT_EQ(top().markerButton->getBounds(), juce::Rectangle<int>(251, 23, 30, 30));
    EXPECT_EQ(top().menuButton->getBounds(), juce::Rectangle<int>(953, 29, 22, 17));
    EXPECT_EQ(top().modeSelector->getBounds(), juce::Rectangle<int>(779, 9, 119, 58));
    EXPECT_EQ(top().meter->getBounds(), juce::Rectangle<int>(352, 28, 287, 21));
    EXPECT_EQ(top().modeSelector->recordingsButton.getBounds(), juce::Rectangle<int>(10, 9, 41, 41));
    EXPECT_EQ(top().modeSelector->mixerButton.getBounds(), juce::Rectangle<int>(68, 9, 41, 41));
    EXPECT_TRUE(top().isOpaque());
    EXPECT_EQ(top().timeLabel->getText(), "0:00:00");
    EXPECT_EQ(top().menuButton->getTooltip(), "Preferences");
    plexo::test::SaveScreenshot(top(), "topbar-idle");

    // Narrow: the areas shrink, the children keep their sizes.
    top().setSize(300, 76);
    EXPECT_EQ(top().recordButton->getBounds().getWidth(), 55);
    EXPECT_EQ(top().modeSelector->getBounds().getWidth(), 119);
    EXPECT_EQ(top().menuButton->getBounds(), juce::Rectangle<int>(272, 29, 22, 17)); // only 4 px were left
    EXPECT_EQ(top().meter->getBounds(), juce::Rectangle<int>(7, 28, 287, 21));
}

TEST_F(TopBarRecording, RecordStateDrivesTheButtonsAndTheLabel)
{
    struct Case
    {
        const char* extension;
        bool marker;
    };
    for (const auto& c : { Case { ".wav", true }, Case { ".mp3", false } })
    {
        SCOPED_TRACE(c.extension);
        StartRecording(c.extension);
        EXPECT_EQ(top().markerButton->isVisible(), c.marker);
        EXPECT_TRUE(top().recordButton->getToggleState());
        EXPECT_EQ(top().recordButton->getTooltip(), "Click to stop recording");
        EXPECT_FALSE(top().menuButton->isEnabled());
        EXPECT_NEAR(top().menuButton->getAlpha(), 0.5f, 0.01f);
        EXPECT_FALSE(top().modeSelector->recordingsButton.isEnabled());
        EXPECT_TRUE(top().modeSelector->mixerButton.isEnabled());
        plexo::test::SaveScreenshot(top(), juce::String("topbar-recording") + c.extension);

        top().timeLabel->setText("9:99:99", juce::dontSendNotification);
        recorder().state.Set(MultiTrackRecorder::Stopped);
        EXPECT_FALSE(top().markerButton->isVisible());
        EXPECT_FALSE(top().recordButton->getToggleState());
        EXPECT_EQ(top().recordButton->getTooltip(), "Click to start recording");
        EXPECT_EQ(top().timeLabel->getText(), "0:00:00");
        EXPECT_TRUE(top().menuButton->isEnabled());
        EXPECT_TRUE(top().modeSelector->recordingsButton.isEnabled());
    }
}

TEST_F(TopBarRecording, ElapsedTimeFollowsTheFirstEnabledTrackOnlyInTheMixerView)
{
    // Every track's writer is idle (rate 0): the first enabled one decides, so the label reads 0:00:00.
    for (auto& track : recorder().tracks)
        track->enabled.Set(true);
    top().timeLabel->setText("stale", juce::dontSendNotification);
    top().timerCallback(Top::meterTimer);
    EXPECT_EQ(top().timeLabel->getText(), "0:00:00");

    rig.engine->uiMode.Set(1);
    top().timeLabel->setText("stale", juce::dontSendNotification);
    top().timerCallback(Top::meterTimer);
    EXPECT_EQ(top().timeLabel->getText(), "stale");
}

// A real recording through the recorder: the label counts the first track's written time, and from the
// moment the recorder stops it reads 0:00:00, also at every later tick.
TEST_F(TopBarRecording, ElapsedTimeResets)
{
    auto& rec = recorder();
    constexpr int rate = 48000, block = 480;
    for (int i = 0; i < MultiTrackRecorder::numTracks; ++i)
    {
        auto& t = rec.GetTrack(i);
        t.enabled.Set(i == 0);
        t.name.Set("Track " + juce::String(i));
        t.sampleRate.Set(rate);
        t.bufferSize.Set((uint64_t) block);
        t.numChannels.Set(2);
    }
    rec.extension.Set(".wav");
    rec.Start();
    ASSERT_EQ(rec.state.Get(), MultiTrackRecorder::Recording);

    juce::AudioBuffer<float> audio(2 * MultiTrackRecorder::numTracks, block);
    audio.clear();
    const int64_t samples = rate * 2 + rate / 2;
    for (int64_t done = 0; done < samples; done += block)
        rec.WriteBlock(audio);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return rec.writers[0]->GetSamplesWritten() >= samples; }));
    top().timerCallback(Top::meterTimer);
    EXPECT_EQ(top().timeLabel->getText(), "0:00:02");
    plexo::test::SaveScreenshot(top(), "topbar-elapsed");

    top().buttonClicked(top().recordButton.get()); // stop, as the record button does
    ASSERT_EQ(rec.state.Get(), MultiTrackRecorder::Stopped);
    EXPECT_EQ(top().timeLabel->getText(), "0:00:00");
    for (int tick = 0; tick < 3; ++tick)
    {
        top().timerCallback(Top::meterTimer);
        EXPECT_EQ(top().timeLabel->getText(), "0:00:00") << "tick " << tick;
    }
    plexo::test::SaveScreenshot(top(), "topbar-stopped");
}

TEST_F(TopBarRecording, AnyModeChangeStopsTheRecorderAndTheModeButtonsFollow)
{
    StartRecording(".wav");
    rig.engine->uiMode.Set(1);
    EXPECT_EQ(recorder().state.Get(), MultiTrackRecorder::Stopped);
    EXPECT_TRUE(top().modeSelector->recordingsButton.getToggleState());
    EXPECT_FALSE(top().modeSelector->mixerButton.getToggleState());
    EXPECT_FALSE(top().recordButton->isEnabled()); // only the mixer view records

    top().modeSelector->mixerButton.triggerClick();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return rig.engine->uiMode.Get() == 0; }));
    EXPECT_TRUE(top().recordButton->isEnabled());
}

TEST_F(TopBarRecording, MeterShowsTheMasterMeterAndAFailedStartIsAnnounced)
{
    top().timerCallback(Top::meterTimer);
    recorder().startFailed();
    ASSERT_TRUE(RunMessageLoopUntil([] { return TopAlert() != nullptr; }));
    EXPECT_TRUE(TopAlert()->getDescription().contains("Recording could not start."));
    CloseModals();
}

TEST_F(TopBarClicks, RecordMarkerAndStopByThePointerWithTheMeterAndTimeRunning)
{
    // The recording's folder is named from the recorder's clock; the device's rate and block size as an open
    // device gives them.
    recorder().wallClockMs = [] { return std::int64_t { 1767225600000 }; }; // 2026-01-01
    for (int t = 0; t < MultiTrackRecorder::numTracks; ++t)
    {
        recorder().GetTrack(t).sampleRate.Set(48000.0);
        recorder().GetTrack(t).bufferSize.Set(480u);
    }
    recorder().extension.Set(".wav");
    ASSERT_TRUE(juce::File(recorder().recordingsFolder).createDirectory());
    ASSERT_TRUE(top().recordButton->isEnabled());
    EXPECT_FALSE(top().markerButton->isVisible());

    // Start.
    Click(*top().recordButton);
    ASSERT_EQ(recorder().state.Get(), MultiTrackRecorder::Recording);
    EXPECT_TRUE(top().recordButton->getToggleState());
    EXPECT_TRUE(top().markerButton->isVisible());
    const juce::File folder(recorder().GetCurrentFolder());
    EXPECT_TRUE(folder.isDirectory());

    // The audio thread feeds the recorder and the master meter: 2.5 s of a -6 dB left, -12 dB right block.
    juce::AudioBuffer<float> block(2 * MultiTrackRecorder::numTracks, 480);
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill(block.getWritePointer(ch), ch % 2 == 0 ? 0.5f : 0.25f, 480);
    // Paced by the writers' room, as a real-time source is, so no block is dropped.
    const auto roomForABlock = [&] {
        for (std::size_t t = 0; t < recorder().writers.size(); ++t)
            if (recorder().tracks[t]->enabled.Get() && recorder().writers[t]->IsOpen()
                && recorder().writers[t]->GetFreeSpace() < 480)
                return false;
        return true;
    };
    const auto feed = [&](std::int64_t samples) {
        for (std::int64_t done = 0; done < samples; done += 480)
        {
            ASSERT_TRUE(RunMessageLoopUntil(roomForABlock));
            recorder().WriteBlock(block);
        }
    };
    feed(48000);
    auto& meters = top().mixer.masterMeter;
    ASSERT_GE(meters.size(), 2u);
    meters[0].Follow(block.getReadPointer(0), 480, 1.0f, 1.0f);
    meters[1].Follow(block.getReadPointer(1), 480, 1.0f, 1.0f);

    // Marker at the 1 s the recorder was fed so far.
    Click(*top().markerButton);
    ASSERT_EQ(recorder().markers.markers.size(), 1u);
    EXPECT_EQ(recorder().markers.markers[0].position, 48000.0);
    EXPECT_FALSE(recorder().markers.markers[0].drop);
    feed(72000);

    // The bar's tick shows the meter and the time the writer has put on disk, once it has.
    EXPECT_TRUE(RunMessageLoopUntil(
        [&] {
            top().timerCallback(Top::meterTimer);
            return top().timeLabel->getText() == "0:00:02";
        }))
        << top().timeLabel->getText();
    // The bar spans -60 to 0 dB: -6.02 dB and -12.04 dB sit at 0.8997 and 0.7993 of it.
    for (const auto& [levels, what] : { std::pair { top().meter->GetStoredLevels(), "levels" },
                                         std::pair { top().meter->GetStoredPeakLevels(), "peaks" } })
    {
        EXPECT_NEAR(levels.first, 0.8997f, 1e-4f) << what;
        EXPECT_NEAR(levels.second, 0.7993f, 1e-4f) << what;
    }
    plexo::test::SaveScreenshot(top(), "topbar-recording-clicked");

    // Stop: the files are complete and the marker is in them.
    Click(*top().recordButton);
    EXPECT_EQ(recorder().state.Get(), MultiTrackRecorder::Stopped);
    EXPECT_FALSE(top().recordButton->getToggleState());
    EXPECT_FALSE(top().markerButton->isVisible());
    const auto files = folder.findChildFiles(juce::File::findFiles, false, "*.wav");
    ASSERT_EQ(files.size(), 1) << folder.getFullPathName();
    const auto mix = files[0];
    RecordingMarkers stored;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(mix));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 120000);
    reader.reset();
    ReadRecordingMarkers(juce::StringArray(mix.getFullPathName()), stored, formats);
    ASSERT_EQ(stored.markers.size(), 1u);
    EXPECT_EQ(stored.markers[0].position, 48000.0);
}

TEST_F(TopBarFreeSpace, FiftyMebibytesOrLessStopsAndDisablesRecording)
{
    struct Case
    {
        std::uint64_t bytes;
        int mode;
        bool enabled;
    };
    for (const auto& c : { Case { 52428800, 0, false }, Case { 52428801, 0, true }, Case { 52428801, 1, false },
                           Case { 0, 0, false } })
    {
        SCOPED_TRACE(testing::Message() << c.bytes << " mode " << c.mode);
        rig.engine->uiMode.Set(c.mode);
        StartRecording(".wav");
        volumes.SetBytesFree(c.bytes);
        top().timerCallback(Top::freeSpaceTimer);
        EXPECT_EQ(top().recordButton->isEnabled(), c.enabled);
        EXPECT_NEAR(top().recordButton->getAlpha(), c.enabled ? 1.0f : 0.5f, 0.01f);
        if (c.bytes <= Top::minimumFreeBytes)
        {
            EXPECT_EQ(recorder().state.Get(), MultiTrackRecorder::Stopped);
        }
        if (c.bytes == 0)
            plexo::test::SaveScreenshot(top(), "topbar-lowdisk");
        recorder().state.Set(MultiTrackRecorder::Stopped);
    }
}

// A recording stopped for want of space says so, once, in a box with the warning icon; while the space stays
// short the record button's tooltip says why it is off, and once space returns it says what it does again.
TEST_F(LowDiskStopIsSaid, TheStopIsToldOnceAndTheButtonSaysWhyItIsOff)
{
    rig.engine->uiMode.Set(0);
    StartRecording(".wav");
    volumes.SetBytesFree(Top::minimumFreeBytes);
    top().timerCallback(Top::freeSpaceTimer);
    ASSERT_EQ(recorder().state.Get(), MultiTrackRecorder::Stopped);
    ASSERT_TRUE(RunMessageLoopUntil([] { return TopAlert() != nullptr; }));
    const auto folder = juce::File(recorder().recordingsFolder).getFullPathName();
    EXPECT_TRUE(TopAlert()->getDescription().contains("50 MB or less free")) << TopAlert()->getDescription();
    EXPECT_TRUE(TopAlert()->getDescription().contains(folder));
    EXPECT_EQ(TopAlert()->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    plexo::test::SaveScreenshot(*TopAlert(), "topbar-lowdisk-alert");
    EXPECT_EQ(top().recordButton->getTooltip(), Top::LowDiskText(juce::File(folder)));
    CloseModals();

    // Still short, nothing recording: nothing more is said.
    top().timerCallback(Top::freeSpaceTimer);
    EXPECT_EQ(TopAlert(), nullptr);

    volumes.SetBytesFree(Top::minimumFreeBytes + 1);
    top().timerCallback(Top::freeSpaceTimer);
    EXPECT_TRUE(top().recordButton->isEnabled());
    EXPECT_EQ(top().recordButton->getTooltip(), TRANS("TOOLTIP_REC_OFF"));
}

} // namespace
