/*
 * Shapes a stereo voice with a clipper, a low-pass and a high-pass, all steered by one intensity.
 * Each block first takes over waiting parameter changes and then goes through processFn; the
 * active and fading paths share Run, which differs only in mixing the dry signal back in.
 * ApplyIntensity and prepareToPlay both go through SetBand, so the two channels hold equal
 * coefficients, while each keeps its own filter state from block to block.
 */
#include "audio/dsp/MegaphoneAudioProcessor.h"

#include "audio/dsp/VoiceEffectSupport.h"

#include <cmath>

void MegaphoneAudioProcessor::Section::Set(const juce::IIRCoefficients& k) noexcept
{
    for (int i = 0; i < 5; ++i)
        c[i] = k.coefficients[i];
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
    // The edges move toward each other without crossing: intensity 0.5 gives a band of 825 to 3500
    // Hz. Only coefficients are replaced, so the filters' running state survives a change of
    // intensity.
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
    // The filter design divides by the sample rate, so it needs one above 0.
    if (!(sampleRate > 0.0))
        return;
    x = plexo::SafeEffectValue(x, 0.0f, 1.0f, 0.7f);
    lastIntensity = x;
    SetBand(x);
    drive = 1.0f + x;
    const int t = static_cast<int>(10.0 * static_cast<double>(x));
    // The product is truncated: 0.75 gives t = 7, index 6 and a limit of 0.4, while 1 gives t =
    // 10, index 9 and 0.15. 0.7f lies just under 0.7, so it gives t = 6 and still 0.5.
    clipIndex = t < 2 ? 0 : std::min(t - 1, static_cast<int>(upperLimits.size()) - 1);
}

void MegaphoneAudioProcessor::prepareToPlay(double fs, int blockSize)
{
    if (!(fs > 0.0) || blockSize <= 0)
        return;
    setPlayConfigDetails(2, 2, fs, blockSize);
    sampleRate = fs;
    // Clearing the sections wipes their coefficients along with their state, so SetBand has to
    // follow, and it needs the new sampleRate set above.
    lowPass = {};
    highPass = {};
    SetBand(lastIntensity);
    FxBase::SetSampleRate(fs);
    FxBase::SetBlockSize(static_cast<uint32_t>(blockSize));
}

void MegaphoneAudioProcessor::UpdateParameters() { plexo::UpdateReaders(ReadersOf(*this)); }

bool MegaphoneAudioProcessor::IsAtRest() const noexcept
{
    // A waiting reader means the next block will change something, so the effect does not count as
    // resting even if its base does.
    return FxBase::IsAtRest() && !plexo::AnyReaderPending(ReadersOf(*this));
}

void MegaphoneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    UpdateParameters();
    // Run takes write pointers to channels 0 and 1. A narrower buffer passes through unchanged,
    // though its parameter changes have already been taken.
    if (buffer.getNumChannels() < 2)
        return;
    processFn(buffer);
}

namespace {
// Both channels side by side in the lanes of one vector (lanes 2 and 3 idle), so each step is one vector
// operation evaluated exactly as the one-channel form.
typedef float Lanes __attribute__((vector_size(16)));
typedef int LaneMask __attribute__((vector_size(16)));

/** The two channels' sections of one kind, as lanes. */
struct SectionLanes
{
    Lanes c[5], v1, v2;
    // A template because Section is a private type that cannot be named here; deduction gets
    // around that.
    template <typename S>
    explicit SectionLanes(const std::array<S, 2>& s) noexcept
    {
        for (int i = 0; i < 5; ++i)
            c[i] = Lanes { s[0].c[i], s[1].c[i], 0.0f, 0.0f };
        v1 = Lanes { s[0].v1, s[1].v1, 0.0f, 0.0f };
        v2 = Lanes { s[0].v2, s[1].v2, 0.0f, 0.0f };
    }
    Lanes Process(Lanes in) noexcept
    {
        Lanes out = c[0] * in + v1;
        const LaneMask audible = (out < -1.0e-8f) | (out > 1.0e-8f); // snapped to 0 otherwise, without a branch
        out = audible ? out : Lanes {};
        // v1 takes the old v2, so it must be updated first. Both use the snapped output, so the
        // feedback sees the same value as the caller.
        v1 = c[1] * in - c[3] * out + v2;
        v2 = c[2] * in - c[4] * out;
        return out;
    }
    template <typename S>
    void Store(std::array<S, 2>& s) const noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            s[static_cast<size_t>(ch)].v1 = v1[ch];
            s[static_cast<size_t>(ch)].v2 = v2[ch];
        }
    }
};
} // namespace

template <bool fading>
void MegaphoneAudioProcessor::Run(juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const float limit = upperLimits[static_cast<size_t>(clipIndex)];
    const Lanes upper { limit, limit, limit, limit };
    const Lanes lower = -upper;
    const Lanes gain { outputGain, outputGain, outputGain, outputGain };
    const float inputGain = drive; // a local: the member would be read again after every store
    plexo::FadeSteps fade(fadeControl);
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    // The filters run on local copies, so without the Store calls after the loop each block would
    // start from stale state.
    SectionLanes low(lowPass), high(highPass);
    for (int i = 0; i < n; ++i)
    {
        const float g = fading ? fade.Next() : 0.0f;
        const Lanes in { left[i], right[i], 0.0f, 0.0f };
        Lanes v = in * inputGain;
        // At intensity 1 the drive is 2 and the limit 0.15, so any input beyond +-0.075 is
        // clipped.
        v = v < lower ? lower : (upper < v ? upper : v); // as juce::jlimit
        v = low.Process(v);
        // The output gain of 2 is applied both before and after the high-pass, 4 times in all, or
        // about 12 dB.
        v = high.Process(v * gain);
        const Lanes wet = v * gain;
        // g is the dry share: 1 is the untouched input, 0 the full effect.
        const Lanes result = fading ? in * g + wet * (1.0f - g) : wet;
        left[i] = result[0];
        right[i] = result[1];
    }
    low.Store(lowPass);
    high.Store(highPass);
    if (fading)
    {
        fade.Store();
        AdvanceFade(0);
    }
}

void MegaphoneAudioProcessor::ProcessActive(juce::AudioBuffer<float>& buffer) { Run<false>(buffer); }
void MegaphoneAudioProcessor::ProcessFading(juce::AudioBuffer<float>& buffer) { Run<true>(buffer); }
// The buffer already holds the dry voice, so nothing is written, and the filters keep the state
// they had.
void MegaphoneAudioProcessor::ProcessBypassed(juce::AudioBuffer<float>&) {}
