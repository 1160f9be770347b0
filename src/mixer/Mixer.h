#pragma once
// The console's audio graph: seven channel strips, the stream mix and six further mixes, seven mix-minus
// outputs, seventeen source selectors, the headphone and monitor levels, the ducker, the meters and the
// work buffers of the block render, wired to the session's settings and to the mixer-action pads' flags.
//
// The block render runs in four phases, called in this order by the audio callback with the work of its
// own between them (players, recorder feed):
//   RenderChannels      the strips from the input table, every bus, then the ducker;
//   (the callback renders the recordings player into playerBuffer)
//   RenderHeadphoneMix  mix-minus 0 and its solo form into headphone pair 0, Mix 5 into recorderMixBuffer;
//   (the callback feeds the recorder)
//   RenderMeters        channel meters and the master meter;
//   RenderOutputs       the monitor, headphone pairs 1 to 3, the censor and playback overlays, the output
//                       levels, the two virtual returns and the stream output.
// None of them locks, waits or allocates.
//
// Threads: construction, destruction and every slot on the message thread. What the audio thread reads
// crosses as atomics: the three route buses, the own channels, the meter sources, the ducking key, the
// playback and censor flags, and the controls' own targets and stage requests.

#include "audio/dsp/AudioSettings.h"
#include "audio/dsp/KadraEffectsParameters.h"
#include "audio/dsp/NoiseGateInfo.h"
#include "audio/dsp/SendEffectsInfo.h"
#include "audio/dsp/SourceSelectControl.h"
#include "audio/dsp/StereoDucker.h"
#include "audio/dsp/StereoLevelControl.h"
#include "mixer/AudioDeviceConfig.h"
#include "mixer/FadeEnvelope.h"
#include "mixer/InputChannelStrip.h"
#include "mixer/Meter.h"
#include "mixer/Mix.h"
#include "mixer/MixMinusStereo.h"
#include "mixer/StreamMix.h"
#include "core/MixerNumbering.h"
#include "core/Property.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class FilePlayer;
class SoundPads;
class MixerPads;
class MultiTrackRecorder;
template <int maxChannel>
class EffectsPads;

class Mixer
{
public:
    static constexpr int numSelectors = 17;
    static constexpr int numMixMinus = 7;
    static constexpr int numOwnChannels = 4;
    static constexpr int numMeterSources = 9;
    /** Own channel value for "none" (the stream output never names a strip). */
    static constexpr int noOwnChannel = kStreamOutput;

    /** The device output pairs of one block (each a stereo view of the block's samples). */
    struct OutputPairs
    {
        std::array<juce::AudioBuffer<float>*, 4> headphones {};
        juce::AudioBuffer<float>* virtual1 = nullptr;
        juce::AudioBuffer<float>* virtual2 = nullptr;
        juce::AudioBuffer<float>* stream = nullptr;
        juce::AudioBuffer<float>* monitor = nullptr;
        /** The fade over the stream output and the virtual returns (host: its part in the stream mix). */
        plexo::FadeEnvelope streamFade;
        /** The fade over the recorder's mix (host: its part in Mix 5). */
        plexo::FadeEnvelope recorderFade;
    };

    Mixer(AudioSettings& audioSettings, AudioDeviceConfig& deviceConfig, FilePlayer& filePlayer, SoundPads& soundPads,
          MixerPads& mixerPads, EffectsPads<8>& effectsPads, MultiTrackRecorder& recorder);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    /** Builds one channel. Only while the mixer is being built; later calls (and types without a strip)
        change nothing, since the buses refer to the strips. */
    void CreateChannel(MixerChannelTypePlexo type, InputSourceSlotPlexo slot, KadraEffectsParameters& parameters);
    /** Sets the linear input gain of a channel's strip; a type without a strip is ignored. */
    void SetInputGain(MixerChannelTypePlexo type, float gain);

    // Block render phases (audio thread), see above. inputTable holds kNumInputSlots channel pointers.
    void RenderChannels(const float* const* inputTable, int numSamples) noexcept;
    void RenderHeadphoneMix(OutputPairs& outputs, int numSamples) noexcept;
    void RenderMeters(int numSamples) noexcept;
    void RenderOutputs(OutputPairs& outputs, int numSamples) noexcept;

