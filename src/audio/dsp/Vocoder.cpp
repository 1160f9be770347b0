/*
 * Gives a voice a robotic sound by imposing its spectrum on a fixed buzz. Each sample is mixed to
 * mono and split into bands; the level followed in each band scales the buzz, which then passes a
 * matching synthesis band, and the bands are summed. SetSampleRate must have set the filter
 * coefficients before blocks run. Filters, envelopes and carrier phase carry over from sample to
 * sample and block to block.
 */
#include "audio/dsp/Vocoder.h"

#include "audio/dsp/VoiceEffectSupport.h"

#include <cmath>

namespace {

// One cycle of a buzz with two glottal-like pulses: sharp peaks near index 1 and 327, a negative swing
// between them, zero mean, peak 1.
std::array<float, Vocoder::carrierLength> MakeCarrier()
{
    constexpr int n = Vocoder::carrierLength;
    std::array<double, n> x {};
    auto pulse = [&](int at, double scale) {
        for (int i = 0; i < n; ++i)
        {
            // The wrap lets a pulse's tail run on into the start of the table, so the cycle
            // repeats without a cut.
            const int d = (i - at + n) % n; // samples after the pulse, circularly
            const double t = static_cast<double>(d);
            // Falls by a factor e every 55 samples while swinging with a period of 150: 75 samples
            // after the pulse it is at about -0.26 of its height.
            x[static_cast<size_t>(i)] += scale * std::exp(-t / 55.0) * std::cos(2.0 * juce::MathConstants<double>::pi * t / 150.0);
        }
    };
    pulse(1, 1.0);
    pulse(327, 0.98);
    double mean = 0;
    for (double v : x)
        mean += v;
    mean /= n;
    double peak = 0;
    for (double& v : x)
    {
        // The peak is measured after the mean is removed, so the scaled table stays within -1 to
        // 1.
        v -= mean;
        peak = std::max(peak, std::abs(v));
    }
    std::array<float, n> table {};
    for (int i = 0; i < n; ++i)
        table[static_cast<size_t>(i)] = static_cast<float>(x[static_cast<size_t>(i)] / peak);
    return table;
}

} // namespace

const std::array<float, Vocoder::carrierLength>& Vocoder::CarrierTable() noexcept
{
    static const std::array<float, carrierLength> table = MakeCarrier();
    return table;
}

float Vocoder::BandCentre(int band) noexcept
{
    // Each band lies a constant ratio above the last: band 0 at 185.0 Hz, band 1 at about 224.7
    // Hz. SetSampleRate steps through the same series.
    float f = 184.997208f;
    for (int i = 0; i < band; ++i)
        f *= 1.2147857f;
    return f;
}

Vocoder::Vocoder(RobotInfo& info) : FxBase("Vocoder"), onReader(info.on), mixReader(info.mix)
{
    (void)CarrierTable(); // built here, never on the audio thread
    bypassed.Set(true);
    plexo::FeedBypass(onReader, *this);
    mixReader.Changed.connect([this](float mix) {
        // Steps count half table entries per sample: 2 plays the table at its own pace, 4 an
        // octave higher, 1 an octave lower. A negative index keeps the step in use.
        static constexpr int steps[plexo::EffectLaws::robotTypeCount] = { 4, 2, 1 };
        const int type = plexo::EffectLaws::RobotIndexFromMix(mix);
        if (type >= 0)
            carrierStep = steps[type];
    });
}

Vocoder::~Vocoder() = default;

void Vocoder::SetSampleRate(double fs)
{
    // Written as a negation so that NaN is turned away too.
    if (!(fs > 0.0))
        return;
    const float rate = static_cast<float>(fs);
    float f = 184.997208f;
    for (int i = 0; i < numBands; ++i)
    {
        const float ratio = f / rate;
        // Each band is two filters in series, tuned 2% below and above the centre to widen the
        // peak: about 181.3 and 188.7 Hz for band 0. The coefficient is 2 sin(pi f / rate).
        const float k1 = std::sin(static_cast<float>(juce::MathConstants<double>::pi * (ratio * 0.98f)));
        const float k2 = std::sin(static_cast<float>(juce::MathConstants<double>::pi * (ratio * 1.02f)));
        for (Bank* bank : { &synthesis, &analysis })
        {
            bank->k1[static_cast<size_t>(i)] = 2.0f * k1;
            bank->k2[static_cast<size_t>(i)] = 2.0f * k2;
            bank->damping[static_cast<size_t>(i)] = 0.05f;
        }
        f *= 1.2147857f;
    }
    // The two weights add up to 1 and do not depend on the rate; the envelope's time constant is
    // about 276 samples, 5.8 ms at 48 kHz.
    envelopeNew = 0.00361400913f;
    envelopeOld = 0.996385992f;
    FxBase::SetSampleRate(fs);
}

