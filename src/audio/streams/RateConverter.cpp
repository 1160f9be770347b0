#include "audio/streams/RateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <mutex>
#include <utility>

#if JUCE_USE_SSE_INTRINSICS
#include <xmmintrin.h>
#endif

namespace {

/** Modified Bessel function of the first kind, order 0 (its power series; converges fast for the window's
    arguments). */
double BesselI0(double x) noexcept
{
    double sum = 1.0, term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 64; ++k)
    {
        term *= q / (double(k) * double(k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

/** Two dot products of the same source span with two weight rows. */
void DotTwo(const float* x, const float* w0, const float* w1, int n, float& d0, float& d1) noexcept
{
    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps(x + i);
        a0 = _mm_add_ps(a0, _mm_mul_ps(v, _mm_loadu_ps(w0 + i)));
        a1 = _mm_add_ps(a1, _mm_mul_ps(v, _mm_loadu_ps(w1 + i)));
    }
    alignas(16) float s0[4], s1[4];
    _mm_store_ps(s0, a0);
    _mm_store_ps(s1, a1);
    float r0 = (s0[0] + s0[1]) + (s0[2] + s0[3]), r1 = (s1[0] + s1[1]) + (s1[2] + s1[3]);
#else
    float r0 = 0.0f, r1 = 0.0f;
#endif
    for (; i < n; ++i)
    {
        r0 += x[i] * w0[i];
        r1 += x[i] * w1[i];
    }
    d0 = r0;
    d1 = r1;
}

float Dot(const float* x, const float* w, int n) noexcept
{
    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    __m128 a = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
        a = _mm_add_ps(a, _mm_mul_ps(_mm_loadu_ps(x + i), _mm_loadu_ps(w + i)));
    alignas(16) float s[4];
    _mm_store_ps(s, a);
    float r = (s[0] + s[1]) + (s[2] + s[3]);
#else
    float r = 0.0f;
#endif
    for (; i < n; ++i)
        r += x[i] * w[i];
    return r;
}

} // namespace

RateConverter::Kernel::Kernel(double ratio)
{
    // Kaiser design: taps ~ (A - 7.95) / (14.36 * transition width), the transition from 91 % of the lower of
    // the two Nyquist frequencies to that frequency itself, in cycles per source sample: going down it keeps
    // what lies above the new limit from folding back, going up it removes the source's images above its
    // own limit. Extreme ratios are held to maxHalfTaps on either side; they keep the stop band and give up
    // pass band.
    const double r = juce::jmax(1.0, ratio);
    const double stop = 0.5 / r;
    const double wantedWidth = 0.09 * stop;
    const int halfTaps = juce::jlimit(4, maxHalfTaps,
                                      (int) std::ceil((stopBandDb - 7.95) / (14.36 * wantedWidth) / 2.0));
    taps = 2 * halfTaps;
    stride = (taps + 3) / 4 * 4;
    const double width = (stopBandDb - 7.95) / (14.36 * taps);
    const double cutoff = stop - width / 2.0; // cycles per source sample
    const double beta = 0.1102 * (stopBandDb - 8.7);
    const double windowScale = 1.0 / BesselI0(beta);

    table.assign((size_t) stride * (size_t) (phases + 1), 0.0f);
    std::vector<double> row((size_t) taps);
    for (int p = 0; p <= phases; ++p)
    {
        const double a = double(p) / double(phases);
        double sum = 0.0;
        for (int i = 0; i < taps; ++i)
        {
            // Tap i sits at i - halfTaps + 1 - a source samples from the position.
            const double x = double(i - halfTaps + 1) - a;
            const double u = 2.0 * cutoff * x;
            const double sinc = std::abs(u) < 1e-12 ? 1.0 : std::sin(juce::MathConstants<double>::pi * u) / (juce::MathConstants<double>::pi * u);
            const double edge = x / double(halfTaps);
            const double window = edge * edge < 1.0 ? BesselI0(beta * std::sqrt(1.0 - edge * edge)) * windowScale : 0.0;
            row[(size_t) i] = 2.0 * cutoff * sinc * window;
            sum += row[(size_t) i];
        }
        // Every phase passes a constant unchanged.
        float* out = table.data() + (size_t) p * (size_t) stride;
        for (int i = 0; i < taps; ++i)
            out[i] = static_cast<float>(row[(size_t) i] / sum);
    }
}


RateRatio RateRatio::Of(double sourceRate, double outputRate) noexcept
{
    if (!(sourceRate > 0.0) || !(outputRate > 0.0) || !std::isfinite(sourceRate) || !std::isfinite(outputRate))
        return { 0, 0 };
    constexpr double wholeLimit = 4294967296.0;
    RateRatio r;
    if (sourceRate == std::floor(sourceRate) && outputRate == std::floor(outputRate) && sourceRate < wholeLimit
        && outputRate < wholeLimit)
    {
        r = { static_cast<uint64_t>(sourceRate), static_cast<uint64_t>(outputRate) };
    }
    else
    {
        // 24 fractional bits, both terms kept under 2^32 so that every product below fits.
        const double value = sourceRate / outputRate;
        if (!(value < wholeLimit / 2.0))
            return { 0, 0 };
        const double to = value * 16777216.0 < wholeLimit / 2.0 ? 16777216.0 : std::floor(wholeLimit / 2.0 / value);
        r = { juce::jmax<uint64_t>(1, static_cast<uint64_t>(std::llround(value * to))), juce::jmax<uint64_t>(1, static_cast<uint64_t>(to)) };
    }
    const uint64_t g = std::gcd(r.from, r.to);
    return { r.from / g, r.to / g };
}

namespace {

/** floor(n * num / den) for num, den < 2^32, saturating. */
uint64_t ScaleByRatio(uint64_t n, uint64_t num, uint64_t den) noexcept
{
    if (num == 0 || den == 0)
        return 0;
    const uint64_t whole = n / den, rest = n % den;
    if (whole > std::numeric_limits<uint64_t>::max() / num)
        return std::numeric_limits<uint64_t>::max();
    const uint64_t high = whole * num, low = rest * num / den;
    return high > std::numeric_limits<uint64_t>::max() - low ? std::numeric_limits<uint64_t>::max() : high + low;
}

} // namespace

uint64_t RateRatio::ToOutput(uint64_t n) const noexcept { return ScaleByRatio(n, to, from); }
uint64_t RateRatio::ToSource(uint64_t n) const noexcept { return ScaleByRatio(n, from, to); }
uint64_t RateRatio::SourceRemainder(uint64_t n) const noexcept { return to > 0 ? (n % to) * from % to : 0; }

std::shared_ptr<const RateConverter::Kernel> RateConverter::MakeKernel(double ratio)
{
    // Streams at the same ratio (pads of one rate) share one table while any of them holds it; every ratio
    // going up filters at the source's own limit, so they all share one.
    ratio = juce::jmax(1.0, ratio);
    static std::mutex lock;
    static std::vector<std::pair<double, std::weak_ptr<const Kernel>>> made;
    std::lock_guard<std::mutex> guard(lock);
    made.erase(std::remove_if(made.begin(), made.end(), [](const auto& m) { return m.second.expired(); }), made.end());
    for (const auto& m : made)
        if (m.first == ratio)
            if (auto kept = m.second.lock())
                return kept;
    auto kernel = std::make_shared<const Kernel>(ratio);
    made.emplace_back(ratio, kernel);
    return kernel;
}

RateConverter::RateConverter(RateRatio r, int maxOut, std::shared_ptr<const Kernel> k)
    : ratio(r.IsValid() ? r : RateRatio {}), maxOutput(juce::jmax(1, maxOut))
{
    wholeStep = ratio.from / ratio.to;
    restStep = ratio.from % ratio.to;
    kernel = k != nullptr ? std::move(k) : MakeKernel(ratio.Value());
    halfTaps = kernel->Taps() / 2;
    work.assign((size_t) MaxInputFor(maxOutput) + (size_t) kernel->Stride() + (size_t) kernel->Taps(), 0.0f);
    Reset();
}

void RateConverter::Reset(uint64_t remainder, int history) noexcept
{
    std::fill(work.begin(), work.begin() + filled, 0.0f);
    filled = halfTaps - 1 - juce::jlimit(0, halfTaps - 1, history); // silence before what comes
    head = 0;
    rest = remainder % ratio.to;
    owed = 0;
}

int RateConverter::InputFor(int numOut) const noexcept
{
    numOut = juce::jlimit(0, maxOutput, numOut);
    if (numOut == 0)
        return 0;
    // The last output's first tap, and everything up to its last.
    const auto last = static_cast<int64_t>((rest + static_cast<uint64_t>(numOut - 1) * ratio.from) / ratio.to);
    const int64_t need = static_cast<int64_t>(head) + last + kernel->Taps() - filled;
    return static_cast<int>(juce::jmax<int64_t>(0, need) + owed);
}

int RateConverter::MaxInputFor(int numOut) const noexcept
{
    numOut = juce::jlimit(1, maxOutput, numOut);
    const auto last = static_cast<int64_t>((ratio.to - 1 + static_cast<uint64_t>(numOut - 1) * ratio.from) / ratio.to);
    return static_cast<int>(last + kernel->Taps());
}

void RateConverter::Append(const float* in, int numIn) noexcept
{
    if (in == nullptr || numIn <= 0)
        return;
    const auto skip = static_cast<int>(juce::jmin<int64_t>(owed, numIn));
    owed -= skip;
    const int n = juce::jmin(numIn - skip, static_cast<int>(work.size()) - filled);
    if (n <= 0)
        return;
    std::memcpy(work.data() + filled, in + skip, sizeof(float) * (size_t) n);
    filled += n;
}

void RateConverter::Discard() noexcept
{
    // Everything before the next output's first tap is done with; what follows the queue stays silent.
    float* const w = work.data();
    if (head <= filled)
    {
        const int kept = filled - head;
        std::memmove(w, w + head, sizeof(float) * (size_t) kept);
        std::fill(w + kept, w + filled, 0.0f);
        filled = kept;
    }
    else
    {
        owed += head - filled;
        std::fill(w, w + filled, 0.0f);
        filled = 0;
    }
    head = 0;
}

void RateConverter::Process(const float* in, int numIn, float* out, int numOut) noexcept
{
    Append(in, numIn);
    numOut = juce::jlimit(0, maxOutput, numOut);

    // Each output's position is carried exactly, as a whole source sample (head, its first tap) and a
    // remainder in 1 / to, so no error builds up however the stream is cut into calls.
    const float* const w = work.data();
    const int stride = kernel->Stride();
    constexpr int phases = Kernel::phases;
    const double phaseScale = static_cast<double>(phases) / static_cast<double>(ratio.to);
    for (int j = 0; j < numOut; ++j)
    {
        const float* x = w + head;
        if (rest == 0)
        {
            out[j] = Dot(x, kernel->Row(0), stride);
        }
        else
        {
            const double phase = static_cast<double>(rest) * phaseScale;
            const int p = juce::jmin(phases - 1, static_cast<int>(phase));
            const auto t = static_cast<float>(phase - p);
            float d0 = 0.0f, d1 = 0.0f;
            DotTwo(x, kernel->Row(p), kernel->Row(p + 1), stride, d0, d1);
            out[j] = d0 + t * (d1 - d0);
        }
        rest += restStep;
        head += static_cast<int>(wholeStep);
        if (rest >= ratio.to)
        {
            rest -= ratio.to;
            ++head;
        }
    }
    Discard();
}
