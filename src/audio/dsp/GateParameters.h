#pragma once
// The gate's parameter blocks and the five JUCE parameters that write them. Each parameter keeps a pointer
// to its block and its own normalised value; setValue converts it into the block's working values.
// setValue runs on the audio thread (from the gate's record readers) or before processing starts.
//
//   DecibelControlParameter  x -> level dB = offset + span x, gain = 10^(dB/20)     (threshold: -60..0 dB)
//   GateAttackParameter      x -> time = 10^(4x) x 0.1 ms, one-pole coefficient (k = 5)   (0.1 ms..1 s)
//   ReleaseHoldParameter     x -> time = 50 ms x 10^(1.60206 x), decrement = 1/(time x rate)  (50 ms..2 s)
//   GateRangeParameter       x -> range dB = -100 (1 - x)^2, floor gain (0 dB while forced to unity)
//   GateHysteresisParameter  x -> factor = 10^((-7x - 1)/20)                             (-1..-8 dB)

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace plexo::gate {

struct ThresholdBlock
{
    float normalised = 0.0f;
    float offsetDb = -60.0f;
    float spanDb = 60.0f;
    float levelDb = -60.0f;
    float gain = 0.001f;
};

/** Attack (coefficient), hold and decay (per-sample decrement). */
struct TimeBlock
{
    float sampleRate = 48000.0f;
    float seconds = 0.0f;
    float perSample = 0.0f; // the attack coefficient, or the hold / decay decrement
    float normalised = 0.0f;
};

struct RangeBlock
{
    std::atomic<bool> forcedUnity { false };
    float rangeDb = -100.0f;
    std::atomic<float> floorGain { 0.00001f };
    float normalised = 0.0f;
    float forcedLevelDb = 0.0f;

    /** The floor gain of the current state: the forced level while forced to unity, else the range. */
    void UpdateFloor() noexcept;
};

/** Recomputes an attack block's coefficient (k = 5) from its time and rate. */
void ComputeAttack(TimeBlock& b) noexcept;
/** Recomputes a hold or decay block's decrement from its time and rate. */
void ComputeDecrement(TimeBlock& b) noexcept;

} // namespace plexo::gate

/** Shared answers of the gate's parameters: the stored normalised value, the name, no label. */
class GateParameterBase : public juce::AudioProcessorParameter
{
public:
    explicit GateParameterBase(juce::String name, float defaultValue = 0.0f) : name(std::move(name)), defaultValue(defaultValue) {}
    float getValue() const override { return value; }
    float getDefaultValue() const override { return defaultValue; }
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String&) const override { return 0.0f; }

protected:
    const juce::String name;
    const float defaultValue;
    float value = 0.0f;
};

class DecibelControlParameter : public GateParameterBase
{
public:
    DecibelControlParameter(juce::String name, plexo::gate::ThresholdBlock& block) : GateParameterBase(std::move(name)), block(block) {}
    void setValue(float x) override;

private:
    plexo::gate::ThresholdBlock& block;
};

class GateAttackParameter : public GateParameterBase
{
public:
    explicit GateAttackParameter(plexo::gate::TimeBlock& block) : GateParameterBase("Attack"), block(block) {}
    void setValue(float x) override;

private:
    plexo::gate::TimeBlock& block;
};

class ReleaseHoldParameter : public GateParameterBase
{
public:
    ReleaseHoldParameter(juce::String name, plexo::gate::TimeBlock& block) : GateParameterBase(std::move(name)), block(block) {}
    void setValue(float x) override;

private:
    plexo::gate::TimeBlock& block;
};

class GateRangeParameter : public GateParameterBase
{
public:
    explicit GateRangeParameter(plexo::gate::RangeBlock& block) : GateParameterBase("Range"), block(block) {}
    void setValue(float x) override;

private:
    plexo::gate::RangeBlock& block;
};

class GateHysteresisParameter : public GateParameterBase
{
public:
    explicit GateHysteresisParameter(float& factor) : GateParameterBase("Hysteresis", 0.4f), factor(factor) {}
    void setValue(float x) override;

private:
    float& factor;
};
