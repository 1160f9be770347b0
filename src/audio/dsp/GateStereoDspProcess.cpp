/*
 * Gates a mono or stereo buffer in place, or only runs the detector over it when ducking. A block
 * takes the record's changes, applies a waiting refresh, moves the floor target and then runs the
 * routine held in processFn. The refresh comes before the target because Refresh can change the
 * floor gain.
 */
#include "audio/dsp/GateStereoDspProcess.h"

#include <algorithm>

void GateStereoDspProcess::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    setPlayConfigDetails(2, 2, sampleRate, maximumExpectedSamplesPerBlock);
    FxBase::prepareToPlay(sampleRate, maximumExpectedSamplesPerBlock);
}

void GateStereoDspProcess::SetSampleRate(double sampleRate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(sampleRate > 0.0))
        return;
    floorSmoother.SetSampleRate(sampleRate);
    SetDetectorRate(static_cast<float>(sampleRate));
    FxBase::SetSampleRate(sampleRate);
}

void GateStereoDspProcess::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    UpdateParameters();
    RunBlock(buffer);
}

void GateStereoDspProcess::RunBlock(juce::AudioBuffer<float>& buffer)
{
    ApplyPendingRefresh();
    floorSmoother.MoveTarget(range.floorGain.load(std::memory_order_acquire));
    processFn(buffer);
}

void GateStereoDspProcess::Detect(juce::AudioBuffer<float>& buffer, bool ducking) noexcept
{
    const int chunk = static_cast<int>(gainBuffer.size());
    const int n = buffer.getNumSamples();
    // An empty gain buffer must stop here, as a chunk of 0 would never advance the loop below.
    if (chunk == 0 || n <= 0 || buffer.getNumChannels() == 0)
        return;
    const bool stereo = buffer.getNumChannels() >= 2;
    const float* x0 = buffer.getReadPointer(0);
    const float* x1 = buffer.getReadPointer(stereo ? 1 : 0);
    float* y0 = ducking ? nullptr : buffer.getWritePointer(0);
    float* y1 = (ducking || !stereo) ? nullptr : buffer.getWritePointer(1);
    // With a chunk of 512, 1200 samples run as 512, 512 and 176. Each pass overwrites gainBuffer,
    // so its gains are applied before the next one.
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min(chunk, n - start);
        RunDetector(x0 + start, x1 + start, count, ducking);
        if (ducking)
            continue;
        juce::FloatVectorOperations::multiply(y0 + start, gainBuffer.data(), count);
        if (y1 != nullptr)
            juce::FloatVectorOperations::multiply(y1 + start, gainBuffer.data(), count);
    }
}

void GateStereoDspProcess::ProcessActive(juce::AudioBuffer<float>& buffer) { Detect(buffer, false); }

void GateStereoDspProcess::ProcessFading(juce::AudioBuffer<float>& buffer)
{
    Detect(buffer, false);
    AdvanceFade(buffer.getNumSamples());
}

// The detector does not run here, so its envelope and hold counter stay as the last gated block
// left them.
void GateStereoDspProcess::ProcessBypassed(juce::AudioBuffer<float>&) {}