    /**
        Audio thread: renders one whole block of the console from the device's channel pointers, through
        the layout in deviceConfig (MixerProcess.cpp). A block longer than the prepared block size runs in
        prepared-size chunks. Returns false when the block was abandoned (a null channel pointer the layout
        names, nothing prepared, or the format's render gate shut while the message thread rebuilds for a
        new format): then nothing was written and nothing advanced.
    */
    bool Process(const float* const* inputs, float* const* outputs, int numSamples) noexcept;
    /**
        Audio thread: the console is at rest. With silence in, a block would change no state but the meters'
        (no gain, ramp, crossfade or effect moves) and render silence: no pad, censor sound or recording
        plays, the fade holds still, nothing records, every control and effect is at rest. Once a block at
        rest has been rendered in full and left silence on every output, Process writes further blocks of
        silence at rest as silence and only lets the meters fall, without running the other stages: the
        outputs, the meters, the recording and every state come out bit for bit as a full render's would.
    */
    bool IsAtRest() const noexcept;
    /** Blocks that Process has written as silence at rest so far (any thread). */
    std::uint64_t GetRestBlocks() const noexcept { return restBlocks.load(std::memory_order_relaxed); }
    /** Message thread, with the render gate shut: each device strip's right input slot from the layout (a pair
        of listed inputs is stereo, any other count mono). */
    void ApplyInputLayout();

    /** Selector 0 follows anySolo, selector 1 anySolo with the monitor on Mix 1 (also at each device start). */
    void UpdateSoloSelectors();

    void OnSampleRateChanged(double sampleRate);
    void OnBlockSizeChanged(unsigned long blockSize);
    void OnFirstRouteMixChanged(MixTypePlexo mix);
    void OnSecondRouteMixChanged(MixTypePlexo mix);
    void OnThirdRouteMixChanged(MixTypePlexo mix);
    void OnPlaybackToOutputsChanged(bool playback);
    void OnHeadphoneMuteChanged(bool muted);
    void OnMonitorMuteChanged(bool muted);
    void OnMuteAllInputsChanged(bool muted);

    /** The strip of a channel, or null. */
    InputChannelStrip* FindChannel(MixerChannelTypePlexo type) const noexcept;
    StreamMix& GetStreamMix() const noexcept { return *streamMix; }
    /** Mix 1 to Mix 6 by number. */
    Mix& GetMix(int number) const noexcept { return *mixes[static_cast<size_t>(number - 1)]; }

    Property<bool> playbackToOutputs { false };
    Property<MixTypePlexo> firstRouteMix { kStreamMix };
    Property<MixTypePlexo> secondRouteMix { kMix1 };
    Property<MixTypePlexo> thirdRouteMix { kMix6 };
    Property<bool> headphoneMute { false };
    Property<bool> monitorMute { false };
    Property<bool> muteAllInputs { false };
    /** Own channels of the mix-minus of headphone pairs 0 to 3 (MixerChannelTypePlexo; 6 none). Written
        while the device starts. */
    std::array<std::atomic<int>, numOwnChannels> ownChannels;

    AudioSettings& audioSettings;
    AudioDeviceConfig& deviceConfig;
    FilePlayer& filePlayer;
    SoundPads& soundPads;
    MixerPads& mixerPads;
    MultiTrackRecorder& recorder;

