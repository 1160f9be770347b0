/*
 * Filters blocks in place with second-order sections, one memory per channel and section. Refresh
 * picks the coefficients each set exposes through its atomic pointer, either its own or unity, and
 * the next run loads them. processBlock first takes pending parameters, then calls the current
 * routine: active and fading both filter, while bypassed leaves the buffer alone.
 */
#include "audio/dsp/EqBase.h"

#include <algorithm>
#include <cmath>

const BiquadCoefficients::Values BiquadCoefficients::unity { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };

void BiquadState::Run(const float* in, float* out, int n) noexcept
{
    Steps section(*this);
    for (int i = 0; i < n; ++i)
        out[i] = section.Step(in[i]);
    section.Store();
}

void BiquadState::RunInSeries(BiquadState& first, BiquadState& second, const float* in, float* out, int n) noexcept
{
    // Both memories are loaded before the loop and stored after it, so the two states must be
    // distinct objects; otherwise the second Store would overwrite the first.
    Steps a(first), b(second);
    for (int i = 0; i < n; ++i)
        out[i] = b.Step(a.Step(in[i]));
    a.Store();
    b.Store();
}

EqBase::EqBase(uint64_t numChannels) : FxBase("EQ")
{
    // Every channel state points at this one set. The set is held by unique_ptr, so its address
    // stays valid if the vector grows.
    coefficientSets.push_back(std::make_unique<BiquadCoefficients>(filterBypassed));
    for (uint64_t c = 0; c < numChannels; ++c)
        channelStates.push_back(std::make_unique<BiquadState>(coefficientSets.front().get()));
}

EqBase::~EqBase() = default;

void EqBase::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int channels = static_cast<int>(NumChannels());
    setPlayConfigDetails(channels, channels, sampleRate, maximumExpectedSamplesPerBlock);
    FxBase::prepareToPlay(sampleRate, maximumExpectedSamplesPerBlock);
}

void EqBase::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    UpdateParameters();
    processFn(buffer);
}

void EqBase::Filter(juce::AudioBuffer<float>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    const uint64_t channels = std::min<uint64_t>(static_cast<uint64_t>(std::max(0, buffer.getNumChannels())), NumChannels());
    float* const* data = buffer.getArrayOfWritePointers(); // marks the buffer as not clear
    // States are grouped by channel: with three sections, channel 1 starts at index 3. Sections
    // run in order, each on the previous one's output.
    for (uint64_t c = 0; c < channels; ++c)
        for (uint64_t s = 0; s < sectionCount; ++s)
            channelStates[c * sectionCount + s]->Run(data[c], data[c], n);
}

void EqBase::ProcessActive(juce::AudioBuffer<float>& buffer) { Filter(buffer); }

void EqBase::ProcessFading(juce::AudioBuffer<float>& buffer)
{
    Filter(buffer);
    AdvanceFade(buffer.getNumSamples());
}

void EqBase::ProcessBypassed(juce::AudioBuffer<float>&) {}

void EqBase::Refresh()
{
    // Set before the loop, which reads it to choose the coefficients for each set.
    filterBypassed.Set(IsBypassRequested());
    for (auto& set : coefficientSets)
    {
        const bool unity = set->bypassed.Get() || filterBypassed.Get();
        set->active.store(unity ? &BiquadCoefficients::unity : &set->own, std::memory_order_release);
    }
    FxBase::Refresh();
}

MonoEq::MonoEq() : EqBase(1) { bypassed.Set(false); }

StereoEq::StereoEq() : EqBase(2) { bypassed.Set(false); }

StereoLowpass::StereoLowpass() { bypassed.Set(true); }

BiquadCoefficients::Values StereoLowpass::LowpassCoefficients(float fs) noexcept
{
    // The constant is 2 * pi * 4000. At 48 kHz, w is about 0.5236, giving b0 = 0.0495, b1 =
    // 0.0990, a1 = -1.2796 and a2 = 0.4776.
    const float w = 25132.742f / fs;
    const float cs = std::cos(w);
    const float sn = std::sin(w);
    const float alpha = sn / 1.4142f;
    const float norm = 1.0f + alpha;
    BiquadCoefficients::Values k {};
    k[BiquadCoefficients::B0] = (1.0f - cs) / 2.0f / norm;
    k[BiquadCoefficients::B1] = (1.0f - cs) / norm;
    k[BiquadCoefficients::B2] = k[BiquadCoefficients::B0];
    k[BiquadCoefficients::A1] = -2.0f * cs / norm;
    k[BiquadCoefficients::A2] = (1.0f - alpha) / norm;
    return k;
}

void StereoLowpass::SetSampleRate(double sampleRate)
{
    if (!(sampleRate > 0.0))
        return;
    coefficientSets.front()->own = LowpassCoefficients(static_cast<float>(sampleRate));
    FxBase::SetSampleRate(sampleRate);
}
