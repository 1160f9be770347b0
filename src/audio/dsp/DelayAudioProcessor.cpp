#include "audio/dsp/DelayAudioProcessor.h"

#include "audio/dsp/FourLanes.h"
#include "audio/dsp/VoiceEffectSupport.h"

#include <algorithm>
#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
#include <xmmintrin.h>
#endif

namespace {
enum Parameter
{
    lowCutParameter = 1,
    highCutParameter = 2,
    delayParameter = 3,
    feedbackParameter = 4,
    mixParameter = 5
};

// A normalised parameter value as the echo accepts it.
float Unit(float x, float fallback) noexcept { return plexo::SafeEffectValue(x, 0.0f, 1.0f, fallback); }
} // namespace

DelayAudioProcessor::DelayAudioProcessor(EchoInfo& info)
    : FxBase("Delay"),
      onReader(info.on),
      lowCutReader(info.lowCut),
      highCutReader(info.highCut),
      delayReader(info.delay),
      mixReader(info.mix),
      decayReader(info.decay)
{
    using namespace plexo;
    addParameter(new FxParameter("Low Cut", [this](float) { RecomputeFilters(); }));
    addParameter(new FxParameter("High Cut", [this](float) { RecomputeFilters(); }));
    addParameter(new FxParameter("Delay Time", [this](float x) {
        delaySamples = sampleRate * (0.95f * Unit(x, 0.165f) + 0.05f);
    }));
    addParameter(new FxParameter("Feedback", [this](float x) { feedback = 0.9f * Unit(x, 0.5f); }));
    addParameter(new FxParameter("Mix", [this](float x) { wet = Unit(x, 0.5f); }));

    FeedBypass(onReader, *this);
    FeedParameter(lowCutReader, *this, lowCutParameter, [](float hz) {
        return EffectLaws::PositionFromLowCut(SafeEffectValue(hz, EffectLaws::lowCutMin, EffectLaws::lowCutMax, 140.0f));
    });
    FeedParameter(highCutReader, *this, highCutParameter, [](float hz) {
        return EffectLaws::PositionFromHighCut(
            SafeEffectValue(hz, EffectLaws::highCutMin, EffectLaws::highCutMax, 5750.0f));
    });
    FeedParameter(delayReader, *this, delayParameter, [](float v) { return Unit(v, 0.165f); });
    FeedParameter(mixReader, *this, mixParameter, [](float v) { return Unit(v, 0.5f); });
    FeedParameter(decayReader, *this, feedbackParameter, [](float v) { return Unit(v, 0.5f); });
}

DelayAudioProcessor::~DelayAudioProcessor() = default;

void DelayAudioProcessor::RecomputeFilters() noexcept
{
    if (!(sampleRate > 0.0f))
        return;
    const auto& params = getParameters();
    const float lowCut = plexo::EffectLaws::LowCutFromPosition(Unit(params[lowCutParameter]->getValue(), 0.0f));
    const float highCut = plexo::EffectLaws::HighCutFromPosition(Unit(params[highCutParameter]->getValue(), 1.0f));
    lowCutSection.coefficientSets.front()->own = plexo::CutFilterCoefficients(true, lowCut, sampleRate);
    highCutSection.coefficientSets.front()->own = plexo::CutFilterCoefficients(false, highCut, sampleRate);
}

void DelayAudioProcessor::prepareToPlay(double fs, int blockSize)
{
    if (!(fs > 0.0) || blockSize <= 0)
        return;
    setPlayConfigDetails(2, 2, fs, blockSize);
    sampleRate = static_cast<float>(fs);

    const int length = static_cast<int>(sampleRate) + 1;
    plexo::ShapeCleared(line, 2, length);
    lineLength = length;
    writeIndex = 0;
    plexo::ShapeCleared(feed, 2, blockSize);

    for (StereoEq* section : { &lowCutSection, &highCutSection })
    {
        section->prepareToPlay(fs, blockSize);
        section->bypassed.Set(false);
    }
    RecomputeFilters();
    getParameters()[delayParameter]->setValue(getParameters()[delayParameter]->getValue());
    FxBase::SetSampleRate(fs);
    FxBase::SetBlockSize(static_cast<uint32_t>(blockSize));
}

void DelayAudioProcessor::UpdateParameters() { plexo::UpdateReaders(ReadersOf(*this)); }

bool DelayAudioProcessor::IsAtRest() const noexcept
{
    if (!FxBase::IsAtRest() || plexo::AnyReaderPending(ReadersOf(*this)))
        return false;
    // Unprepared, the block passes untouched; else no flush may be left and the feed filters must rest.
    return lineLength == 0
           || (flushCounter <= 0 && !lowCutSection.IsRefreshPending() && !highCutSection.IsRefreshPending()
               && AreFiltersAtRest());
}

void DelayAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    UpdateParameters();
    if (lineLength == 0 || buffer.getNumChannels() < 2)
        return; // not prepared: the dry signal passes
    lowCutSection.ApplyPendingRefresh();
    highCutSection.ApplyPendingRefresh();
    plexo::ForEachChunk(buffer, feed.getNumSamples(), [this](juce::AudioBuffer<float>& chunk) {
        const int n = chunk.getNumSamples();
        // Bypassed, with silence in and the filters at rest, the feed would be silence that nothing reads and
        // the filters would stay at rest: the block costs nothing but the flush.
        ApplyPendingRefresh();
        if (n > 0 && processFn.Mode() == Bypassed && AreFiltersAtRest() && plexo::IsSilent(chunk.getReadPointer(0), n)
            && plexo::IsSilent(chunk.getReadPointer(1), n))
        {
            processFn(chunk);
            return;
        }
        FilterFeed(chunk.getReadPointer(0), chunk.getReadPointer(1), n);
        processFn(chunk);
    });
}

void DelayAudioProcessor::FilterFeed(const float* left, const float* right, int n) noexcept
{
    if (n <= 0)
        return;
    // Both channels through both sections in one pass, each recursion evaluated exactly as BiquadState::Run
    // does.
    using Section = BiquadState::Steps;
    Section lowLeft(*lowCutSection.channelStates[0]), lowRight(*lowCutSection.channelStates[1]);
    Section highLeft(*highCutSection.channelStates[0]), highRight(*highCutSection.channelStates[1]);
    float* f0 = feed.getWritePointer(0); // marks the feed as not clear
    float* f1 = feed.getWritePointer(1);
#if JUCE_USE_SSE_INTRINSICS
    // Left and right side by side in lanes 0 and 1 of a vector, each lane evaluated exactly as Step does.
    struct Pair
    {
        __m128 a2, a1, b2, b1, b0, x1, x2, y1, y2;
        Pair(const Section& l, const Section& r) noexcept
            : a2(_mm_setr_ps(l.a2, r.a2, 0.0f, 0.0f)), a1(_mm_setr_ps(l.a1, r.a1, 0.0f, 0.0f)),
              b2(_mm_setr_ps(l.b2, r.b2, 0.0f, 0.0f)), b1(_mm_setr_ps(l.b1, r.b1, 0.0f, 0.0f)),
              b0(_mm_setr_ps(l.b0, r.b0, 0.0f, 0.0f)), x1(_mm_setr_ps(l.x1, r.x1, 0.0f, 0.0f)),
              x2(_mm_setr_ps(l.x2, r.x2, 0.0f, 0.0f)), y1(_mm_setr_ps(l.y1, r.y1, 0.0f, 0.0f)),
              y2(_mm_setr_ps(l.y2, r.y2, 0.0f, 0.0f))
        {
        }
        __m128 Step(__m128 x) noexcept
        {
            const __m128 forward = _mm_add_ps(_mm_mul_ps(b2, x2), _mm_add_ps(_mm_mul_ps(b1, x1), _mm_mul_ps(b0, x)));
            const __m128 y = _mm_sub_ps(_mm_sub_ps(forward, _mm_mul_ps(a1, y1)), _mm_mul_ps(a2, y2));
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
        void Store(Section& l, Section& r) const noexcept
        {
            float v[4][4];
            _mm_storeu_ps(v[0], x1);
            _mm_storeu_ps(v[1], x2);
            _mm_storeu_ps(v[2], y1);
            _mm_storeu_ps(v[3], y2);
            l.x1 = v[0][0], l.x2 = v[1][0], l.y1 = v[2][0], l.y2 = v[3][0];
            r.x1 = v[0][1], r.x2 = v[1][1], r.y1 = v[2][1], r.y2 = v[3][1];
        }
    };
    Pair low(lowLeft, lowRight), high(highLeft, highRight);
    for (int i = 0; i < n; ++i)
    {
        const __m128 y = high.Step(low.Step(_mm_setr_ps(left[i], right[i], 0.0f, 0.0f)));
        f0[i] = _mm_cvtss_f32(y);
        f1[i] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
    }
    low.Store(lowLeft, lowRight);
    high.Store(highLeft, highRight);
#else
    for (int i = 0; i < n; ++i)
    {
        f0[i] = highLeft.Step(lowLeft.Step(left[i]));
        f1[i] = highRight.Step(lowRight.Step(right[i]));
    }
#endif
    for (Section* section : { &lowLeft, &lowRight, &highLeft, &highRight })
        section->Store();
}

template <bool fading>
void DelayAudioProcessor::Run(juce::AudioBuffer<float>& buffer) noexcept
{
    using namespace plexo::lanes; // four samples side by side, each lane evaluated as the one-sample form
    const int n = buffer.getNumSamples();
    float* out[2] = { buffer.getWritePointer(0), buffer.getWritePointer(1) };
    float* mem[2] = { line.getWritePointer(0), line.getWritePointer(1) };
    const float* fd[2] = { feed.getReadPointer(0), feed.getReadPointer(1) };
    const float length = static_cast<float>(lineLength);
    plexo::FadeSteps fade(fadeControl);
    int w = writeIndex;
    const auto step = [&](int i) noexcept {
        const float fadeGain = fading ? fade.Next() : 0.0f;
        // (w - D) + L lies in (0, 2L): one subtraction wraps it as fmod would, exactly.
        float pos = static_cast<float>(w) - delaySamples + length;
        if (pos >= length)
            pos -= length;
        int j = static_cast<int>(pos); // floor, for the non-negative positions of a sound line
        if (static_cast<float>(j) > pos)
            --j;
        if (j < 0 || j >= lineLength) // rounding at the wrap
            j = 0;
        const float fr = pos - static_cast<float>(j);
        const int k = j + 1 == lineLength ? 0 : j + 1;
        if (j != w)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                float dly = mem[ch][j] + (mem[ch][k] - mem[ch][j]) * fr;
                if (fading)
                    dly *= 1.0f - fadeGain;
                out[ch][i] += wet * dly;
                mem[ch][w] = dly * feedback + fd[ch][i];
            }
        }
        if (++w == lineLength)
            w = 0;
    };
    int i = 0;
    if (!fading)
    {
        // Four samples at a time: the positions as above, lane by lane; where the four read positions follow
        // one another (j, j + 1, j + 2, j + 3, none at the end of the line) and the writes stay inside the
        // line, the two reads of each lane are two loads of neighbouring cells. The four reads go before the
        // four writes, which is the one-sample order unless a lane reads a cell an earlier lane writes, or
        // skips its sample (j == w): that is when the reads start 0 to 4 cells before the writes. Such steps,
        // and steps at the ends of the line, run one sample at a time.
        const FourInts lane { 0, 1, 2, 3 };
        const Four delay = Four {} + delaySamples, lineEnd = Four {} + length;
        const FourInts last = FourInts {} + lineLength;
        while (i + 4 <= n)
        {
            const FourInts wl = w + lane;
            Four pos = __builtin_convertvector(wl, Four) - delay + lineEnd;
            pos = pos >= lineEnd ? pos - lineEnd : pos;
            FourInts j = __builtin_convertvector(pos, FourInts);
            j = __builtin_convertvector(j, Four) > pos ? j - 1 : j;
            j = ((j < 0) | (j >= last)) ? FourInts {} : j;
            const int j0 = j[0];
            const FourInts apart = j - (j0 + lane);
            if (w + 4 > lineLength || j0 + 4 >= lineLength || (j0 - w >= -4 && j0 - w <= 0)
                || (apart[0] | apart[1] | apart[2] | apart[3]) != 0)
            {
                for (int s = 0; s < 4; ++s)
                    step(i++);
                continue;
            }
            const Four fr = pos - __builtin_convertvector(j, Four);
            for (int ch = 0; ch < 2; ++ch)
            {
                const Four a = Load(mem[ch] + j0), b = Load(mem[ch] + j0 + 1);
                const Four dly = a + (b - a) * fr;
                Store(out[ch] + i, Load(out[ch] + i) + wet * dly);
                Store(mem[ch] + w, dly * feedback + Load(fd[ch] + i));
            }
            i += 4;
            w += 4;
            if (w == lineLength)
                w = 0;
        }
    }
    while (i < n)
        step(i++);
    writeIndex = w;
    if (fading)
    {
        fade.Store();
        AdvanceFade(0);
    }
}

