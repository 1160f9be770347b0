// The audio callback: the layout into the mixer's input table and output pairs, abandoned blocks, the
// recorder feed, meters and the audible fade.

#include "app/TaloPlexoAudioCallback.h"
#include "devices/audio/AudioIODevices.h"
#include "mixer/MixerTestSupport.h"
#include "devices/session/SessionTestSupport.h"
#include "platform/hid/FakeHidBackend.h"
#include "session/MixerSessionAdapter.h"
#include "pads/PadTestSupport.h"
#include "recording/RecordingTestSupport.h"
#include "platform/audio/FakeAudioHal.h"
#include "platform/audio/FakeAudioIODeviceType.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace plexo::test;
using Action = KadraPad::MixerActionType;

namespace {

/** A mixer rig with the session and the callback over it, and a device of the given shape. */
struct CallbackRig
{
    // Opens a fake device with all its channels enabled at 48000 Hz and the mixer rig's block
    // size, then builds one buffer per channel. The pointer tables refer into those buffers, so
    // the buffers must not be resized afterwards. Tests may replace single pointers to imitate a
    // missing channel.
    explicit CallbackRig(int inputs = 4, int outputs = 4) : numInputs(inputs), numOutputs(outputs)
    {
        plexo::FakeAudioDeviceScript script;
        script.numInputChannels = inputs;
        script.numOutputChannels = outputs;
        type = std::make_unique<plexo::FakeAudioIODeviceType>(script);
        device.reset(static_cast<plexo::FakeAudioIODevice*>(type->createDevice("TALO Plexo", "")));
        juce::BigInteger in, out;
        in.setRange(0, inputs, true);
        out.setRange(0, outputs, true);
        device->open(in, out, 48000.0, rig.numSamples);
        inputData.resize(static_cast<size_t>(inputs));
        outputData.resize(static_cast<size_t>(outputs));
        for (auto& c : inputData)
            c.assign(static_cast<size_t>(rig.numSamples), 0.0f);
        for (auto& c : outputData)
            c.assign(static_cast<size_t>(rig.numSamples), 0.0f);
        for (int c = 0; c < inputs; ++c)
            inputPointers.push_back(inputData[static_cast<size_t>(c)].data());
        for (int c = 0; c < outputs; ++c)
            outputPointers.push_back(outputData[static_cast<size_t>(c)].data());
    }

    // Set the channel layout in rig.deviceConfig before calling this, because the start is where
    // the layout is checked against the device and passed on to the mixer.
    void Start() { callback.audioDeviceAboutToStart(device.get()); }

    // The outputs are not cleared between blocks, so a value planted by FillOutputs remains
    // wherever the callback writes nothing.
    void Block()
    {
        callback.audioDeviceIOCallbackWithContext(inputPointers.data(), numInputs, outputPointers.data(), numOutputs,
                                                  rig.numSamples, {});
    }

    // Holds a constant level over the whole buffer, and it stays for every later block until it is
    // fed again.
    void Feed(int channel, float value)
    {
        std::fill(inputData[static_cast<size_t>(channel)].begin(), inputData[static_cast<size_t>(channel)].end(), value);
    }

    void FillOutputs(float value)
    {
        for (auto& c : outputData)
            std::fill(c.begin(), c.end(), value);
    }

    // Reads the rig's own buffer and not the pointer table, so it works even when a test has
    // replaced a pointer with null. The last sample is used because it is the most settled one of
    // the block.
    float Out(int channel) const { return outputData[static_cast<size_t>(channel)].back(); }

    /** Puts a device on a device channel as a bound channel, without binding (no device is plugged). */
    void Bind(int slot, ChannelUID uid)
    {
        auto& c = session.audioDeviceChannels[static_cast<size_t>(slot)];
        // The flag covers only the two property writes. It is dropped before the mutes are updated
        // by hand, once for every mix, so those updates see the channel already bound and
        // connected.
        session.applyingSessionData = true;
        c.uid.Set(uid);
        c.connected.Set(true);
        session.applyingSessionData = false;
        for (int m = 0; m < plexo::kNumMixes; ++m)
            session.UpdateMixSourceMute(c.mixerChannelType, m);
    }

