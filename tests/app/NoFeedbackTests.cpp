// The console never hears itself. The engine runs on the Linux audio layer with the virtual driver's devices
// joined into the aggregate device (clocked by hand); every fader and gain is at its maximum and a factory pad
// plays. What the console writes reaches the applications at the far side of the virtual devices, and none of
// it comes back on any input of the console: the System and Virtual tracks record silence.

#include "EngineTestSupport.h"

#include "ManualBlockClock.h"
#include "MessageLoop.h"
#include "platform/audio/LinuxAggregateDeviceType.h"
#include "platform/audio/LinuxAudioHal.h"

#include "Fixtures.h"

#include <cmath>

using namespace plexo::test;

namespace {

float PeakOf(const float* samples, int n)
{
    const auto range = juce::FloatVectorOperations::findMinAndMax(samples, n);
    return std::max(std::abs(range.getStart()), std::abs(range.getEnd()));
}

/** Forwards to the engine's callback and keeps the peak of every input the console got. */
class PeakProbe : public juce::AudioIODeviceCallback
{
public:
    explicit PeakProbe(juce::AudioIODeviceCallback& t) : target(t) {}

    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext& context) override
    {
        inputPeaks.resize((size_t) std::max(numIn, (int) inputPeaks.size()), 0.0f);
        for (int c = 0; c < numIn; ++c)
            inputPeaks[(size_t) c] = std::max(inputPeaks[(size_t) c], PeakOf(in[c], n));
        target.audioDeviceIOCallbackWithContext(in, numIn, out, numOut, n, context);
        ++blocks;
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override { target.audioDeviceAboutToStart(device); }
    void audioDeviceStopped() override { target.audioDeviceStopped(); }

    std::vector<float> inputPeaks;
    int blocks = 0;

private:
    juce::AudioIODeviceCallback& target;
};

/** Applications at the far side of a virtual pair: they play nothing and keep the loudest sample the console
    sent them. */
struct ListeningApplications : plexo::VirtualAudioApplications
{
    void Play(float* const* channels, int numChannels, int n) noexcept override
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear(channels[c], n);
    }
    void Record(const float* const* channels, int numChannels, int n) noexcept override
    {
        for (int c = 0; c < numChannels; ++c)
            peak = std::max(peak, PeakOf(channels[c], n));
    }
    float peak = 0.0f;
};

float Peak(const juce::AudioBuffer<float>& data)
{
    float peak = 0.0f;
    for (int c = 0; c < data.getNumChannels(); ++c)
        peak = std::max(peak, data.getMagnitude(c, 0, data.getNumSamples()));
    return peak;
}

} // namespace

