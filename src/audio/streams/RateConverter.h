#pragma once
// Sample-rate conversion of one channel, block by block, with its state carried from block to block.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

/**
    The ratio of two sample rates as whole numbers: `from` source samples last as long as `to` output
    samples. Every length, position and conversion step between the two rates is counted with it, so they
    agree to the sample and a converted stream plays at exactly the ratio however it is cut into blocks.
    Whole rates (all the formats give) are exact; any other pair is held to 24 fractional bits.
*/
struct RateRatio
{
    uint64_t from = 1;
    uint64_t to = 1;

    static RateRatio Of(double sourceRate, double outputRate) noexcept;

    bool IsValid() const noexcept { return from > 0 && to > 0; }
    bool IsUnity() const noexcept { return from == to; }
    double Value() const noexcept { return static_cast<double>(from) / static_cast<double>(to); }

    /** n source samples counted in output samples, rounded down (a 48 kHz second is 44100 samples at
        44.1 kHz, not 44099). */
    uint64_t ToOutput(uint64_t n) const noexcept;
    /** Output sample n as a source position: the whole source sample, rounded down ... */
    uint64_t ToSource(uint64_t n) const noexcept;
    /** ... and how far past it, in units of 1 / to. */
    uint64_t SourceRemainder(uint64_t n) const noexcept;
};

/**
    Converts a channel from one rate to another, band-limited both ways: a windowed-sinc interpolator whose
    pass band ends just below the lower of the two Nyquist frequencies and whose stop band (at least
    stopBandDb down) starts at it. Going down nothing above the new rate's limit folds back; going up no
    image of the source rises above its old limit.

    Output sample k stands for the source instant k x from / to exactly, the first source sample given after
    Reset being instant 0: the filter is primed with its history (silence, or the source before a seek) and
    reads ahead, so nothing is delayed. A source that ends is flushed by giving silence past its end.

    Each call takes numIn source samples and gives numOut output samples. The source is a queue: what a call
    gives is placed after what earlier calls gave, and InputFor(numOut) says how many samples the next numOut
    outputs still need, so that giving exactly that much each call keeps every output whole and the long-run
    speed exactly the ratio (a call's share may differ by one sample from the next one's).

    Construction allocates (the kernel table, shared between converters made with the same Kernel, and the
    queue); Process, InputFor and Reset never do.
*/
class RateConverter
{
public:
    /** The polyphase table of the interpolator for one ratio, shared by a stream's channels. */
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

    static std::shared_ptr<const Kernel> MakeKernel(double ratio);

    /** A converter for calls of at most maxOutput output samples; `kernel` is the table for ratio.Value()
        (MakeKernel's when none is given). */
    RateConverter(RateRatio ratio, int maxOutput, std::shared_ptr<const Kernel> kernel = nullptr);

    /** Starts again. The next output stands for the instant `remainder` / to past the source sample that
        follows `history` samples of history in the next input; before those lies silence. */
    void Reset(uint64_t remainder = 0, int history = 0) noexcept;

    /** How many source samples before a position make a start there the same as a continuous conversion. */
    int HistoryWanted() const noexcept { return halfTaps - 1; }

    /** How many source samples the next numOut outputs still need, beyond those already given. */
    int InputFor(int numOut) const noexcept;
    /** The most InputFor(numOut) can be after any Reset, for numOut up to maxOutput. */
    int MaxInputFor(int numOut) const noexcept;

    /** Queues numIn source samples (what the queue cannot hold is not read) and produces numOut outputs;
        a position the queue has not reached reads silence. numOut beyond maxOutput is held to it. */
    void Process(const float* in, int numIn, float* out, int numOut) noexcept;

    const RateRatio& GetRatio() const noexcept { return ratio; }

private:
    void Append(const float* in, int numIn) noexcept;
    void Discard() noexcept;

    RateRatio ratio;
    uint64_t wholeStep = 0;     // from / to
    uint64_t restStep = 0;      // from % to
    std::shared_ptr<const Kernel> kernel;
    int halfTaps = 0;
    int maxOutput = 0;
    std::vector<float> work;    // the queue: source samples from the next output's first tap on, then zeros
    int filled = 0;             // samples of the queue given so far
    int head = 0;               // the next output's first tap
    uint64_t rest = 0;          // the next output's position past head + halfTaps - 1, in 1 / to
    int64_t owed = 0;           // samples the outputs ran past before they were given, dropped when they come
};
