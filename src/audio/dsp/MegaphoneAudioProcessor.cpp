#include "audio/dsp/MegaphoneAudioProcessor.h"

#include "audio/dsp/VoiceEffectSupport.h"

#include <cmath>

void MegaphoneAudioProcessor::Section::Set(const juce::IIRCoefficients& k) noexcept
{
    for (int i = 0; i < 5; ++i)
        c[i] = k.coefficients[i];
}

float MegaphoneAudioProcessor::Section::Process(float in) noexcept
{
    // As juce::IIRFilter::processSingleSampleRaw, without its lock (only the audio thread runs these).
    float out = c[0] * in + v1;
    if (!(out < -1.0e-8f || out > 1.0e-8f))
        out = 0.0f;
    v1 = c[1] * in - c[3] * out + v2;
    v2 = c[2] * in - c[4] * out;
    return out;
}

MegaphoneAudioProcessor::MegaphoneAudioProcessor(DistortionInfo& info)
    : FxBase("Distortion"), onReader(info.on), intensityReader(info.intensity)
{
    addParameter(new FxParameter("Intensity", [this](float x) { ApplyIntensity(x); }));
    plexo::FeedBypass(onReader, *this);
    plexo::FeedParameter(intensityReader, *this, 1, [](float v) { return plexo::SafeEffectValue(v, 0.0f, 1.0f, 0.7f); });
}

MegaphoneAudioProcessor::~MegaphoneAudioProcessor() = default;

void MegaphoneAudioProcessor::SetBand(float x) noexcept
{
    lowPassHz = 5000.0 - 3000.0 * static_cast<double>(x);
    highPassHz = 200.0 + 1250.0 * static_cast<double>(x);
    const auto lp = juce::IIRCoefficients::makeLowPass(sampleRate, lowPassHz);
    const auto hp = juce::IIRCoefficients::makeHighPass(sampleRate, highPassHz);
    for (auto& s : lowPass)
        s.Set(lp);
    for (auto& s : highPass)
        s.Set(hp);
}

void MegaphoneAudioProcessor::ApplyIntensity(float x) noexcept
{
    if (!(sampleRate > 0.0))
        return;
    x = plexo::SafeEffectValue(x, 0.0f, 1.0f, 0.7f);
    lastIntensity = x;
    SetBand(x);
    drive = 1.0f + x;
    const int t = static_cast<int>(10.0 * static_cast<double>(x));
    clipIndex = t < 2 ? 0 : std::min(t - 1, static_cast<int>(upperLimits.size()) - 1);
}

void MegaphoneAudioProcessor::prepareToPlay(double fs, int blockSize)
{
    if (!(fs > 0.0) || blockSize <= 0)
        return;
    setPlayConfigDetails(2, 2, fs, blockSize);
    sampleRate = fs;
    lowPass = {};
    highPass = {};
    SetBand(lastIntensity);
    FxBase::SetSampleRate(fs);
    FxBase::SetBlockSize(static_cast<uint32_t>(blockSize));
}

void MegaphoneAudioProcessor::UpdateParameters()
{
    onReader.Update();
    intensityReader.Update();
}

void MegaphoneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    UpdateParameters();
    if (buffer.getNumChannels() < 2)
        return;
    processFn(buffer);
}

template <bool fading>
void MegaphoneAudioProcessor::Run(juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const float limit = upperLimits[static_cast<size_t>(clipIndex)];
    plexo::FadeSteps fade(fadeControl);
    float* data[2] = { buffer.getWritePointer(0), buffer.getWritePointer(1) };
    for (int i = 0; i < n; ++i)
    {
        const float g = fading ? fade.Next() : 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float in = data[ch][i];
            float v = juce::jlimit(-limit, limit, in * drive);
            v = lowPass[static_cast<size_t>(ch)].Process(v);
            v = highPass[static_cast<size_t>(ch)].Process(v * outputGain);
            const float wet = v * outputGain;
            data[ch][i] = fading ? in * g + wet * (1.0f - g) : wet;
        }
    }
    if (fading)
    {
        fade.Store();
        AdvanceFade(0);
    }
}

void MegaphoneAudioProcessor::ProcessActive(juce::AudioBuffer<float>& buffer) { Run<false>(buffer); }
void MegaphoneAudioProcessor::ProcessFading(juce::AudioBuffer<float>& buffer) { Run<true>(buffer); }
void MegaphoneAudioProcessor::ProcessBypassed(juce::AudioBuffer<float>&) {}
