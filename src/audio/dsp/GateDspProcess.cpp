/*
 * Turns a noise gate record into detector settings and computes one gain per sample from the
 * louder of two channels. Readers pass record changes through SetParameter to the parameter
 * objects, and these write the threshold, time, range and hysteresis values that RunDetector works
 * from. SetBlockSize must have sized gainBuffer before the detector writes to it. The current
 * threshold, hold counter, envelope and floor gain are carried from call to call, so a block can
 * be run in pieces.
 */
#include "audio/dsp/GateDspProcess.h"

#include <algorithm>
#include <cmath>

GateDspProcess::GateDspProcess(NoiseGateInfo& info)
    : FxBase("Noise gate"),
      onReader(info.on),
      thresholdReader(info.threshold),
      attackReader(info.attack),
      holdReader(info.hold),
      releaseReader(info.release),
      rangeReader(info.range),
      hysteresisReader(info.hysteresis)
{
    // The attack block starts with a coefficient of 0, at which the envelope would never rise;
    // hold and decay already have their decrements.
    plexo::gate::ComputeAttack(attack);

    parameters[BypassParameter] = getParameters()[0];
    // The processor owns what addParameter receives; the array only keeps pointers for access by
    // index.
    auto add = [this](int index, juce::AudioProcessorParameter* p) {
        parameters[static_cast<size_t>(index)] = p;
        addParameter(p);
    };
    add(ThresholdParameter, new DecibelControlParameter("Threshold", threshold));
    add(AttackParameter, new GateAttackParameter(attack));
    add(HoldParameter, new ReleaseHoldParameter("Hold", hold));
    add(DecayParameter, new ReleaseHoldParameter("Decay", decay));
    add(RangeParameter, new GateRangeParameter(range));
    add(HysteresisParameter, new GateHysteresisParameter(hysteresisFactor));

    bypassed.Set(false);

    readerConnections.emplace_back(onReader.Changed.connect([this](bool on) { SetParameter(BypassParameter, on ? 0.0f : 1.0f); }));
    // These slots invert the parameters' own laws: -30 dB becomes 0.5, which setValue turns back
    // into -60 + 60 x 0.5 = -30 dB.
    readerConnections.emplace_back(thresholdReader.Changed.connect(
        [this](float dB) { SetParameter(ThresholdParameter, (dB + 60.0f) / 60.0f); }));
    readerConnections.emplace_back(attackReader.Changed.connect(
        [this](float ms) { SetParameter(AttackParameter, std::log10(ms / 0.1f) / 4.0f); }));
    // 1.60206 is log10(40), so 50 ms gives 0 and 2000 ms gives 1.
    readerConnections.emplace_back(holdReader.Changed.connect(
        [this](float ms) { SetParameter(HoldParameter, std::log10(ms / 50.0f) / 1.60206f); }));
    readerConnections.emplace_back(releaseReader.Changed.connect(
        [this](float ms) { SetParameter(DecayParameter, std::log10(ms / 50.0f) / 1.60206f); }));
    readerConnections.emplace_back(rangeReader.Changed.connect([this](float r) { SetParameter(RangeParameter, r / 100.0f); }));
    readerConnections.emplace_back(hysteresisReader.Changed.connect([this](float h) { SetParameter(HysteresisParameter, h); }));
}

GateDspProcess::~GateDspProcess() = default;

void GateDspProcess::SetParameter(int index, float normalised)
{
    if (index >= 0 && index < static_cast<int>(parameters.size()))
        parameters[static_cast<size_t>(index)]->setValue(normalised);
}

void GateDspProcess::SetBlockSize(uint32_t blockSize) { gainBuffer.assign(blockSize, 0.0f); }

void GateDspProcess::UpdateParameters() { plexo::UpdateReaders(ReadersOf(*this)); }

bool GateDspProcess::IsAtRest() const noexcept
{
    // A waiting record change counts as activity, because a block must still run UpdateParameters
    // to take it.
    return FxBase::IsAtRest() && !plexo::AnyReaderPending(ReadersOf(*this));
}

void GateDspProcess::Refresh()
{
    // The flag has to be set before UpdateFloor, which reads it. Forced to 0 dB the floor gain is
    // 1, and once the smoother gets there the gain is 1 whatever the envelope does. rangeDb is
    // left alone, so the range returns when the bypass ends.
    if (IsBypassRequested())
    {
        range.forcedUnity.store(true, std::memory_order_release);
        range.forcedLevelDb = 0.0f;
    }
    else
        range.forcedUnity.store(false, std::memory_order_release);
    range.UpdateFloor();
    FxBase::Refresh();
}

void GateDspProcess::SetDetectorRate(float rate) noexcept
{
    // The per-sample steps depend on the rate, so all three are recomputed: a 50 ms hold steps by
    // 1/2400 at 48 kHz and by 1/4800 at 96 kHz.
    attack.sampleRate = hold.sampleRate = decay.sampleRate = rate;
    plexo::gate::ComputeAttack(attack);
    plexo::gate::ComputeDecrement(hold);
    plexo::gate::ComputeDecrement(decay);
}

void GateDspProcess::RunDetector(const float* x0, const float* x1, int n, bool ducking) noexcept
{
    const float floorTarget = floorSmoother.GetTarget();
    const auto k = floorSmoother.GetCoefficients();
    const float thresholdGain = threshold.gain;
    const float openThreshold = thresholdGain * hysteresisFactor;
    const float a = attack.perSample;
    const float holdStep = hold.perSample;
    const float decayStep = decay.perSample;
    float b = floorSmoother.currentGain;
    float thr = currentThreshold;
    float counter = holdCounter;
    float env = envelope;
    float* gains = gainBuffer.data();

    for (int i = 0; i < n; ++i)
    {
        b = k.alpha * floorTarget + k.oneMinusAlpha * b;
        const float m0 = std::abs(x0[i]);
        const float m1 = std::abs(x1[i]);
        // std::max keeps its first argument when the comparison fails, so a NaN on one side yields the other.
        const float peak = std::isnan(m0) ? m1 : (std::isnan(m1) ? m0 : std::max(m0, m1));
        // If both channels are NaN the peak is NaN too, the comparison fails and the sample counts
        // as below the threshold.
        if (peak > thr)
        {
            thr = openThreshold;
            counter = 1.0f;
        }
        // The step also applies to the sample that set the counter, so a hold decrement of 1 or
        // more would keep the envelope from ever rising.
        counter -= holdStep;
        if (counter > 0.0f)
            env = std::min((1.0f - a) * env + a, 1.0f);
        else
        {
            counter = 0.0f;
            thr = thresholdGain;
            env = std::max(env - decayStep, 0.0f);
        }
        // With b 0.1, an open envelope of 1 gives the gate 1 and the ducker 0.1; an envelope of 0
        // gives the reverse.
        gains[i] = ducking ? (1.0f - b) * (1.0f - env) + b : (1.0f - b) * env + b;
    }

    floorSmoother.currentGain = b;
    currentThreshold = thr;
    holdCounter = counter;
    envelope = env;
}
