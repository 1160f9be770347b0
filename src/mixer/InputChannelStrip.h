#pragma once
// One mixer channel's input: input gain, temporary mute, and the stages that work on its block before the
// mix buses take it.
//
// The render writes the channel's input times the smoothed input gain into inputBuffer, runs
// meterInputFn, copies inputBuffer into outputBuffer and runs, in this order, voiceEffectsFn, duckerFn and
// meterOutputFn. Every stage is a no-op at first and is never left empty. The voice-effect and ducking
// stages are installed once, at construction, and chosen per block by two atomic flags (SetEffectsEnable,
// EnableDuckerFunction), so no std::function is built or destroyed while audio runs.
//
// Threads: properties, slots and the timer run on the message thread; Render and the stages on the audio
// thread. Render reads no property: the input-gain target reaches it through the smoother's atomic mirror,
// the input slots and directMonitor through atomic mirrors kept by the properties' slots.

#include "audio/dsp/AudioSettings.h"
#include "audio/dsp/DezipperControl.h"
#include "audio/dsp/Effects.h"
#include "core/MixerNumbering.h"
#include "core/Property.h"
#include "core/Signals.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

class StereoDucker;

class InputChannelStrip : public juce::Timer
{
public:
    /** How long a temporary mute lasts at most. */
    static constexpr int temporaryMuteMs = 3000;

    InputChannelStrip(AudioSettings& audioSettings, juce::AudioBuffer<float>& silentBuffer, StereoDucker* ducker);
    ~InputChannelStrip() override;
    InputChannelStrip(const InputChannelStrip&) = delete;
    InputChannelStrip& operator=(const InputChannelStrip&) = delete;

    /** Ends a temporary mute. */
    void timerCallback() override;

    /** True installs the ducking stage (the ducker's gains of the last block), false a no-op. Any thread. */
    void EnableDuckerFunction(bool enable) noexcept { duckingEnabled.store(enable, std::memory_order_release); }
    /** True runs the voice-effect chain in the voice-effect stage, false makes it a no-op. Any thread. */
    void SetEffectsEnable(bool enable) noexcept { effectsEnabled.store(enable, std::memory_order_release); }

    bool IsDuckerEnabled() const noexcept { return duckingEnabled.load(std::memory_order_acquire); }
    bool IsEffectsEnabled() const noexcept { return effectsEnabled.load(std::memory_order_acquire); }
    /** directMonitor as the audio thread reads it. */
    bool IsDirectlyMonitored() const noexcept { return directMonitorFlag.load(std::memory_order_acquire); }

    /**
        Audio thread: renders one block of n samples from the mixer's input table (kNumInputSlots channel
        pointers, n samples each) and runs the stages. A slot outside the table counts as none; with no slot
        the channel reads the silent buffer. n is limited to the buffers' size.
    */
    void Render(const float* const* inputTable, int n) noexcept;
    /** Audio thread: with silence in, Render would change nothing and write silence: the input gain does
        not move and the voice-effect chain, when it runs, is at rest. */
    bool IsAtRest() const noexcept;

    sigslot::signal_st<bool> temporaryMute;
    Property<float> inputGain { 1.0f };
    Property<bool> inputMute { false };
    Property<bool> directMonitor { false };
    Property<bool> inputEnabled { true };
    Property<bool> firstOwnChannel { false };
    Property<bool> duckingKey { false };
    Property<InputSourceSlotPlexo> leftInputSlot { kInputNone };
    Property<InputSourceSlotPlexo> rightInputSlot { kInputNone };
    juce::AudioBuffer<float> inputBuffer;
    juce::AudioBuffer<float> outputBuffer;
    std::function<void()> meterInputFn = [] {};
    std::function<void()> meterOutputFn = [] {};
    std::unique_ptr<Effects> effects;
    juce::AudioBuffer<float>& silentBuffer;
    StereoDucker* ducker;
    DezipperControl inputGainSmoother;
    bool temporarilyMuted = false;
    std::function<void()> voiceEffectsFn = [] {};
    std::function<void()> duckerFn = [] {};

private:
    void UpdateInputGainTarget();
    void OnTemporaryMute(bool muted);
    void OnBlockSizeChanged(unsigned long n);
    void ApplyDucking() noexcept;
    void RunVoiceEffects() noexcept;

    int blockSamples = 0;
    std::atomic<bool> duckingEnabled { false };
    std::atomic<bool> effectsEnabled { false };
    std::atomic<bool> directMonitorFlag { false };
    std::atomic<int> leftSlot { kInputNone }, rightSlot { kInputNone }; // the slots as Render reads them
    sigslot::scoped_connection temporaryMuteConnection, inputGainConnection, inputMuteConnection,
        inputEnabledConnection, directMonitorConnection, blockSizeConnection, leftSlotConnection,
        rightSlotConnection;
};
