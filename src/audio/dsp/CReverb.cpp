#include "audio/dsp/CReverb.h"

#include "audio/dsp/VoiceEffectSupport.h"

#include <algorithm>
#include <cmath>

namespace {
enum Parameter
{
    wetDryParameter = 1,
    lowCutParameter = 2,
    highCutParameter = 3,
    decayParameter = 4,
    modelParameter = 5
};

constexpr std::array<uint16_t, CReverb::numCombs> baseLengthsA { 443, 529, 617, 709, 793, 841, 901, 1013,
                                                                 1231, 1373, 1501, 1771, 2003, 2567, 2753, 3023 };
constexpr std::array<uint16_t, CReverb::numCombs> baseLengthsB { 447, 519, 623, 701, 801, 820, 911, 1001,
                                                                 1240, 1369, 1511, 1773, 1999, 2577, 2741, 3001 };

// A comb's gain for its length and a decay time; its damping follows from the gain.
void SetCombGain(CReverb::Comb& comb, float fs, float seconds) noexcept
{
    comb.gain = std::pow(10.0f, -2.0f * static_cast<float>(comb.length) / (fs * seconds));
    comb.damping = 0.05f * comb.gain * comb.gain;
    comb.dampingComplement = 1.0f - comb.damping;
}
} // namespace

const std::array<CReverb::RoomModel, 5> CReverb::roomModels { {
    { 1.12f, 0.55f, 0.3f, 0.1f, "SMALL ROOM" },
    { 1.25f, 0.61f, 0.7f, 0.3f, "MEDIUM ROOM" },
    { 1.35f, 0.75f, 1.0f, 0.5f, "LARGE ROOM" },
    { 1.40f, 1.17f, 2.0f, 0.6f, "SMALL HALL" },
    { 1.47f, 1.26f, 5.0f, 0.7f, "LARGE HALL" },
} };

CReverb::CReverb(ReverbInfo& info)
    : FxBase("Reverb"),
      onReader(info.on),
      mixReader(info.mix),
      lowCutReader(info.lowCut),
      highCutReader(info.highCut),
      modelReader(info.model)
{
    using namespace plexo;
    bankA.memory = memoryA.data();
    bankB.memory = memoryB.data();
    addParameter(new FxParameter("Wet/dry", [this](float) { RecomputeWetTarget(); }));
    addParameter(new FxParameter("Low Cut", [this](float) { RecomputeFilters(); }));
    addParameter(new FxParameter("High Cut", [this](float) { RecomputeFilters(); }));
    addParameter(new FxParameter("Decay", [this](float v) {
        decay = SafeEffectValue(v, 0.0f, 1.0f, 0.6f);
        RecomputeGains();
    }));
    addParameter(new FxParameter("Model", [this](float v) {
        if (v != currentModel)
            ApplyModel(v);
    }));

    FeedBypass(onReader, *this);
    FeedParameter(mixReader, *this, wetDryParameter, [](float v) { return SafeEffectValue(v, 0.0f, 1.0f, 0.5f); });
    FeedParameter(lowCutReader, *this, lowCutParameter, [](float hz) {
        return EffectLaws::PositionFromLowCut(SafeEffectValue(hz, EffectLaws::lowCutMin, EffectLaws::lowCutMax, 233.0f));
    });
    FeedParameter(highCutReader, *this, highCutParameter, [](float hz) {
        return EffectLaws::PositionFromHighCut(
            SafeEffectValue(hz, EffectLaws::highCutMin, EffectLaws::highCutMax, 3111.0f));
    });
    FeedParameter(modelReader, *this, modelParameter, [](float m) { return std::isfinite(m) ? m : 0.6f; });
}

CReverb::~CReverb() = default;

void CReverb::ApplyModel(float model) noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    const int row = std::clamp(static_cast<int>(std::nearbyint(5.0f * model)), 0, 4);
    const RoomModel& m = roomModels[static_cast<size_t>(row)];
    for (Bank* bank : { &bankA, &bankB })
    {
        const auto& base = bank == &bankA ? baseLengthsA : baseLengthsB;
        bank->feedback = m.level * 0.0625f;
        uint16_t end = 0;
        for (int k = 0; k < numCombs; ++k)
        {
            Comb& comb = bank->combs[static_cast<size_t>(k)];
            comb.length = static_cast<uint16_t>(static_cast<float>(base[static_cast<size_t>(k)]) * m.lengthScale);
            SetCombGain(comb, sampleRate, m.time);
            end = static_cast<uint16_t>(end + (comb.length + 63) / 64 * 64);
            comb.writeIndex = end;
            comb.readIndex = static_cast<uint16_t>(end - comb.length);
            comb.memory = bank->memory;
        }
        bank->cellsUsed = end;
    }
    decay = m.decay;
    RecomputeGains();
    currentModel = model;
}

void CReverb::RecomputeGains() noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    const float seconds = 10.0f * decay + 0.01f;
    for (Bank* bank : { &bankA, &bankB })
        for (Comb& comb : bank->combs)
            SetCombGain(comb, sampleRate, seconds);
}

void CReverb::RecomputeWetTarget() noexcept
{
    const float v = plexo::SafeEffectValue(getParameters()[wetDryParameter]->getValue(), 0.0f, 1.0f, 0.5f);
    const float target = (IsBypassRequested() || v == 0.0f) ? 0.0f : std::pow(10.0f, -50.0f * (1.0f - v) / 20.0f);
    wetControl.MoveTarget(target);
}