    // Declaration order matters: the session takes references to the members above it, and the
    // callback refers to the session, the rig and the hal. The device comes after the type that
    // created it, so it is destroyed first.
    int numInputs, numOutputs;
    MixerRig rig;
    Property<bool> suspended { false };
    plexo::FakeAudioHal hal;
    plexo::FakeHidBackend hid;
    HidDevices hidDevices { hid };
    AudioIODevices audioDevices { hal, 0 };
    FakeFirmwareUpdater updater;
    FakeFirmwareDataOTA fetcher;
    plexo::SessionUpdaterFor<FakeFirmwareUpdater, FakeFirmwareDataOTA> sessionUpdater { updater, fetcher };
    plexo::MixerSessionAdapter sessionMixer { *rig };
    Property<UIMode> uiMode { kMixerView };
    TaloPlexoSession session { hidDevices, audioDevices, sessionUpdater, suspended, sessionMixer,
                               &rig.bank,  uiMode,       rig.mixerPads.fading };
    TaloPlexoAudioCallback callback { rig.settings, *rig, session, rig.deviceConfig, hal };
    std::unique_ptr<plexo::FakeAudioIODeviceType> type;
    std::unique_ptr<plexo::FakeAudioIODevice> device;
    std::vector<std::vector<float>> inputData, outputData;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
};

} // namespace

// Exactly two listed inputs make a stereo channel, with input 1 as the right side. One input, or
// three, gives -1, meaning no right side.
TEST(AudioCallback, ListedInputsMakeAChannelMonoOrStereo)
{
    for (auto [inputs, right] : { std::pair { 1, -1 }, std::pair { 2, 1 }, std::pair { 3, -1 } })
    {
        SCOPED_TRACE(inputs);
        CallbackRig r;
        r.rig.deviceConfig.SetChannel(0, 0, 0, inputs, 0, -1);
        r.Start();
        EXPECT_EQ(r.rig.Channel(kDeviceChannel1).rightInputSlot.Get(), right);
    }
}

// Uses different input and output counts, 6 and 8, so that swapping the two would be noticed.
TEST(AudioCallback, StartPublishesTheDeviceFormat)
{
    CallbackRig r(6, 8);
    r.Start();
    EXPECT_EQ(r.rig.settings.sampleRate.Get(), 48000.0);
    EXPECT_EQ(r.rig.settings.numInputChannels.Get(), 6u);
    EXPECT_EQ(r.rig.settings.numOutputChannels.Get(), 8u);
    EXPECT_EQ(r.rig.settings.blockSize.Get(), static_cast<unsigned long>(r.rig.numSamples));
    // Multiplied 48000 times, which is one second of samples at this rate, the slow factor falls
    // to about 0.1 and the fast one to about 0.03.
    EXPECT_NEAR(r.rig->meterDecaySlow.load(), 0.99995202f, 1e-7f);
    EXPECT_NEAR(r.rig->meterDecayFast.load(), 0.99992806f, 1e-7f);
}

// Start removes the listed channels that the device lacks, leaving empty lists. Input 5 of a
// two-input device therefore reads as silence instead of reaching beyond the pointer table, and
// output 7 is not written.
TEST(AudioCallback, MissingKeysAndIndicesBeyondTheDeviceHearSilenceAndWriteNowhere)
{
    CallbackRig r(2, 2);
    r.rig.deviceConfig.SetChannel(0, 5, 0, 1, 0, -1); // an input the device does not have
    r.rig.deviceConfig.SetChannel(6, 0, 7, 0, 2, -1); // outputs it does not have
    r.Start();
    EXPECT_TRUE(r.rig.deviceConfig.channels.at(0).inputs.empty());
    EXPECT_TRUE(r.rig.deviceConfig.channels.at(6).outputs.empty());

    r.Feed(0, 1.0f);
    r.Feed(1, 1.0f);
    // The marker value shows the difference between an untouched output and one that was written
    // with silence.
    r.FillOutputs(7.0f);
    for (int i = 0; i < 10; ++i)
        r.Block();
    EXPECT_EQ(r.rig.Last(r.rig.Channel(kDeviceChannel1).inputBuffer), 0.0f);
    EXPECT_EQ(r.Out(0), 7.0f); // never written
    EXPECT_EQ(r.Out(1), 7.0f);
}

