/*
 * Converts normalised positions into the gains, times and per-sample steps that the gate's
 * detector uses. A setValue keeps the raw position and writes its working values at once; the time
 * and range parameters finish through helpers that are also called when the sample rate or the
 * bypass state changes.
 */
#include "audio/dsp/GateParameters.h"

#include "audio/dsp/DezipperControl.h"
#include "audio/dsp/FxParameter.h"

#include <cmath>

namespace plexo::gate {

void RangeBlock::UpdateFloor() noexcept
{
    const float levelDb = forcedUnity.load(std::memory_order_acquire) ? forcedLevelDb : rangeDb;
    floorGain.store(std::pow(10.0f, levelDb / 20.0f), std::memory_order_release);
}

void ComputeAttack(TimeBlock& b) noexcept
{
    b.perSample = DezipperControlBase::ComputeAlpha(b.sampleRate, 5, b.seconds);
}

void ComputeDecrement(TimeBlock& b) noexcept
{
    // Time and rate must both be above zero; 0.05 s at 48000 Hz gives 1/2400.
    b.perSample = 1.0f / (b.seconds * b.sampleRate);
}

} // namespace plexo::gate

juce::String GateParameterBase::getName(int maximumStringLength) const
{
    return plexo::TruncatedParameterName(name, maximumStringLength);
}

void DecibelControlParameter::setValue(float x)
{
    value = x;
    block.normalised = x;
    block.levelDb = block.offsetDb + block.spanDb * x;
    block.gain = std::pow(10.0f, block.levelDb / 20.0f);
}

void GateAttackParameter::setValue(float x)
{
    value = x;
    block.normalised = x;
    block.seconds = std::pow(10.0f, 4.0f * x) * 0.0001f;
    plexo::gate::ComputeAttack(block);
}

void ReleaseHoldParameter::setValue(float x)
{
    value = x;
    block.normalised = x;
    block.seconds = 0.05f * std::pow(10.0f, 1.60206f * x);
    plexo::gate::ComputeDecrement(block);
}

void GateRangeParameter::setValue(float x)
{
    value = x;
    block.normalised = x;
    // The square gives finer steps near 0 dB: x = 0.5 is -25 dB, not -50.
    block.rangeDb = -100.0f * (1.0f - x) * (1.0f - x);
    block.UpdateFloor();
}

void GateHysteresisParameter::setValue(float x)
{
    value = x;
    // x = 0 gives about 0.891 and x = 1 about 0.398.
    factor = std::pow(10.0f, (-7.0f * x - 1.0f) / 20.0f);
}
