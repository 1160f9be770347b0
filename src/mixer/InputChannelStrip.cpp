/*
 * Renders one stereo input: two chosen slots pass through a smoothed gain into inputBuffer, are
 * copied to outputBuffer, and there go through voice effects and ducking in place, with a meter
 * call before and after. Setting changes reach the render through atomics and the smoother's
 * target gain, which the signal handlers update. A timer ends a temporary mute.
 */
#include "mixer/InputChannelStrip.h"

#include "audio/dsp/StereoDucker.h"
#include "mixer/MixerBuffers.h"

#include <algorithm>

InputChannelStrip::InputChannelStrip(AudioSettings& audioSettings, juce::AudioBuffer<float>& silent,
                                     StereoDucker* duckerToUse)
    : silentBuffer(silent), ducker(duckerToUse), inputGainSmoother(audioSettings.sampleRate, 1.0f)
{
    inputGainSmoother.SetSmoothingTime(0.02);
    // Installed once; the flags decide per block whether they do anything.
    voiceEffectsFn = [this] { RunVoiceEffects(); };
    duckerFn = [this] { ApplyDucking(); };

    temporaryMuteConnection = temporaryMute.connect([this](bool v) { OnTemporaryMute(v); });
    inputGainConnection = inputGain.Changed.connect([this] { UpdateInputGainTarget(); });
    inputMuteConnection = inputMute.Changed.connect([this] { UpdateInputGainTarget(); });
    inputEnabledConnection = inputEnabled.Changed.connect([this] { UpdateInputGainTarget(); });
    directMonitorConnection = directMonitor.Changed.connect(
        [this](bool v) { directMonitorFlag.store(v, std::memory_order_release); });
    leftSlotConnection = leftInputSlot.Changed.connect(
        [this](InputSourceSlotPlexo v) { leftSlot.store(v, std::memory_order_release); });
    rightSlotConnection = rightInputSlot.Changed.connect(
        [this](InputSourceSlotPlexo v) { rightSlot.store(v, std::memory_order_release); });
    blockSizeConnection = audioSettings.blockSize.Changed.connect([this](unsigned long n) { OnBlockSizeChanged(n); });
    // Connecting reports later changes only, so the current block size is applied by hand.
    OnBlockSizeChanged(audioSettings.blockSize.Get());
}

// Stopped first, so no timer callback can reach a strip that is being destroyed.
InputChannelStrip::~InputChannelStrip() { stopTimer(); }

// Ends the mute through the signal itself, so its other listeners hear of it too and
// OnTemporaryMute stops the timer.
void InputChannelStrip::timerCallback() { temporaryMute(false); }

void InputChannelStrip::UpdateInputGainTarget()
{
    // One reason is enough to silence. The user's gain is left alone: at 0.5, a temporary mute
    // makes the target 0, and its end brings back 0.5.
    const bool silenced = inputMute.Get() || temporarilyMuted || !inputEnabled.Get();
    inputGainSmoother.targetGain.Set(silenced ? 0.0f : inputGain.Get());
}

void InputChannelStrip::OnTemporaryMute(bool muted)
{
    temporarilyMuted = muted;
    // Muting again while the timer runs starts the countdown afresh.
    if (muted)
        startTimer(temporaryMuteMs);
    else
        stopTimer();
    UpdateInputGainTarget();
}

void InputChannelStrip::OnBlockSizeChanged(unsigned long n)
{
    plexo::SizeWorkBuffer(inputBuffer, static_cast<int>(n));
    plexo::SizeWorkBuffer(outputBuffer, static_cast<int>(n));
}

void InputChannelStrip::Render(const float* const* inputTable, int n) noexcept
{
    // A block longer than the buffers is cut: 512 samples asked with 256 allocated renders 256. A
    // negative count becomes 0.
    n = std::max(0, std::min(n, inputBuffer.getNumSamples()));
    blockSamples = n;

    auto pick = [inputTable](int slot) -> const float* {
        if (inputTable == nullptr || slot < 0 || slot >= plexo::kNumInputSlots)
            return nullptr;
        return inputTable[slot];
    };
    const float* left = pick(leftSlot.load(std::memory_order_acquire));
    const float* right = pick(rightSlot.load(std::memory_order_acquire));
    // A single usable slot feeds both sides, so a mono source is heard in the centre.
    if (left == nullptr)
        left = right;
    if (right == nullptr)
        right = left;
    if (left == nullptr)
    {
        const bool haveSilence = silentBuffer.getNumChannels() > 0 && silentBuffer.getNumSamples() >= n;
        left = right = haveSilence ? silentBuffer.getReadPointer(0) : nullptr;
    }

    if (n > 0)
    {
        float* const* out = inputBuffer.getArrayOfWritePointers();
        if (left != nullptr)
            inputGainSmoother.ProcessStereo(left, right, out[0], out[1], static_cast<uint32_t>(n));
        else
        {
            // Without samples to process, the gain ramp still has to move on by the block's
            // length, or it would resume from an old position.
            inputGainSmoother.Advance(static_cast<uint32_t>(n));
            juce::FloatVectorOperations::clear(out[0], n);
            juce::FloatVectorOperations::clear(out[1], n);
        }
    }
    meterInputFn();

    if (n > 0)
    {
        // The later stages change only this copy; inputBuffer keeps the signal from before the
        // effects.
        outputBuffer.copyFrom(0, 0, inputBuffer, 0, 0, n);
        outputBuffer.copyFrom(1, 0, inputBuffer, 1, 0, n);
    }
    voiceEffectsFn();
    duckerFn();
    meterOutputFn();
}

bool InputChannelStrip::IsAtRest() const noexcept
{
    if (!inputGainSmoother.IsAtRest())
        return false;
    // Effects that are switched off or absent cannot hold the strip awake.
    return !effectsEnabled.load(std::memory_order_acquire) || effects == nullptr || effects->IsAtRest();
}

void InputChannelStrip::ApplyDucking() noexcept
{
    if (!duckingEnabled.load(std::memory_order_acquire) || ducker == nullptr || outputBuffer.hasBeenCleared())
        return;
    // A bypassed ducker holds 1.0 throughout: nothing to apply.
    if (ducker->GetBypassMode() == Bypassable::Bypassed)
        return;
    const auto& gains = ducker->gainBuffer;
    // The gains are only read here. With fewer gains than block samples, the remaining samples
    // stay unducked.
    const int n = std::min(blockSamples, static_cast<int>(gains.size()));
    if (n <= 0)
        return;
    float* const* out = outputBuffer.getArrayOfWritePointers();
    juce::FloatVectorOperations::multiply(out[0], gains.data(), n);
    juce::FloatVectorOperations::multiply(out[1], gains.data(), n);
}

void InputChannelStrip::RunVoiceEffects() noexcept
{
    if (!effectsEnabled.load(std::memory_order_acquire) || effects == nullptr || blockSamples <= 0)
        return;
    if (blockSamples == outputBuffer.getNumSamples())
    {
        effects->Process(outputBuffer, false);
        return;
    }
    // A short block: the chain sees only the samples of this block.
    juce::AudioBuffer<float> view(outputBuffer.getArrayOfWritePointers(), 2, blockSamples);
    // The view shares outputBuffer's memory, so results need no copying back: for 128 samples of
    // 512, the last 384 stay untouched.
    effects->Process(view, false);
}
