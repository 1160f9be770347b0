// The engine's audio thread under a busy message thread: the fake device's own thread renders blocks while
// the test changes routes, mutes, solos, pad flags and settings. Nothing may allocate on the audio thread
// once warmed up (and the TSan build must stay silent).

#include "EngineTestSupport.h"

#include "AllocationCounter.h"

#include <atomic>
#include <optional>

using namespace plexo::test;

namespace {

/** Forwards to the engine's callback and counts the audio thread's allocations after a warm-up. */
class CountingCallback : public juce::AudioIODeviceCallback
{
public:
    explicit CountingCallback(juce::AudioIODeviceCallback& target) : target(target) {}

    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext& context) override
    {
        if (blocks.load() == warmUp)
            counter.emplace();
        target.audioDeviceIOCallbackWithContext(in, numIn, out, numOut, n, context);
        if (counter)
            allocations.store(counter->Count());
        blocks.fetch_add(1);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override { target.audioDeviceAboutToStart(device); }
    void audioDeviceStopped() override { target.audioDeviceStopped(); }

    static constexpr int warmUp = 200;
    std::atomic<int> blocks { 0 };
    std::atomic<std::size_t> allocations { 0 };

private:
    juce::AudioIODeviceCallback& target;
    std::optional<AllocationCounter> counter;
};

} // namespace

TEST(EngineRealtime, AudioThreadAllocatesNothingWhileTheConsoleIsUsed)
{
    EngineRig rig;
    rig.settings.latency.Set(ApplicationSettings::ultraLow);
    rig.Build();
    auto& engine = *rig.engine;
    engine.session->audioDeviceChannels[0].uid.Set({ { 3, BaseSessionInfo::Cardino }, 1 });
    engine.session->virtualChannels[0].uid.Set({ { 4, BaseSessionInfo::None }, 1 });
    engine.session->AudioDevicesChanged(); // rebuild with the virtual channel

    CountingCallback counting(*engine.audioCallback);
    engine.deviceManager.removeAudioCallback(engine.audioCallback.get());
    engine.deviceManager.addAudioCallback(&counting);
    auto* device = rig.Device();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->isPlaying());

    constexpr int totalBlocks = 100000;
    device->StartOwnThread();
    auto& fadePad = engine.kadraPads->GetPad(1);
    fadePad.mode.Set(KadraPad::ModeType::Mixer);
    fadePad.mixerAction.Set(KadraPad::MixerActionType::FADE_IN_OUT);
    fadePad.fadeOutSeconds.Set(0.05f);
    fadePad.fadeInSeconds.Set(0.05f);
    auto& censorPad = engine.kadraPads->GetPad(2);
    censorPad.mode.Set(KadraPad::ModeType::Mixer);
    censorPad.mixerAction.Set(KadraPad::MixerActionType::CENSOR);

    auto& mixer = *engine.mixer;
    for (int step = 0; counting.blocks.load() < totalBlocks; ++step)
    {
        const bool on = (step & 1) != 0;
        mixer.firstRouteMix.Set(static_cast<MixTypePlexo>(step % 7));
        mixer.secondRouteMix.Set(static_cast<MixTypePlexo>((step + 1) % 7));
        mixer.thirdRouteMix.Set(static_cast<MixTypePlexo>((step + 2) % 7));
        mixer.headphoneMute.Set(on);
        mixer.playbackToOutputs.Set(step % 5 == 0);
        mixer.muteAllInputs.Set(step % 7 == 0);
        auto& strip = *mixer.GetStreamMix().strips.at(static_cast<MixerChannelTypePlexo>(step % 4));
        strip.solo.Set(on);
        mixer.SetInputGain(static_cast<MixerChannelTypePlexo>(step % 4), on ? 0.5f : 1.0f);
        fadePad.pressed.Set(on);
        censorPad.pressed.Set(step % 3 == 0);
        rig.settings.recording.Set(on ? ApplicationSettings::multitrack : ApplicationSettings::stereo);
        rig.settings.compression.Set(on ? ApplicationSettings::mp3 : ApplicationSettings::wav);
        engine.session->audioDeviceChannels[1].name.Set(on ? "A" : "B");
        engine.mixerPads->timerCallback();
        juce::Thread::sleep(1);
    }
    device->StopOwnThread();
    engine.deviceManager.removeAudioCallback(&counting);

    EXPECT_GE(counting.blocks.load(), totalBlocks);
    if (PLEXO_COUNTING_ALLOCATIONS())
    {
        EXPECT_EQ(counting.allocations.load(), 0u);
    }
}
