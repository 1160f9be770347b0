/*
 * Mutes one buffer in place by moving between three stages: pass, gain ramp and silence. A change
 * of mute sets the smoother's target and the state, then requests the matching stage; a settled
 * ramp switches itself to pass or silence and updates the state to match.
 */
#include "audio/dsp/InPlaceMuteControl.h"

#include "audio/dsp/BufferOps.h"
#include "audio/dsp/GainRamps.h"

namespace {

int StageOf(MuteControl::State s) noexcept
{
    switch (s)
    {
    case MuteControl::Muting:
    case MuteControl::Unmuting:
        return MuteControl::Ramp;
    case MuteControl::Muted:
        return MuteControl::Silent;
    case MuteControl::Unmuted:
        return MuteControl::Pass;
    }
    return -1;
}

} // namespace

InPlaceMuteControl::InPlaceMuteControl(Property<double>& sampleRate) : smoother(sampleRate, 1.0f)
{
    smoother.SetSmoothingTime(MuteControl::muteSmoothingTime);
    process.Define<&InPlaceMuteControl::ProcessPass>(MuteControl::Pass, this);
    process.Define<&InPlaceMuteControl::ProcessRamp>(MuteControl::Ramp, this);
    process.Define<&InPlaceMuteControl::ProcessSilent>(MuteControl::Silent, this);
    muteConnection = mute.Changed.connect([this] { OnMuteChanged(); });
    // The state is announced once: the stage of Unmuted, pass.
    process.Switch(StageOf(state.load()));
}

void InPlaceMuteControl::OnMuteChanged()
{
    // Read before the target is overwritten, since the old target picks the state. A mute during
    // an unmute ramp finds a target of 1 and so gives Muting, not Muted.
    const float previous = smoother.targetGain.Get();
    const bool muted = mute.Get();
    smoother.targetGain.Set(muted ? 0.0f : 1.0f);
    MuteControl::State next;
    if (previous == 1.0f)
        next = muted ? MuteControl::Muting : MuteControl::Unmuted;
    else
        next = muted ? MuteControl::Muted : MuteControl::Unmuting;
    // Stored before the stage is requested, so the ramp that follows the request finds the new
    // state.
    state.store(next, std::memory_order_release);
    OnStateChanged(next);
}

void InPlaceMuteControl::OnStateChanged(MuteControl::State newState)
{
    const int stage = StageOf(newState);
    if (stage >= 0)
        process.Request(stage);
}

void InPlaceMuteControl::ProcessPass(juce::AudioBuffer<float>&) {}

void InPlaceMuteControl::ProcessRamp(juce::AudioBuffer<float>& buffer)
{
    // Taken before the block is scaled, so a state written during the block makes the exchange
    // below fail and is kept.
    auto rampState = state.load(std::memory_order_acquire);
    plexo::ramps::Scale(smoother, buffer, buffer);
    const bool up = smoother.GetTarget() != 0.0f;
    if (plexo::ramps::SettleInto(smoother, process, MuteControl::Pass, MuteControl::Silent))
        // Only when no newer change has written the state meanwhile.
        state.compare_exchange_strong(rampState, up ? MuteControl::Unmuted : MuteControl::Muted,
                                      std::memory_order_acq_rel);
}

// The smoother is not stepped here, so a later unmute ramps up from the gain it last held.
void InPlaceMuteControl::ProcessSilent(juce::AudioBuffer<float>& buffer) { plexo::buffer_ops::Silence(buffer); }