// Keys below 6 list two inputs and meet the null input pointer. Keys 6 and 7 list only outputs, so
// for them an output pointer is made null instead.
TEST(AudioCallback, ANullChannelAbandonsTheBlock)
{
    for (int key : { 0, 4, 5, 6, 7 })
    {
        SCOPED_TRACE(key);
        CallbackRig r;
        r.rig.deviceConfig.SetChannel(key, 0, 0, key < 6 ? 2 : 0, 2, key < 4 ? 0 : -1);
        r.Start();
        r.Feed(0, 0.5f);
        r.inputPointers[1] = nullptr;
        r.outputPointers[1] = key >= 6 ? nullptr : r.outputPointers[1];
        r.FillOutputs(7.0f);
        // Calling the mixer directly shows that it reports failure before writing outputs or
        // moving a meter. The callback clears the outputs only afterwards, in the step below.
        EXPECT_FALSE((*r.rig).Process(r.inputPointers.data(), r.outputPointers.data(), r.rig.numSamples));
        EXPECT_EQ(r.Out(0), 7.0f);
        for (const auto& [type, cells] : r.rig->channelMeters)
            EXPECT_EQ(cells[0].GetPeak(), 0.0f);

        r.Block(); // through the callback the outputs fall silent
        EXPECT_EQ(r.Out(0), 0.0f);
    }
}

TEST(AudioCallback, ALongBlockRunsInPreparedChunks)
{
    CallbackRig r(2, 2);
    r.rig.deviceConfig.SetChannel(6, 0, 0, 0, 2, -1);
    r.Start();
    // Three times the block size the device was opened with, handed over in one call. The marker 7
    // in every sample reveals any part that was skipped.
    std::vector<float> left(static_cast<size_t>(r.rig.numSamples * 3), 7.0f), right(left);
    float* outs[] = { left.data(), right.data() };
    EXPECT_TRUE((*r.rig).Process(r.inputPointers.data(), outs, static_cast<int>(left.size())));
    // Every sample of the long block was rendered (silence), none left as it was.
    EXPECT_EQ(std::count(left.begin(), left.end(), 7.0f), 0);
}

// The audio thread starts the fade but does not touch the property. The pads' timer callback
// carries the state over, and here the test calls it itself.
TEST(AudioCallback, FadingReachesThePropertyOnTheMessageThread)
{
    CallbackRig r;
    auto& pad = r.rig.bank.GetPad(2);
    pad.mode.Set(KadraPad::ModeType::Mixer);
    pad.mixerAction.Set(Action::FADE_IN_OUT);
    pad.fadeOutSeconds.Set(0.01f);
    Press(pad);
    r.Start();
    std::thread audio([&] {
        for (int i = 0; i < 4; ++i)
            r.Block();
    });
    // Joining first makes sure that all four blocks are done, so the false value below is not just
    // a matter of timing.
    audio.join();
    EXPECT_FALSE(r.rig.mixerPads.fading.Get());
    r.rig.mixerPads.timerCallback();
    EXPECT_TRUE(r.rig.mixerPads.fading.Get());
}

namespace {

struct Levels
{
    // Single samples, the last of the left side, which suffice for steady levels. The blocks below
    // serve checks where the sound varies within a block.
    float stream, virtual1, recorderMix;
    /** The whole last block of the stream output, virtual output 1 and the recorder's mix (left). */
    std::vector<float> streamBlock, virtual1Block, recorderBlock;
};

/** What a render does besides feeding the channels. */
struct Scene
{
    float host = 0.5f;
    bool feedVirtual = true;
    bool fade = false;
    // Has an effect only together with fade, since Render sets it on the fading pad.
    bool excludeHost = false;
    /** A mixer-action pad held down, or none. */
    std::optional<Action> action;
    /** The host muted in every mix. */
    bool muteHost = false;
};

// Copies the samples, because the rig that owns the buffers is gone by the time the caller
// compares them.
std::vector<float> LastBlock(const float* p, int n) { return std::vector<float>(p, p + n); }

/**
    The host on device channel 0 (input 0), a virtual channel on inputs 2 and 3; the stream output on
    outputs 0-1, virtual output 1 on 2-3. Optionally fades out (10 ms) first.
*/
Levels Render(const Scene& scene)
{
    CallbackRig r(4, 4);
    r.Bind(0, { { 3, BaseSessionInfo::Cardino }, 1 }); // the ducking key: the host
    r.rig.deviceConfig.SetChannel(0, 0, 0, 1, 0, -1);
    r.rig.deviceConfig.SetChannel(4, 2, 2, 2, 2, -1);
    r.rig.deviceConfig.SetChannel(6, 0, 0, 0, 2, -1);
    r.Start();
    r.Feed(0, scene.host);
    if (scene.feedVirtual)
    {
        r.Feed(2, 0.25f);
        r.Feed(3, 0.25f);
    }
    if (scene.muteHost)
        for (auto& mix : r.session.audioDeviceChannels[0].mixes)
            mix.mute.Set(true);
    // The action pad is pressed before the fading one, so the fade begins with the censor or trash
    // talk already active.
    if (scene.action)
    {
        auto& pad = r.rig.bank.GetPad(7);
        pad.mode.Set(KadraPad::ModeType::Mixer);
        pad.mixerAction.Set(*scene.action);
        pad.triggerMode.Set(KadraPad::TriggerModeType::Latching); // stays on after the press
        Press(pad);
        EXPECT_TRUE(pad.active.Get());
    }
    if (scene.fade)
    {
        auto& pad = r.rig.bank.GetPad(5);
        pad.mode.Set(KadraPad::ModeType::Mixer);
        pad.mixerAction.Set(Action::FADE_IN_OUT);
        pad.fadeOutSeconds.Set(0.01f);
        pad.fadeExcludeHost.Set(scene.excludeHost);
        Press(pad);
    }
    // The fade lasts 10 ms, which is 480 samples at 48000 Hz, so 400 blocks carry the render past
    // its end and the levels taken are those after the fade.
    for (int i = 0; i < 400; ++i)
        r.Block();
    const int n = r.rig.numSamples;
    return { r.Out(0), r.Out(2), MixerRig::Last(r.rig->recorderMixBuffer),
             LastBlock(r.outputData[0].data(), n), LastBlock(r.outputData[2].data(), n),
             LastBlock(r.rig->recorderMixBuffer.getReadPointer(0), n) };
}

// A short form for scenes without mutes or pad actions. The host keeps the default level of 0.5.
Levels Render(bool feedVirtual, bool fade, bool excludeHost)
{
    Scene scene;
    scene.feedVirtual = feedVirtual;
    scene.fade = fade;
    scene.excludeHost = excludeHost;
    return Render(scene);
}

// Takes the largest absolute sample, so a sound that happens to cross zero at the end of the block
// is still found.
float Peak(const std::vector<float>& block)
{
    float peak = 0.0f;
    for (float x : block)
        peak = std::max(peak, std::abs(x));
    return peak;
}

} // namespace

