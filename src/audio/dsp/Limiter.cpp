/*
 * Reduces each sample across all channels to one gain: the loudest channel gives an excess in
 * decibels, the excess steers a reduction, and that reduction scales every channel alike, which
 * keeps their balance. The setters turn parameters and rate into per-sample coefficients that
 * Process only reads. The envelope (averageExcess, reduction, releaseTarget) and writeIndex carry
 * over between blocks, so the way a signal is cut into blocks does not change the output.
 */
#include "audio/dsp/Limiter.h"

#include <algorithm>
#include <cmath>

Limiter::Limiter()
{
    paramsConnection = params.Changed.connect([this](const Params& p) { SetParams(p); });
    rateConnection = sampleRate.Changed.connect([this](const double& r) { SetSampleRate(r); });
    channelsConnection = numChannels.Changed.connect([this](const uint64_t& n) { SetNumChannels(n); });
    // The slots serve later changes, so the starting values are applied by hand. The starting rate
    // of 0 is ignored, which leaves 48000 in use.
    SetParams(params.Get());
    SetSampleRate(sampleRate.Get());
    SetNumChannels(numChannels.Get());
}

Limiter::~Limiter() = default;

void Limiter::ComputeAttack() noexcept
{
    const float seconds = std::pow(10.0f, 2.0f * attackValue) * 0.0001f;
    // At 48000 Hz, attack 1 means 10 ms or 480 samples, so 8/480 = 0.0167. Attack 0 gives 8/4.8 =
    // 1.67, capped to 1 because a larger step would overshoot the excess.
    attackCoefficient = std::min(1.0f, 8.0f / (seconds * attackRate));
}

void Limiter::ComputeRelease() noexcept
{
    const float m = releaseRate * 0.05f * std::pow(10.0f, 1.60206f * releaseValue);
    switch (releaseMode)
    {
    case 0:
        releaseA = 6.0f / m;
        releaseB = 24.0f / m;
        break;
    case 1:
        releaseA = 0.5f;
        // A fall in dB per sample: release 0 at 48000 Hz makes m 2400, so the target drops 7 dB in
        // 2400 samples.
        releaseB = 7.0f / m;
        break;
    case 2:
        releaseA = 1.0f - std::pow(10.0f, -2.0f / m);
        releaseB = 0.01f;
        break;
    default:
        break;
    }
}

void Limiter::SetParams(Params p)
{
    attackValue = p.attack;
    releaseValue = p.release;
    inputLevelValue = p.inputLevel;
    outputLevelValue = p.outputLevel;
    ComputeAttack();
    ComputeRelease();
    inputLevelDb = inputLevelOffset + inputLevelScale * inputLevelValue;
    inputLevelGain = std::pow(10.0f, inputLevelDb / 20.0f);
    outputLevelDb = outputLevelOffset + outputLevelScale * outputLevelValue;
    outputLevelGain = std::pow(10.0f, outputLevelDb / 20.0f);
}

void Limiter::SetSampleRate(double rate)
{
    // Without a rate the release would be computed for 0 samples and let go at once.
    if (!(rate > 0.0))
        return;
    attackRate = static_cast<float>(rate);
    ComputeAttack();
    releaseRate = static_cast<float>(rate);
}

void Limiter::SetNumChannels(uint64_t n)
{
    delayLines.clear();
    delayLines.reserve(n);
    for (uint64_t c = 0; c < n; ++c)
    {
        auto line = std::make_unique<std::array<float, lineLength>>();
        line->fill(0.0f);
        delayLines.push_back(std::move(line));
    }
}

void Limiter::Process(float* const* channels, size_t count, int numSamples) noexcept
{
    if (numSamples <= 0 || channels == nullptr)
        return;
    const size_t lines = std::min(count, delayLines.size());
    for (size_t c = lines; c < count; ++c)
        std::fill(channels[c], channels[c] + numSamples, 0.0f);

    const float a = attackCoefficient;
    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (size_t c = 0; c < lines; ++c)
        {
            const float x = channels[c][i];
            (*delayLines[c])[writeIndex] = x;
            const float m = std::abs(x);
            if (m > peak) // a NaN never compares greater, so it does not count
                peak = m;
        }
        // The floor of -100 dB keeps silence out of log10, which would return minus infinity.
        const float level = peak < 1.0e-5f ? -100.0f : 20.0f * std::log10(peak);
        const float excess = std::max(0.0f, level + inputLevelDb + 1.0f);

        if (excess >= averageExcess)
            averageExcess = 0.9999f * averageExcess + 0.0001f * excess;
        else
            averageExcess = 0.99995f * averageExcess + 0.00005f * excess;

        if (excess >= reduction)
        {
            reduction = (1.0f - a) * reduction + a * excess;
            releaseTarget = reduction;
        }
        else
        {
            // The reduction follows a target that itself falls by releaseB per sample, but not
            // below the slow average of the excess, so sustained loudness holds some reduction
            // between peaks.
            reduction = (1.0f - releaseA) * reduction + releaseA * releaseTarget;
            releaseTarget = std::max(averageExcess, releaseTarget - releaseB);
        }

        const float gain = std::pow(10.0f, (outputLevelDb - reduction) / 20.0f);
        // In a ring of 64, 32 slots ahead is also 32 behind: with writeIndex 40 this reads slot 8,
        // written 32 samples ago.
        const uint8_t readIndex = static_cast<uint8_t>((writeIndex + delaySamples) % lineLength);
        for (size_t c = 0; c < lines; ++c)
            channels[c][i] = (*delayLines[c])[readIndex] * gain;
        writeIndex = static_cast<uint8_t>((writeIndex + 1) % lineLength);
    }
}

void Limiter::Process(juce::AudioBuffer<float>& block) noexcept
{
    Process(block.getArrayOfWritePointers(), static_cast<size_t>(std::max(0, block.getNumChannels())),
            block.getNumSamples());
}