    std::array<std::unique_ptr<SourceSelectControl>, numSelectors> selectors;
    juce::AudioBuffer<float> silentBuffer;
    juce::AudioBuffer<float> discardBuffer;
    juce::AudioBuffer<float> mixMinusBuffer;
    juce::AudioBuffer<float> soloMixMinusBuffer;
    juce::AudioBuffer<float> playerBuffer;
    juce::AudioBuffer<float> padsBuffer;
    juce::AudioBuffer<float> censorBuffer;
    juce::AudioBuffer<float> recorderMixBuffer;
    juce::AudioBuffer<float> fadeEnvelope;
    NoiseGateInfo duckerInfo;
    /** The buffer the ducker keys on (set while the device starts). */
    std::atomic<juce::AudioBuffer<float>*> duckingKeyBuffer { &silentBuffer };
    std::unique_ptr<StereoDucker> ducker;
    std::vector<Meter> masterMeter;
    /** Declared before the strips: each device strip's chain refers to its record. */
    std::map<MixerChannelTypePlexo, SendEffectsInfo> sendEffectsInfos;
    std::map<MixerChannelTypePlexo, std::unique_ptr<InputChannelStrip>> strips;
    /** Meter point per MixerChannelTypePlexo: 1 post-fader in the metered mix, any other value the strip's
        output. 1 for every created channel; the views store 0 or 1. */
    std::array<std::atomic<int>, numMeterSources> meterSources;
    std::map<MixerChannelTypePlexo, std::vector<Meter>> channelMeters;
    std::unique_ptr<StreamMix> streamMix;
    std::array<std::unique_ptr<Mix>, 6> mixes;
    std::map<MixTypePlexo, MixBus*> buses;
    std::array<std::unique_ptr<MixMinusStereo>, numMixMinus> mixMinus;
    juce::MidiBuffer emptyMidi;
    std::atomic<MixBus*> firstRouteBus { nullptr };
    std::atomic<MixBus*> secondRouteBus { nullptr };
    std::atomic<MixBus*> thirdRouteBus { nullptr };
    StereoLevelControl headphoneLevel;
    StereoLevelControl monitorLevel;
    /** Per-sample decay factors of the meter followers for the current sample rate. */
    std::atomic<float> meterDecaySlow { 1.0f };
    std::atomic<float> meterDecayFast { 1.0f };

    /** Lets Process write silence for blocks of silence at rest (see IsAtRest); off, every block is rendered
        in full. Any thread. */
    std::atomic<bool> restShortcut { true };

    /** The fade envelope keeps the host's (ducking key channel's) contribution unfaded; mirrors
        mixerPads.excludeHost for the audio thread. */
    std::atomic<bool> fadeExcludesHost { false };

private:
    bool ProcessBlock(const float* const* inputs, float* const* outputs, int offset, int numSamples) noexcept;
    /** The part of IsAtRest that only stage requests and switches change: every bus strip's level, mute
        and solo, the selectors, the stream mix's source, the mix-minus output mutes and the two levels. */
    bool AreControlsHeld() const noexcept;
    /** AreControlsHeld, taken as known while plexo::stageChanges has not moved and no block has been
        rendered in full since it was last found true. */
    bool AreControlsStillHeld() noexcept;
    /** The rest of IsAtRest. */
    bool AreOthersAtRest() const noexcept;
    /** RenderMeters; with `silence` the metered buffers are known to hold +0 and are not read. Returns
        whether any meter moved. */
    bool FollowMeters(int numSamples, bool silence) noexcept;
    /** The bus of a route value, or null for a value outside 0 to 6. */
    MixBus* BusOf(MixTypePlexo mix) const noexcept;
    /** Stores the bus of an accepted route value; an invalid value keeps the previous bus. */
    bool Route(std::atomic<MixBus*>& route, MixTypePlexo mix);
    void PrepareDucker();
    void AttachEffectForwarders(KadraEffectsParameters& from, SendEffectsInfo& to);
    template <typename T>
    void Forward(Property<T>& from, Property<T>& to);

    /** Samples of the last block, when it was at rest, rendered in full and silent on every output; 0 when
        not. A block of silence at rest of at most that many samples needs no render. Written by the audio
        thread; reset to 0 on the message thread when the format or layout changes. */
    std::atomic<int> restSamples { 0 };
    /** What IsAtRest looks at, side by side (built with the mixer): the input strips and every bus's strips. */
    std::vector<const InputChannelStrip*> restInputStrips;
    std::vector<const StereoChannelStrip*> restBusStrips;
    std::atomic<std::uint64_t> restBlocks { 0 };
    bool controlsHeldKnown = false;         // audio thread
    bool metersAtFloor = false;             // audio thread: silence moved no meter since the last full render
    std::uint32_t controlsHeldAtChange = 0; // stageChanges when the controls were last found held
    std::atomic<bool> playbackFlag { false };
    std::atomic<bool> censorFlag { false };
    MixTypePlexo acceptedThirdRoute = kMix6;
    bool built = false;
    std::vector<sigslot::scoped_connection> effectForwarders;
    std::vector<sigslot::scoped_connection> connections;
};
