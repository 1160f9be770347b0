#include "audio/dsp/CReverb.h"

#include "audio/dsp/VoiceEffectSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
        bank->shortestLength = std::numeric_limits<uint16_t>::max();
        for (int k = 0; k < numCombs; ++k)
        {
            Comb& comb = bank->combs[static_cast<size_t>(k)];
            comb.length = static_cast<uint16_t>(static_cast<float>(base[static_cast<size_t>(k)]) * m.lengthScale);
            SetCombGain(comb, sampleRate, m.time);
            end = static_cast<uint16_t>(end + (comb.length + 63) / 64 * 64);
            comb.writeIndex = end;
            comb.readIndex = static_cast<uint16_t>(end - comb.length);
            comb.memory = bank->memory;
            bank->shortestLength = std::min(bank->shortestLength, std::max<uint16_t>(comb.length, 1));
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

void CReverb::UpdateParameters() { plexo::UpdateReaders(ReadersOf(*this)); }

bool CReverb::IsAtRest() const noexcept
{
    if (!FxBase::IsAtRest() || plexo::AnyReaderPending(ReadersOf(*this)))
        return false;
    // Unprepared, the block passes untouched; else no clearing may be left and the send filters must rest.
    return send.getNumSamples() == 0
           || (clearCounter == 0 && !lowCutSection.IsRefreshPending() && !highCutSection.IsRefreshPending()
               && lowCutSection.channelStates.front()->IsAtRest() && highCutSection.channelStates.front()->IsAtRest());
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
        // Bypassed, with silence in and the filters at rest, the send would be silence that nothing reads and
        // the filters would stay at rest: the block costs nothing.
        ApplyPendingRefresh();
        if (n > 0 && processFn.Mode() == Bypassed && lowCutSection.channelStates.front()->IsAtRest()
            && highCutSection.channelStates.front()->IsAtRest() && plexo::IsSilent(chunk.getReadPointer(0), n)
            && plexo::IsSilent(chunk.getReadPointer(1), n))
        {
            processFn(chunk);
            return;
        }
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

// The banks run a stretch of m samples at a time with vector operations, which gives the same values as
// stepping all sixteen combs sample by sample as long as m is no longer than the shortest comb and a cell is
// never read after a write of a later or the same step: a comb reads its own writes a whole length later,
// and the cells of the next comb's region that a comb overwrites were read by that comb earlier or at the
// same step. Each expression keeps the operands and order of the one-sample form.
namespace {
// Four samples of a stretch side by side (compiler vector extension); every lane is evaluated as the
// one-sample expression would be.
typedef float Four __attribute__((vector_size(16)));

inline Four Load(const float* p) noexcept
{
    Four v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(float* p, Four v) noexcept { std::memcpy(p, &v, sizeof v); }

/** Four cells of a 65 536-cell memory from `at` on, wrapping at its end. */
inline void StoreWrapped(float* memory, uint16_t at, Four v) noexcept
{
    if (at <= CReverb::memorySize - 4)
        Store(memory + at, v);
    else
        for (int i = 0; i < 4; ++i)
            memory[static_cast<uint16_t>(at + i)] = v[i];
}

/** out[i][l] = in[l][i]. Lane picks with constant indices (__builtin_shufflevector), which g++ and clang
    both build into the same unpack and move instructions. */
inline void Transpose(const Four in[4], Four out[4]) noexcept
{
    const Four t0 = __builtin_shufflevector(in[0], in[1], 0, 4, 1, 5);
    const Four t1 = __builtin_shufflevector(in[0], in[1], 2, 6, 3, 7);
    const Four t2 = __builtin_shufflevector(in[2], in[3], 0, 4, 1, 5);
    const Four t3 = __builtin_shufflevector(in[2], in[3], 2, 6, 3, 7);
    out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    out[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    out[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
} // namespace

void CReverb::RunBank(Bank& bank, const float* x, float* y, int m) noexcept
{
    float* mem = bank.memory;
    // Each comb's delayed values for the stretch, from its read index on: read in place, or copied out
    // when the stretch wraps past the end of the memory.
    const float* rows[numCombs];
    for (int k = 0; k < numCombs; ++k)
    {
        const int r = bank.combs[static_cast<size_t>(k)].readIndex;
        if (r + m <= memorySize)
        {
            rows[k] = mem + r;
            continue;
        }
        float* row = wrappedRows.data() + k * bankRunLength;
        const int first = memorySize - r;
        std::copy_n(mem + r, first, row);
        std::copy_n(mem, m - first, row + first);
        rows[k] = row;
    }
    // y = the delayed values summed in comb order (from 0); u = x - G y.
    float* u = bankFeed.data();
    const float G = bank.feedback;
    int i = 0;
    for (; i + 4 <= m; i += 4)
    {
        Four sum {};
        for (int k = 0; k < numCombs; ++k)
            sum = sum + Load(rows[k] + i);
        Store(y + i, sum);
        Store(u + i, Load(x + i) - G * sum);
    }
    for (; i < m; ++i)
    {
        float sum = 0.0f;
        for (int k = 0; k < numCombs; ++k)
            sum += rows[k][i];
        y[i] = sum;
        u[i] = x[i] - G * sum;
    }
    // Then, four samples at a time: every comb's input (1 - z)(g d + u) for those samples, and only then
    // the combs' low-passes s = z s + input and their writes, four combs to a vector (lanes are combs) and
    // the four vectors side by side. Inputs are formed before the writes of the same samples, as in the
    // one-sample form.
    Four z[numCombs / 4], st[numCombs / 4];
    for (int q = 0; q < numCombs / 4; ++q)
        for (int l = 0; l < 4; ++l)
        {
            const Comb& c = bank.combs[static_cast<size_t>(4 * q + l)];
            z[q][l] = c.damping;
            st[q][l] = c.state;
        }
    int j = 0;
    for (; j + 4 <= m; j += 4)
    {
        const Four uj = Load(u + j);
        Four in[numCombs / 4][4]; // [group][sample]: lanes are the group's combs
        for (int q = 0; q < numCombs / 4; ++q)
        {
            Four rowsOfGroup[4]; // [comb][sample]
            for (int l = 0; l < 4; ++l)
            {
                const Comb& c = bank.combs[static_cast<size_t>(4 * q + l)];
                rowsOfGroup[l] = c.dampingComplement * (c.gain * Load(rows[4 * q + l] + j) + uj);
            }
            Transpose(rowsOfGroup, in[q]);
        }
        for (int q = 0; q < numCombs / 4; ++q)
        {
            Four out[4]; // [sample]
            for (int i = 0; i < 4; ++i)
                out[i] = st[q] = z[q] * st[q] + in[q][i];
            Four perComb[4];
            Transpose(out, perComb);
            for (int l = 0; l < 4; ++l)
                StoreWrapped(mem, static_cast<uint16_t>(bank.combs[static_cast<size_t>(4 * q + l)].writeIndex + j),
                             perComb[l]);
        }
    }
    for (; j < m; ++j) // the last samples of a stretch that is not a multiple of four
    {
        float in[numCombs];
        for (int k = 0; k < numCombs; ++k)
        {
            const Comb& c = bank.combs[static_cast<size_t>(k)];
            in[k] = c.dampingComplement * (c.gain * rows[k][j] + u[j]);
        }
        for (int k = 0; k < numCombs; ++k)
        {
            // A vector's lane is read and written by value: no reference binds to it.
            const float s = z[k / 4][k % 4] * st[k / 4][k % 4] + in[k];
            st[k / 4][k % 4] = s;
            mem[static_cast<uint16_t>(bank.combs[static_cast<size_t>(k)].writeIndex + j)] = s;
        }
    }
    for (int k = 0; k < numCombs; ++k)
        bank.combs[static_cast<size_t>(k)].state = st[k / 4][k % 4];
    for (Comb& c : bank.combs)
    {
        c.writeIndex = static_cast<uint16_t>(c.writeIndex + m); // 16-bit wrap
        c.readIndex = static_cast<uint16_t>(c.readIndex + m);
    }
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
    const int most = std::min<int>({ bankRunLength, bankA.shortestLength, bankB.shortestLength });
    for (int start = 0; start < n;)
    {
        const int m = std::min(most, n - start);
        RunBank(bankA, q + start, bankOutA.data(), m);
        RunBank(bankB, q + start, bankOutB.data(), m);
        for (int i = 0; i < m; ++i)
        {
            const float f = fading ? fade.Next() : 0.0f;
            const float w = wetGain.Next() * (fading ? 1.0f - f : 1.0f);
            left[start + i] += w * bankOutA[static_cast<size_t>(i)];
            right[start + i] += w * bankOutB[static_cast<size_t>(i)];
        }
        start += m;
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
