#pragma once
// The noise gate's parameters, detector and gain buffer, shared by the stereo gate and the ducker.
//
// Detector (stereo-linked peak, per sample):
//   b     = floor smoother step towards the floor gain (20 ms time constant)
//   peak  = max(|x0|, |x1|), a channel whose sample is not a number left out
//   peak > current threshold: current threshold = threshold x hysteresis factor, hold counter = 1
//   hold counter -= hold decrement
//   counter > 0: envelope = min((1 - attack) x envelope + attack, 1)
//   else:        counter = 0, current threshold = threshold, envelope = max(envelope - decay decrement, 0)
//   gate gain = (1 - b) x envelope + b;  ducker gain = (1 - b) x (1 - envelope) + b
// So a signal opens the gate above the threshold, keeps it open down to the threshold lowered by the
// hysteresis, holds for the hold time after that, then closes linearly over the decay time.
//
// Parameters (index: name): 0 "Bypass", 1 "Threshold", 2 "Attack", 3 "Hold", 4 "Decay", 5 "Range",
// 6 "Hysteresis". The record's values reach them through seven readers at the start of each block:
// on -> bypass 0/1, threshold -> (dB + 60)/60, attack -> log10(ms/0.1)/4, hold and release ->
// log10(ms/50)/1.60206, range -> range/100, hysteresis unchanged. Nothing is clamped.
//
// Attack, hold and decay follow the prepared sample rate. gainBuffer holds one gain per sample of the last
// block (or of its last chunk when a block is longer than the prepared size: such blocks are processed in
// chunks of the prepared size). Detector state carries over between blocks and bypass changes.

#include "audio/dsp/DezipperControl.h"
#include "audio/dsp/FxBase.h"
#include "audio/dsp/GateParameters.h"
#include "audio/dsp/NoiseGateInfo.h"
#include "core/PropertyReader.h"

#include <array>
#include <vector>

class GateDspProcess : public FxBase
{
public:
    enum ParameterIndex
    {
        BypassParameter = 0,
        ThresholdParameter = 1,
        AttackParameter = 2,
        HoldParameter = 3,
        DecayParameter = 4,
        RangeParameter = 5,
        HysteresisParameter = 6
    };

    explicit GateDspProcess(NoiseGateInfo& info);
    ~GateDspProcess() override;

    void SetBlockSize(uint32_t blockSize) override;
    void UpdateParameters() override;
    bool IsAtRest() const noexcept override;
    void Refresh() override;

    /** Sets parameter i's normalised value (as the record readers and the mixer do). */
    void SetParameter(int index, float normalised);

    // Working values, for owners and tests.
    float ThresholdDb() const noexcept { return threshold.levelDb; }
    float AttackSeconds() const noexcept { return attack.seconds; }
    float HoldSeconds() const noexcept { return hold.seconds; }
    float DecaySeconds() const noexcept { return decay.seconds; }
    float FloorGain() const noexcept { return range.floorGain.load(std::memory_order_acquire); }
    float HysteresisFactor() const noexcept { return hysteresisFactor; }

    plexo::gate::ThresholdBlock threshold;
    plexo::gate::TimeBlock attack { 48000.0f, 0.0001f, 0.0f, 0.0f };
    plexo::gate::TimeBlock hold { 48000.0f, 0.05f, 1.0f / (0.05f * 48000.0f), 0.0f };
    plexo::gate::TimeBlock decay { 48000.0f, 0.05f, 1.0f / (0.05f * 48000.0f), 0.0f };
    plexo::gate::RangeBlock range;
    float hysteresisFactor = 0.4f;
    std::vector<float> gainBuffer;

    /** The parameter readers, in the order UpdateParameters takes them. */
    template <typename Self>
    static auto ReadersOf(Self& self) noexcept
    {
        return std::tie(self.onReader, self.thresholdReader, self.attackReader, self.holdReader, self.releaseReader,
                        self.rangeReader, self.hysteresisReader);
    }

    Property_Reader<bool> onReader;
    Property_Reader<float> thresholdReader;
    Property_Reader<float> attackReader;
    Property_Reader<float> holdReader;
    Property_Reader<float> releaseReader;
    Property_Reader<float> rangeReader;
    Property_Reader<float> hysteresisReader;

    float currentThreshold = 1.0f;
    float holdCounter = 0.0f;
    float envelope = 0.0f;

    FxDezipperControl floorSmoother { 0.0f };

protected:
    /** Sets the attack, hold and decay blocks' rate and recomputes them. */
    void SetDetectorRate(float rate) noexcept;
    /** Runs the detector over n samples of channels x0 and x1 into gainBuffer[0..n). n <= gainBuffer.size(). */
    void RunDetector(const float* x0, const float* x1, int n, bool ducking) noexcept;

private:
    std::array<juce::AudioProcessorParameter*, 7> parameters {};
    std::vector<sigslot::scoped_connection> readerConnections;
};
