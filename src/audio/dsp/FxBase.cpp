/*
 * Supplies the defaults shared by effect processors: stereo buses, a bypass parameter, and
 * preparation that passes the rate and block size to overridable setters. The rate reaches the
 * bypass fade, while the block size and parameter hooks do nothing until overridden.
 */
#include "audio/dsp/FxBase.h"

#include <memory>

FxBase::FxBase(const juce::String& n)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      name(n)
{
    // Must be added first, because getBypassParameter returns index 0. The processor takes
    // ownership of the parameter.
    addParameter(new FxParameter("Bypass", [this](float v) { bypassed.Set(v > 0.5f); }));
}

FxBase::~FxBase() = default;

void FxBase::Process(juce::AudioBuffer<float>&, juce::AudioBuffer<float>&) {}

void FxBase::SetSampleRate(double sampleRate)
{
    if (!(sampleRate > 0.0))
        return;
    fadeControl.SetSampleRate(sampleRate);
}

void FxBase::SetBlockSize(uint32_t) {}

void FxBase::UpdateParameters() {}

bool FxBase::IsAtRest() const noexcept { return GetBypassMode() == Bypassed && !IsRefreshPending(); }

void FxBase::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    SetSampleRate(sampleRate);
    // A negative size becomes 0 instead of wrapping to a huge unsigned value.
    SetBlockSize(static_cast<uint32_t>(maximumExpectedSamplesPerBlock > 0 ? maximumExpectedSamplesPerBlock : 0));
}

void FxBase::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    Process(buffer, buffer);
}

juce::AudioProcessorParameter* FxBase::getBypassParameter() const
{
    const auto& params = getParameters();
    return params.isEmpty() ? nullptr : params.getUnchecked(0);
}