// The open render is the control: without it, outputs that were silent from the start would pass
// as faded.
TEST(AudioCallback, FadeLowersStreamRecorderMixAndVirtualOutputs)
{
    const Levels open = Render(true, false, false);
    ASSERT_GT(open.stream, 0.1f);
    ASSERT_GT(open.virtual1, 0.1f);
    const Levels faded = Render(true, true, false);
    EXPECT_NEAR(faded.stream, 0.0f, 1e-3f);
    EXPECT_NEAR(faded.virtual1, 0.0f, 1e-3f);
    EXPECT_NEAR(faded.recorderMix, 0.0f, 1e-3f);
}

// The reference has no virtual input at all. A faded render that matches it shows both that the
// host passes at full level and that the virtual channel is gone.
TEST(AudioCallback, FadeKeepsTheHostWithExcludeHost)
{
    const Levels hostOnly = Render(false, false, false);
    ASSERT_GT(hostOnly.stream, 0.1f);
    const Levels faded = Render(true, true, true);
    EXPECT_NEAR(faded.stream, hostOnly.stream, 1e-3f);
    EXPECT_NEAR(faded.virtual1, hostOnly.virtual1, 1e-3f);
    EXPECT_NEAR(faded.recorderMix, hostOnly.recorderMix, 1e-3f);
}

// Censor, trash talk and mutes protect the person streaming: a fade, with or without the host kept whole,
// never brings back what they took away.
TEST(FadeWithMixerActions, CensorLeavesNoHostOnTheStreamOrInTheRecorderMix)
{
    for (const bool excludeHost : { false, true })
    {
        Scene withHost;
        withHost.fade = true;
        withHost.excludeHost = excludeHost;
        withHost.action = Action::CENSOR;
        // The two scenes differ only in the host's input, 0.5 against 0, so any difference between
        // the renders would be the host leaking through.
        Scene silentHost = withHost;
        silentHost.host = 0.0f;
        const Levels a = Render(withHost);
        const Levels b = Render(silentHost);
        ASSERT_GT(Peak(a.streamBlock), 1e-3f) << "the censor sound plays";
        // The host's input changes nothing that is heard: every sample equals the host-less render.
        for (size_t i = 0; i < a.streamBlock.size(); ++i)
        {
            ASSERT_NEAR(a.streamBlock[i], b.streamBlock[i], 1e-6f) << "stream, sample " << i << ", excludeHost " << excludeHost;
            ASSERT_NEAR(a.recorderBlock[i], b.recorderBlock[i], 1e-6f) << "recorder, sample " << i << ", excludeHost " << excludeHost;
            ASSERT_NEAR(a.virtual1Block[i], b.virtual1Block[i], 1e-6f) << "virtual 1, sample " << i << ", excludeHost " << excludeHost;
        }
    }
}

