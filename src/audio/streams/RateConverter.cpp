#include "audio/streams/RateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
    // Kaiser design: taps ~ (A - 7.95) / (14.36 * transition width), the transition from 91 % of the output's
    // Nyquist frequency to the Nyquist frequency itself, in cycles per source sample. Extreme ratios are held
    // to maxHalfTaps on either side; they keep the stop band and give up pass band.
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

std::shared_ptr<const RateConverter::Kernel> RateConverter::MakeKernel(double ratio)
{
    if (!BandLimits(ratio))
        return nullptr;
    // Streams at the same ratio (pads of one rate) share one table while any of them holds it.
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

RateConverter::RateConverter(double ratio, int maxIn, std::shared_ptr<const Kernel> k)
    : maxInput(juce::jmax(0, maxIn))
{
    if (!BandLimits(ratio))
        return;
    kernel = k != nullptr ? std::move(k) : MakeKernel(ratio);
    history = kernel->Taps() - 1;
    // The padding lets the last position read a whole stride; its weights there are 0.
    work.assign((size_t) (history + maxInput + kernel->Stride()), 0.0f);
}

void RateConverter::Reset() noexcept
{
    lagrange.reset();
    std::fill(work.begin(), work.end(), 0.0f);
}

int RateConverter::GetLatency() const noexcept
{
    return kernel != nullptr ? kernel->Taps() / 2 : static_cast<int>(lagrange.getBaseLatency());
}

void RateConverter::Process(const float* in, int numIn, float* out, int numOut) noexcept
{
    if (numOut <= 0)
        return;
    numIn = juce::jlimit(0, maxInput, numIn);
    if (kernel == nullptr)
    {
        lagrange.process(static_cast<double>(numIn) / static_cast<double>(numOut), in, out, numOut, numIn, 0);
        return;
    }

    float* const w = work.data();
    if (numIn > 0)
        std::memcpy(w + history, in, sizeof(float) * (size_t) numIn);

    // Output j lies j * numIn / numOut source samples into the block, counted exactly in integers so that
    // no error builds up; its first tap is that many samples into the work buffer (history = taps - 1 puts
    // the position half the taps behind the newest sample it needs).
    const int stride = kernel->Stride();
    constexpr int phases = Kernel::phases;
    const auto inCount = static_cast<int64_t>(numIn);
    for (int j = 0; j < numOut; ++j)
    {
        const int64_t step = static_cast<int64_t>(j) * inCount;
        const auto whole = static_cast<int>(step / numOut);
        const auto rest = static_cast<int64_t>(step % numOut);
        const float* x = w + whole;
        if (rest == 0)
        {
            out[j] = Dot(x, kernel->Row(0), stride);
            continue;
        }
        const double phase = static_cast<double>(rest) * phases / static_cast<double>(numOut);
        const int p = juce::jmin(phases - 1, static_cast<int>(phase));
        const auto t = static_cast<float>(phase - p);
        float d0 = 0.0f, d1 = 0.0f;
        DotTwo(x, kernel->Row(p), kernel->Row(p + 1), stride, d0, d1);
        out[j] = d0 + t * (d1 - d0);
    }
    std::memmove(w, w + numIn, sizeof(float) * (size_t) history);
}
