#include "audio/dsp/CReverb.h"

#include "audio/dsp/FourLanes.h"
#include "audio/dsp/VoiceEffectSupport.h"

#include <algorithm>
#include <cmath>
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
    UseWideVectors(true);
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
            BiquadState::RunInSeries(*lowCutSection.channelStates.front(), *highCutSection.channelStates.front(), q, q, n);
        }
        processFn(chunk);
    });
}

// The banks run a stretch of m samples at a time with vector operations, which gives the same values as
// stepping all sixteen combs sample by sample as long as m is no longer than the shortest comb and a cell is
// never read after a write of a later or the same step: a comb reads its own writes a whole length later,
// and the cells of the next comb's region that a comb overwrites were read by that comb earlier or at the
// same step. So every delayed value a stretch reads was written before the stretch, and the only cells a
// comb writes that another comb reads within the stretch are those of the next comb. The combs therefore
// run in groups of four, the groups from the last to the first over the whole stretch, each group sample by
// sample: a group's writes reach only the next group, which has already read them. Each expression keeps the
// operands and order of the one-sample form.
namespace {
using plexo::lanes::Four;
using plexo::lanes::Load;
using plexo::lanes::Store;

/** Four cells of a 65 536-cell memory from `at` on, wrapping at its end. */
inline void StoreWrapped(float* memory, uint16_t at, Four v) noexcept
{
    if (at <= CReverb::memorySize - 4)
        Store(memory + at, v);
    else
        for (int i = 0; i < 4; ++i)
            memory[static_cast<uint16_t>(at + i)] = v[i];
}

/** Swaps rows and columns: afterwards a holds what were the first lanes of a, b, c and d, and so on. Lane
    picks with constant indices (__builtin_shufflevector), which g++ and clang both build into the same unpack
    and move instructions. */
[[gnu::always_inline]] inline void Transpose(Four& a, Four& b, Four& c, Four& d) noexcept
{
    const Four t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Four t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Four t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Four t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

/** Four combs, one to a lane: their gains, damping and low-pass states, and where they read and write. */
struct CombGroup
{
    Four gain, dampingComplement, damping, state;
    const float* rows[4];
    uint16_t writeIndex[4];

    /** Samples j to j + 3: for each, the input (1 - z)(g d + u) and the low-pass s = z s + input; then the
        four samples' writes. `u` holds each sample's u in every lane. With `wraps`, a write may run past the
        end of the memory. Written out in full, so the lanes and samples stay in registers. */
    template <bool wraps>
    [[gnu::always_inline]] inline void Step(int j, const Four* u, float* memory) noexcept
    {
        Four d0 = Load(rows[0] + j), d1 = Load(rows[1] + j), d2 = Load(rows[2] + j), d3 = Load(rows[3] + j);
        Transpose(d0, d1, d2, d3); // from a comb to a sample each
        Four s0 = state = damping * state + dampingComplement * (gain * d0 + u[0]);
        Four s1 = state = damping * state + dampingComplement * (gain * d1 + u[1]);
        Four s2 = state = damping * state + dampingComplement * (gain * d2 + u[2]);
        Four s3 = state = damping * state + dampingComplement * (gain * d3 + u[3]);
        Transpose(s0, s1, s2, s3); // back to a comb each
        Write<wraps>(memory, 0, j, s0);
        Write<wraps>(memory, 1, j, s1);
        Write<wraps>(memory, 2, j, s2);
        Write<wraps>(memory, 3, j, s3);
    }

    template <bool wraps>
    [[gnu::always_inline]] inline void Write(float* memory, int lane, int j, Four v) const noexcept
    {
        if (wraps)
            StoreWrapped(memory, static_cast<uint16_t>(writeIndex[lane] + j), v);
        else
            Store(memory + writeIndex[lane] + j, v);
    }
};

/** Two neighbouring groups over the first `whole` samples (a multiple of four) of a stretch, side by side so
    that their two recursions overlap. At each step the later group goes first: the earlier group's last comb
    writes cells that the later group's first comb reads at the same step or before. */
template <bool wraps>
void RunPair(CombGroup& later, CombGroup& earlier, const float* u, float* memory, int whole) noexcept
{
    for (int j = 0; j < whole; j += 4)
    {
        const Four uj = Load(u + j);
        const Four each[4] = { __builtin_shufflevector(uj, uj, 0, 0, 0, 0), __builtin_shufflevector(uj, uj, 1, 1, 1, 1),
                               __builtin_shufflevector(uj, uj, 2, 2, 2, 2), __builtin_shufflevector(uj, uj, 3, 3, 3, 3) };
        later.Step<wraps>(j, each, memory);
        earlier.Step<wraps>(j, each, memory);
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define PLEXO_REVERB_WIDE 1
// The same pair of groups in eight lanes (the later group's combs in lanes 0-3, the earlier group's in 4-7)
// with AVX, where the processor has it: the same multiplications and additions on each lane, so the same bits.
// Every eight-lane value stays inside these functions.
typedef float Eight __attribute__((vector_size(32)));

/** a in the lower half, b in the upper. */
[[gnu::always_inline]] [[gnu::target("avx")]] inline Eight Pack(Four a, Four b) noexcept
{
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

/** Swaps rows and columns within each half, as Transpose does for four lanes. */
[[gnu::always_inline]] [[gnu::target("avx")]] inline void TransposeHalves(Eight& a, Eight& b, Eight& c, Eight& d) noexcept
{
    const Eight t0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    const Eight t1 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    const Eight t2 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
    const Eight t3 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
    a = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    b = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    c = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    d = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

template <bool wraps>
[[gnu::target("avx")]] void RunPairWide(CombGroup& later, CombGroup& earlier, const float* u, float* memory,
                                        int whole) noexcept
{
    const Eight g = Pack(later.gain, earlier.gain);
    const Eight dc = Pack(later.dampingComplement, earlier.dampingComplement);
    const Eight z = Pack(later.damping, earlier.damping);
    Eight s = Pack(later.state, earlier.state);
    for (int j = 0; j < whole; j += 4)
    {
        const Four uj = Load(u + j);
        Eight d0 = Pack(Load(later.rows[0] + j), Load(earlier.rows[0] + j)); // a comb each
        Eight d1 = Pack(Load(later.rows[1] + j), Load(earlier.rows[1] + j));
        Eight d2 = Pack(Load(later.rows[2] + j), Load(earlier.rows[2] + j));
        Eight d3 = Pack(Load(later.rows[3] + j), Load(earlier.rows[3] + j));
        TransposeHalves(d0, d1, d2, d3); // a sample each
        Eight s0 = s = z * s + dc * (g * d0 + __builtin_shufflevector(uj, uj, 0, 0, 0, 0, 0, 0, 0, 0));
        Eight s1 = s = z * s + dc * (g * d1 + __builtin_shufflevector(uj, uj, 1, 1, 1, 1, 1, 1, 1, 1));
        Eight s2 = s = z * s + dc * (g * d2 + __builtin_shufflevector(uj, uj, 2, 2, 2, 2, 2, 2, 2, 2));
        Eight s3 = s = z * s + dc * (g * d3 + __builtin_shufflevector(uj, uj, 3, 3, 3, 3, 3, 3, 3, 3));
        TransposeHalves(s0, s1, s2, s3); // back to a comb each
        later.Write<wraps>(memory, 0, j, __builtin_shufflevector(s0, s0, 0, 1, 2, 3));
        later.Write<wraps>(memory, 1, j, __builtin_shufflevector(s1, s1, 0, 1, 2, 3));
        later.Write<wraps>(memory, 2, j, __builtin_shufflevector(s2, s2, 0, 1, 2, 3));
        later.Write<wraps>(memory, 3, j, __builtin_shufflevector(s3, s3, 0, 1, 2, 3));
        earlier.Write<wraps>(memory, 0, j, __builtin_shufflevector(s0, s0, 4, 5, 6, 7));
        earlier.Write<wraps>(memory, 1, j, __builtin_shufflevector(s1, s1, 4, 5, 6, 7));
        earlier.Write<wraps>(memory, 2, j, __builtin_shufflevector(s2, s2, 4, 5, 6, 7));
        earlier.Write<wraps>(memory, 3, j, __builtin_shufflevector(s3, s3, 4, 5, 6, 7));
    }
    later.state = __builtin_shufflevector(s, s, 0, 1, 2, 3);
    earlier.state = __builtin_shufflevector(s, s, 4, 5, 6, 7);
}

bool ProcessorHasAvx() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
#else
bool ProcessorHasAvx() noexcept { return false; }
#endif
} // namespace

void CReverb::UseWideVectors(bool allowed) noexcept { wideVectors = allowed && ProcessorHasAvx(); }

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
    // y = the delayed values summed in comb order (from +0), four combs to a pass; u = x - G y.
    std::fill_n(y, m, 0.0f);
    for (int k = 0; k < numCombs; k += 4)
    {
        const float* r0 = rows[k];
        const float* r1 = rows[k + 1];
        const float* r2 = rows[k + 2];
        const float* r3 = rows[k + 3];
        int i = 0;
        for (; i + 4 <= m; i += 4)
            Store(y + i, Load(y + i) + Load(r0 + i) + Load(r1 + i) + Load(r2 + i) + Load(r3 + i));
        for (; i < m; ++i)
            y[i] = y[i] + r0[i] + r1[i] + r2[i] + r3[i];
    }
    float* u = bankFeed.data();
    const float G = bank.feedback;
    int i = 0;
    for (; i + 4 <= m; i += 4)
        Store(u + i, Load(x + i) - G * Load(y + i));
    for (; i < m; ++i)
        u[i] = x[i] - G * y[i];

    // The groups in pairs, the last pair first, over the samples that fill whole vectors.
    const int whole = m & ~3;
    CombGroup groups[numCombs / 4];
    bool wraps = false;
    for (int k = 0; k < numCombs; ++k)
    {
        const Comb& c = bank.combs[static_cast<size_t>(k)];
        CombGroup& group = groups[k / 4];
        const int l = k % 4;
        group.gain[l] = c.gain;
        group.dampingComplement[l] = c.dampingComplement;
        group.damping[l] = c.damping;
        group.state[l] = c.state;
        group.rows[l] = rows[k];
        group.writeIndex[l] = c.writeIndex;
        wraps = wraps || c.writeIndex + whole > memorySize;
    }
    for (int q = numCombs / 4 - 2; q >= 0; q -= 2)
    {
#ifdef PLEXO_REVERB_WIDE
        if (wideVectors)
        {
            if (wraps)
                RunPairWide<true>(groups[q + 1], groups[q], u, mem, whole);
            else
                RunPairWide<false>(groups[q + 1], groups[q], u, mem, whole);
            continue;
        }
#endif
        if (wraps)
            RunPair<true>(groups[q + 1], groups[q], u, mem, whole);
        else
            RunPair<false>(groups[q + 1], groups[q], u, mem, whole);
    }
    float st[numCombs];
    for (int k = 0; k < numCombs; ++k)
        st[k] = groups[k / 4].state[k % 4];
    for (int j = whole; j < m; ++j) // the last samples of a stretch that is not a multiple of four
    {
        float in[numCombs];
        for (int k = 0; k < numCombs; ++k)
        {
            const Comb& c = bank.combs[static_cast<size_t>(k)];
            in[k] = c.dampingComplement * (c.gain * rows[k][j] + u[j]);
        }
        for (int k = 0; k < numCombs; ++k)
        {
            st[k] = bank.combs[static_cast<size_t>(k)].damping * st[k] + in[k];
            mem[static_cast<uint16_t>(bank.combs[static_cast<size_t>(k)].writeIndex + j)] = st[k];
        }
    }
    for (int k = 0; k < numCombs; ++k)
    {
        Comb& c = bank.combs[static_cast<size_t>(k)];
        c.state = st[k];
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
        int i = 0;
        if (!fading && wetGain.Holds())
        {
            const float w = wetGain.Next();
            for (; i + 4 <= m; i += 4)
            {
                Store(left + start + i, Load(left + start + i) + w * Load(bankOutA.data() + i));
                Store(right + start + i, Load(right + start + i) + w * Load(bankOutB.data() + i));
            }
        }
        for (; i < m; ++i)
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
