#pragma once
// Sample-rate conversion of one channel, block by block, with its state carried from block to block.

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

/**
    Converts numIn samples into numOut samples per call (the speed is numIn / numOut), continuing where the
    previous call ended, so a stream converted in blocks is the same as converted whole.

    Going down in rate (ratio = source rate / output rate above 1) the conversion is band-limited: a
    windowed-sinc interpolator whose pass band ends just below the output's Nyquist frequency and whose stop
    band (at least stopBandDb down) starts at it, so nothing the source holds above the new rate's limit folds
    back into the band below it. It delays the sound by GetLatency() source samples. Going up, or at equal
    rates, JUCE's 5-point Lagrange interpolator does the work: there is nothing above the output's limit to
    fold back.

    Construction allocates (the kernel table, shared between converters made with the same Kernel, and the
    history); Process and Reset never do.
*/
class RateConverter
{
public:
    /** The polyphase table of the band-limiting interpolator for one ratio, shared by a stream's channels. */
    class Kernel
    {
    public:
        explicit Kernel(double ratio);
        int Taps() const noexcept { return taps; }
        /** Weights for a source position `phase` / phases past a sample; rows 0 … phases, each Stride() long. */
        const float* Row(int phase) const noexcept { return table.data() + (size_t) phase * (size_t) stride; }
        int Stride() const noexcept { return stride; }

        static constexpr int phases = 256;
        static constexpr double stopBandDb = 90.0;
        static constexpr int maxHalfTaps = 1024;

    private:
        int taps = 0;   // even: taps / 2 on either side of the position
        int stride = 0; // taps rounded up to a multiple of 4, the extra weights 0
        std::vector<float> table;
    };

    /** Whether converting at `ratio` (source rate / output rate) is band-limited. */
    static bool BandLimits(double ratio) noexcept { return ratio > 1.0; }
    static std::shared_ptr<const Kernel> MakeKernel(double ratio);

    /** A converter for calls of at most maxInput source samples; `kernel` is used when the ratio goes down
        (MakeKernel(ratio) when none is given). */
    RateConverter(double ratio, int maxInput, std::shared_ptr<const Kernel> kernel = nullptr);

    /** Forgets the history: what came before counts as silence. */
    void Reset() noexcept;

    /** Produces numOut samples from numIn source samples. Inputs beyond maxInput are not read. */
    void Process(const float* in, int numIn, float* out, int numOut) noexcept;

    bool IsBandLimited() const noexcept { return kernel != nullptr; }
    /** How many source samples the output lags behind the input. */
    int GetLatency() const noexcept;

private:
    std::shared_ptr<const Kernel> kernel;
    juce::LagrangeInterpolator lagrange;
    std::vector<float> work; // band-limited: the last taps - 1 source samples, then the new block, then padding
    int history = 0;
    int maxInput = 0;
};