void Vocoder::UpdateParameters() { plexo::UpdateReaders(ReadersOf(*this)); }

bool Vocoder::IsAtRest() const noexcept
{
    return FxBase::IsAtRest() && !plexo::AnyReaderPending(ReadersOf(*this));
}

VocoderStereo::VocoderStereo(RobotInfo& info) : Vocoder(info) {}

void VocoderStereo::prepareToPlay(double fs, int blockSize)
{
    if (!(fs > 0.0) || blockSize <= 0)
        return;
    setPlayConfigDetails(2, 2, fs, blockSize);
    SetSampleRate(fs);
    FxBase::SetBlockSize(static_cast<uint32_t>(blockSize));
}

void VocoderStereo::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // Done before the channel check, so parameter changes are taken even from a block that is then
    // left as it is.
    UpdateParameters();
    if (buffer.getNumChannels() < 2)
        return;
    processFn(buffer);
}

float VocoderStereo::Next(float left, float right) noexcept
{
    const auto& table = CarrierTable();
    // The phase counts half entries: 7 gives entry 3 and, being odd, the average of entries 3 and
    // 4. The neighbour's index wraps at the table's end.
    const int j = carrierPhase >> 1;
    float car = table[static_cast<size_t>(j)];
    if (carrierPhase & 1)
        car += 0.5f * (table[static_cast<size_t>((j + 1) % carrierLength)] - car);
    const float m = 0.5f * (left + right) * 100.0f;

    float sum = 0.0f;
    for (int i = 0; i < numBands; ++i)
    {
        const auto b = static_cast<size_t>(i);
        const float q = analysis.damping[b];
        // The low state is updated first and the band state then uses its new value; this order is
        // part of the filter's feedback and keeps it stable. The second filter takes the first
        // one's fresh output.
        analysis.low1[b] += analysis.k1[b] * analysis.band1[b];
        analysis.band1[b] += analysis.k1[b] * (q * m - analysis.low1[b] - q * analysis.band1[b]);
        analysis.low2[b] += analysis.k2[b] * analysis.band2[b];
        analysis.band2[b] += analysis.k2[b] * (q * analysis.band1[b] - analysis.low2[b] - q * analysis.band2[b]);
        const float a = analysis.band2[b];
        // Follows the band's power, capped at 6 so that a loud peak cannot drive it on; the square
        // root below turns it back into an amplitude of at most about 2.45.
        envelopes[b] = envelopes[b] * envelopeOld + std::min(a * a, 6.0f) * envelopeNew;

        const float u = std::sqrt(envelopes[b]) * car;
        const float sq = synthesis.damping[b];
        synthesis.low1[b] += synthesis.k1[b] * synthesis.band1[b];
        synthesis.band1[b] += synthesis.k1[b] * (sq * u - synthesis.low1[b] - sq * synthesis.band1[b]);
        synthesis.low2[b] += synthesis.k2[b] * synthesis.band2[b];
        synthesis.band2[b] += synthesis.k2[b] * (sq * synthesis.band1[b] - synthesis.low2[b] - sq * synthesis.band2[b]);
        sum += synthesis.band2[b];
    }
    carrierPhase = (carrierPhase + carrierStep) % (2 * carrierLength);
    return 5.6f * sum;
}

template <bool fading>
void VocoderStereo::Run(juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    plexo::FadeSteps fade(fadeControl);
    for (int i = 0; i < n; ++i)
    {
        // Must read both inputs before they are overwritten. It also runs during a fade, so the
        // filters keep moving.
        const float wet = Next(left[i], right[i]);
        if (fading)
        {
            // g is the weight of the dry signal: with g 0.25, dry 0.4 and wet 0.8 the output is
            // 0.1 + 0.6 = 0.7.
            const float g = fade.Next();
            const float out = left[i] * g + wet * (1.0f - g);
            left[i] = out;
            right[i] = out;
        }
        else
        {
            left[i] = wet;
            right[i] = wet;
        }
    }
    if (fading)
    {
        // The loop has already moved the fade sample by sample, so its position is stored first
        // and AdvanceFade is given 0 further samples.
        fade.Store();
        AdvanceFade(0);
    }
}

void VocoderStereo::ProcessActive(juce::AudioBuffer<float>& buffer) { Run<false>(buffer); }
void VocoderStereo::ProcessFading(juce::AudioBuffer<float>& buffer) { Run<true>(buffer); }
// Leaves the buffer dry and the filter states, envelopes and carrier phase where they stopped.
void VocoderStereo::ProcessBypassed(juce::AudioBuffer<float>&) {}