TEST(NoFeedback, EveryFaderUpAndAPadPlayingNoInputHearsTheConsole)
{
    TemporaryHome home;
    TempFolder settingsFolder;
    ApplicationSettings settings { settingsFolder.Get() };
    settings.recording.Set(ApplicationSettings::multitrack);
    settings.compression.Set(ApplicationSettings::wav);
    Property<bool> suspended { false };
    PlexoAppUpdater appUpdater { {}, {}, plexo::Clock::System() };
    FirmwareDataOTA firmwareData { {}, {}, {}, false, {}, plexo::Clock::System() };
    plexo::LinuxAudioHal::Options options;
    options.root = Fixture("sysfs");
    options.useAlsaMixer = false;
    plexo::LinuxAudioHal hal(options);
    plexo::FakeHidBackend hid;
    plexo::ManualBlockClock* clock = nullptr;

    TaloPlexoEngine::Services services;
    services.audioHal = &hal;
    services.hidBackend = &hid;
    services.makeDeviceType = [&clock](plexo::AudioHal& h) -> std::unique_ptr<juce::AudioIODeviceType> {
        return std::make_unique<plexo::LinuxAggregateDeviceType>(static_cast<plexo::LinuxAudioHal&>(h), [&clock] {
            auto c = std::make_unique<plexo::ManualBlockClock>();
            clock = c.get();
            return c;
        });
    };
    TaloPlexoEngine engine(settings, suspended, appUpdater, firmwareData, services);
    // The first start's factory sounds are on pads 0 to 7.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !engine.factorySoundsAssigner->running.Get(); }));
    auto& pad = engine.kadraPads->GetPad(0);
    ASSERT_EQ(pad.mode.Get(), KadraPad::ModeType::Sound);

    // Both virtual channels carry the driver's devices: all six join the aggregate.
    auto& session = *engine.session;
    session.virtualChannels[0].uid.Set({ { 4, BaseSessionInfo::None }, 1 });
    session.virtualChannels[1].uid.Set({ { 5, BaseSessionInfo::None }, 1 });
    session.AudioDevicesChanged();
    ASSERT_EQ(engine.aggregateConfig.subDeviceUIDs.size(), 6u);

    // Every gain and every fader of every channel and mix at its top.
    const float faderTop = session.levelCurve->points.back().db;
    std::vector<plexo::SessionChannel*> channels { &session.soundsChannel };
    for (int i = 0; i < TaloPlexoSession::kNumDeviceSlots; ++i)
        channels.push_back(&session.audioDeviceChannels[size_t(i)]);
    for (int i = 0; i < 2; ++i)
        channels.push_back(&session.virtualChannels[size_t(i)]);
    for (auto* channel : channels)
    {
        channel->inputLevelDB.Set(channel->gainMaxDB);
        for (auto& mix : channel->mixes)
        {
            mix.mute.Set(false);
            mix.outputLevelDB.Set(faderTop);
        }
    }

    PeakProbe probe(*engine.audioCallback);
    engine.deviceManager.removeAudioCallback(engine.audioCallback.get());
    engine.deviceManager.addAudioCallback(&probe);
    ASSERT_NE(clock, nullptr);
    ListeningApplications system, virtualDevice, stream;
    plexo::ConnectVirtualAudioApplications(plexo::FindVirtualAudioDevice("TaloPlexoAudioDevice_UID_4"), &system);
    plexo::ConnectVirtualAudioApplications(plexo::FindVirtualAudioDevice("TaloPlexoAudioDevice_UID_5"), &virtualDevice);
    plexo::ConnectVirtualAudioApplications(plexo::FindVirtualAudioDevice("TaloPlexoAudioDevice_UID_6"), &stream);

    // Two blocks about every 5 ms: about the pace of a real device, so the pad's reader keeps up.
    auto runUntil = [&](const std::function<bool()>& done) {
        return RunMessageLoopUntil([&] {
            clock->Tick();
            clock->Tick();
            return done();
        }, 30000);
    };
    ASSERT_TRUE(runUntil([&] { return probe.blocks > 100; }));
    ASSERT_TRUE(runUntil([&] { return engine.mixer->GetRestBlocks() > 0; }))
        << "once everything has settled, the quiet console is written as silence";
    engine.recorder->Start();
    ASSERT_TRUE(engine.recorder->recording.load());
    const auto restBlocks = engine.mixer->GetRestBlocks();
    engine.SetPadPressed(0, true);
    engine.SetPadPressed(0, false);
    ASSERT_TRUE(runUntil([&] { return stream.peak > 0.05f; })) << "the pad is heard on the stream output";
    // Play on for two seconds of audio after the pad was first heard, and a second after it ends.
    const int heard = probe.blocks;
    ASSERT_TRUE(runUntil([&] { return probe.blocks > heard + 750; }));
    pad.active.Set(false);
    const int stopped = probe.blocks;
    ASSERT_TRUE(runUntil([&] { return probe.blocks > stopped + 375; }));
    EXPECT_EQ(restBlocks, engine.mixer->GetRestBlocks()) << "every block of a recording is rendered";
    engine.recorder->Stop();

    plexo::ConnectVirtualAudioApplications(plexo::FindVirtualAudioDevice("TaloPlexoAudioDevice_UID_4"), nullptr);
    plexo::ConnectVirtualAudioApplications(plexo::FindVirtualAudioDevice("TaloPlexoAudioDevice_UID_5"), nullptr);
    plexo::ConnectVirtualAudioApplications(plexo::FindVirtualAudioDevice("TaloPlexoAudioDevice_UID_6"), nullptr);
    engine.deviceManager.removeAudioCallback(&probe);

    // The console's output was loud everywhere it goes out to applications...
    EXPECT_GT(system.peak, 0.05f);
    EXPECT_GT(virtualDevice.peak, 0.05f);
    // ...and no input of the console came above -120 dBFS.
    const float floor = std::pow(10.0f, -120.0f / 20.0f); // -120 dBFS
    ASSERT_FALSE(probe.inputPeaks.empty());
    for (size_t c = 0; c < probe.inputPeaks.size(); ++c)
        EXPECT_LT(probe.inputPeaks[c], floor) << "input " << c;

    // The recording: the pad on the Sounds track, silence on System and Virtual.
    const juce::File folder(engine.recorder->GetCurrentFolder());
    auto track = [&](int index) {
        return ReadWav(folder.getChildFile(engine.recorder->GetTrack(index).name.Get() + ".wav"));
    };
    const auto sounds = track(6), systemTrack = track(4), virtualTrack = track(5);
    ASSERT_GT(systemTrack.getNumSamples(), 48000);
    ASSERT_GT(virtualTrack.getNumSamples(), 48000);
    EXPECT_GT(Peak(sounds), 0.05f);
    EXPECT_LT(Peak(systemTrack), floor);
    EXPECT_LT(Peak(virtualTrack), floor);
}