// The fade removes the virtual channel and trash talk removes the host, so virtual output 1 must
// be silent in both passes. The stream is checked only when the host is kept, because the plain
// fade silences it as well.
TEST(FadeWithMixerActions, TrashTalkKeepsTheHostOffVirtualOutputOne)
{
    for (const bool excludeHost : { false, true })
    {
        Scene scene;
        scene.fade = true;
        scene.excludeHost = excludeHost;
        scene.action = Action::TRASH_TALK;
        const Levels l = Render(scene);
        EXPECT_LT(Peak(l.virtual1Block), 1e-6f) << "excludeHost " << excludeHost;
        if (excludeHost)
        {
            EXPECT_GT(l.stream, 0.1f) << "the audience still hears the host";
        }
    }
}

// The host is the only source fed here, so anything above the limit on the three outputs would be
// the muted host coming back.
TEST(FadeWithMixerActions, AMutedHostStaysMutedUnderAHostKeepingFade)
{
    Scene scene;
    scene.fade = true;
    scene.excludeHost = true;
    scene.muteHost = true;
    scene.feedVirtual = false;
    const Levels l = Render(scene);
    EXPECT_LT(Peak(l.streamBlock), 1e-6f);
    EXPECT_LT(Peak(l.virtual1Block), 1e-6f);
    EXPECT_LT(Peak(l.recorderBlock), 1e-6f);
}

TEST(AudioCallback, TheRecorderGetsTheChannelsItsTracksCount)
{
    ScopedStereoMixTranslation translation;
    plexo::timetext::FakeTimeText dates;
    plexo::timetext::ScopedTimeTextPlatform datesInUse { dates };
    CallbackRig r;
    auto& recorder = r.rig.recorder;
    // A fixed clock keeps the recording independent of the time at which the test runs.
    recorder.wallClockMs = [] { return int64_t { 1767225600000 }; };
    recorder.extension.Set(".wav");
    // Channel counts per track. Only tracks 0, 1 and 7 are enabled below, which gives one mono and
    // two stereo files.
    const uint64_t counts[] = { 1, 2, 0, 0, 2, 2, 2, 2 };
    for (int t = 0; t < MultiTrackRecorder::numTracks; ++t)
    {
        auto& track = recorder.GetTrack(t);
        track.sampleRate.Set(48000.0);
        track.bufferSize.Set(static_cast<uint64_t>(r.rig.numSamples));
        track.numChannels.Set(counts[t]);
        track.name.Set("Track " + juce::String(t));
        track.enabled.Set(t == 0 || t == 1 || t == 7);
    }
    r.rig.deviceConfig.SetChannel(0, 0, 0, 1, 0, -1); // mono
    r.rig.deviceConfig.SetChannel(1, 1, 0, 2, 0, -1); // stereo on inputs 1 and 2
    r.Start();
    r.Feed(0, 0.1f);
    r.Feed(1, 0.2f);
    r.Feed(2, 0.3f);
    // Listed by neither device channel, so 0.9 would appear in a track only if the inputs were
    // mapped wrongly.
    r.Feed(3, 0.9f); // on no channel

    ASSERT_TRUE(juce::File(recorder.recordingsFolder).createDirectory());
    recorder.Start();
    ASSERT_TRUE(recorder.recording.load());
    for (int i = 0; i < 4; ++i)
        r.Block();
    // Must come before the files are read, since their length and samples are checked as finished
    // recordings.
    recorder.Stop();

    const juce::File folder(recorder.GetCurrentFolder());
    const auto track0 = ReadWav(folder.getChildFile("Track 0.wav"));
    ASSERT_EQ(track0.getNumChannels(), 1);
    // The first sample of the third of four blocks, away from both ends of the recording. Track 1
    // must hold 0.2 on the left and 0.3 on the right, the levels of inputs 1 and 2.
    EXPECT_NEAR(track0.getSample(0, r.rig.numSamples * 2), 0.1f, 1e-4f);
    const auto track1 = ReadWav(folder.getChildFile("Track 1.wav"));
    ASSERT_EQ(track1.getNumChannels(), 2);
    EXPECT_NEAR(track1.getSample(0, r.rig.numSamples * 2), 0.2f, 1e-4f);
    EXPECT_NEAR(track1.getSample(1, r.rig.numSamples * 2), 0.3f, 1e-4f);
    EXPECT_EQ(ReadWav(folder.getChildFile("Track 7.wav")).getNumChannels(), 2);
    EXPECT_EQ(track1.getNumSamples(), r.rig.numSamples * 4);
}