void CReverb::RecomputeFilters() noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    const auto& params = getParameters();
    const float s1 = plexo::SafeEffectValue(params[lowCutParameter]->getValue(), 0.0f, 1.0f, 0.0f);
    const float s2 = plexo::SafeEffectValue(params[highCutParameter]->getValue(), 0.0f, 1.0f, 1.0f);
    lowCutSection.coefficientSets.front()->own =
        plexo::CutFilterCoefficients(true, plexo::EffectLaws::LowCutFromPosition(s1), sampleRate);
    highCutSection.coefficientSets.front()->own =
        plexo::CutFilterCoefficients(false, plexo::EffectLaws::HighCutFromPosition(s2), sampleRate);
}

void CReverb::SetSampleRate(double fs)
{
    if (!(fs > 0.0))
        return;
    FxBase::SetSampleRate(fs);
    sampleRate = static_cast<float>(fs);
    wetControl.SetSampleRate(fs);
    ApplyModel(currentModel);
    RecomputeGains();
    RecomputeWetTarget();
    RecomputeFilters();
}

void CReverb::prepareToPlay(double fs, int blockSize)
{
    if (!(fs > 0.0) || blockSize <= 0)
        return;
    setPlayConfigDetails(2, 2, fs, blockSize);
    plexo::ShapeCleared(send, 1, blockSize);
    for (MonoEq* section : { &lowCutSection, &highCutSection })
    {
        section->prepareToPlay(fs, blockSize);
        section->bypassed.Set(false);
    }
    SetSampleRate(fs);
    FxBase::SetBlockSize(static_cast<uint32_t>(blockSize));
}

void CReverb::UpdateParameters()
{
    onReader.Update();
    mixReader.Update();
    lowCutReader.Update();
    highCutReader.Update();
    modelReader.Update();
}

void CReverb::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    UpdateParameters();
    if (send.getNumSamples() == 0 || buffer.getNumChannels() < 2)
        return;
    lowCutSection.ApplyPendingRefresh();
    highCutSection.ApplyPendingRefresh();
    plexo::ForEachChunk(buffer, send.getNumSamples(), [this](juce::AudioBuffer<float>& chunk) {
        const int n = chunk.getNumSamples();
        float* q = send.getWritePointer(0); // marks the send as not clear
        juce::FloatVectorOperations::add(q, chunk.getReadPointer(0), chunk.getReadPointer(1), n);
        juce::FloatVectorOperations::multiply(q, 0.05f, n);
        if (n > 0)
        {
            juce::ScopedNoDenormals noDenormals;
            lowCutSection.channelStates.front()->Run(q, q, n);
            highCutSection.channelStates.front()->Run(q, q, n);
        }
        processFn(chunk);
    });
}

float CReverb::StepBank(Bank& bank, float x) noexcept
{
    float* mem = bank.memory;
    float delayed[numCombs];
    float y = 0.0f;
    for (int k = 0; k < numCombs; ++k)
    {
        delayed[k] = mem[bank.combs[static_cast<size_t>(k)].readIndex];
        y += delayed[k];
    }
    const float u = x - bank.feedback * y;
    for (int k = 0; k < numCombs; ++k)
    {
        Comb& c = bank.combs[static_cast<size_t>(k)];
        c.state = c.damping * c.state + c.dampingComplement * (c.gain * delayed[k] + u);
        mem[c.writeIndex] = c.state;
        ++c.writeIndex; // 16-bit wrap
        ++c.readIndex;
    }
    return y;
}

template <bool fading>
void CReverb::Run(juce::AudioBuffer<float>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const float* q = send.getReadPointer(0);
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    plexo::FadeSteps fade(fadeControl);
    plexo::FadeSteps wetGain(wetControl);
    for (int i = 0; i < n; ++i)
    {
        const float f = fading ? fade.Next() : 0.0f;
        const float w = wetGain.Next() * (fading ? 1.0f - f : 1.0f);
        const float a = StepBank(bankA, q[i]);
        const float b = StepBank(bankB, q[i]);
        left[i] += w * a;
        right[i] += w * b;
    }
    wetGain.Store();
    if (fading)
    {
        fade.Store();
        AdvanceFade(0);
    }
}

void CReverb::ProcessActive(juce::AudioBuffer<float>& buffer) { Run<false>(buffer); }
void CReverb::ProcessFading(juce::AudioBuffer<float>& buffer) { Run<true>(buffer); }

void CReverb::ProcessBypassed(juce::AudioBuffer<float>& buffer)
{
    if (clearCounter == 0)
        return;
    const auto m = std::min<uint64_t>(clearCounter, static_cast<uint64_t>(buffer.getNumSamples()));
    const auto start = static_cast<size_t>(memorySize - clearCounter);
    std::fill_n(memoryA.begin() + static_cast<std::ptrdiff_t>(start), m, 0.0f);
    std::fill_n(memoryB.begin() + static_cast<std::ptrdiff_t>(start), m, 0.0f);
    clearCounter -= m;
}

void CReverb::SetBypassMode(BypassMode mode)
{
    if (mode == Bypassed)
        clearCounter = memorySize;
    FxBase::SetBypassMode(mode);
}

void CReverb::Refresh()
{
    RecomputeWetTarget();
    FxBase::Refresh();
}

bool CReverb::AreMemoriesSilent() const noexcept
{
    auto zero = [](float v) { return v == 0.0f; };
    return std::all_of(memoryA.begin(), memoryA.end(), zero) && std::all_of(memoryB.begin(), memoryB.end(), zero);
}