void DelayAudioProcessor::ProcessActive(juce::AudioBuffer<float>& buffer) { Run<false>(buffer); }

void DelayAudioProcessor::ProcessFading(juce::AudioBuffer<float>& buffer) { Run<true>(buffer); }

void DelayAudioProcessor::ProcessBypassed(juce::AudioBuffer<float>& buffer)
{
    if (flushCounter <= 0 || lineLength == 0)
        return;
    int remaining = std::min(buffer.getNumSamples(), flushCounter);
    flushCounter -= remaining;
    while (remaining > 0)
    {
        const int run = std::min(remaining, lineLength - writeIndex);
        line.clear(0, writeIndex, run);
        line.clear(1, writeIndex, run);
        writeIndex = (writeIndex + run) % lineLength;
        remaining -= run;
    }
}

void DelayAudioProcessor::SetBypassMode(BypassMode mode)
{
    if (mode == Bypassed)
        flushCounter = lineLength;
    FxBase::SetBypassMode(mode);
}

void DelayAudioProcessor::Refresh()
{
    // While the echo is bypassed its sections pass the input unchanged.
    lowCutSection.bypassed.Set(IsBypassRequested());
    highCutSection.bypassed.Set(IsBypassRequested());
    FxBase::Refresh();
}

bool DelayAudioProcessor::AreFiltersAtRest() const noexcept
{
    for (const StereoEq* section : { &lowCutSection, &highCutSection })
        for (const auto& state : section->channelStates)
            if (!state->IsAtRest())
                return false;
    return true;
}

bool DelayAudioProcessor::IsLineSilent() const noexcept
{
    for (int ch = 0; ch < line.getNumChannels(); ++ch)
        if (line.findMinMax(ch, 0, line.getNumSamples()) != juce::Range<float>())
            return false;
    return true;
}
