/*
 * Measures what encoding and decoding do to loudness and true peak, using a few excerpts held in
 * memory. Construction fixes where the excerpts lie, Capture copies them out of passing blocks,
 * Begin resets meters and settings, and repeated Step calls carry the run until one returns true.
 * Each excerpt is first encoded whole into one memory block, then decoded from it; whether a
 * decoder exists tells Step which half it is in. Both halves share the scratch buffer, and the
 * meters accumulate across excerpts until Finish reads them.
 */
#include "recording/CodecTrial.h"

#include "audio/formats/LAMEEncoderAudioFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plexo {

CodecTrial::CodecTrial(juce::AudioFormat& f, double sampleRate, int numChannels, int qualityOption, std::uint64_t length)
    : format(f), rate(sampleRate), channels(std::clamp(numChannels, 1, 2)), quality(qualityOption)
{
    const auto budget = static_cast<std::uint64_t>(budgetSeconds * std::max(sampleRate, 1.0));
    fade = std::max(1, static_cast<int>(fadeSeconds * std::max(sampleRate, 1.0)));
    // With no excerpts Begin leaves the run unstarted, so the scratch buffers left unsized here
    // are not reached.
    if (length == 0)
        return;
    if (length <= budget)
    {
        starts.push_back(0);
        excerpts.emplace_back(channels, static_cast<int>(length));
    }
    else
    {
        const std::uint64_t each = budget / maxExcerpts;
        for (int k = 0; k < maxExcerpts; ++k)
        {
            // Each excerpt sits at the centre of its quarter of the item. At 48 kHz the budget is
            // 384000 samples and each excerpt 96000; for 10000000 samples the first centre is
            // 1250000 and its start 1202000. Excerpts cannot overlap, as this branch needs an item
            // longer than the budget.
            const std::uint64_t middle = (2 * (std::uint64_t) k + 1) * length / (2 * (std::uint64_t) maxExcerpts);
            starts.push_back(middle - std::min(middle, each / 2));
            excerpts.emplace_back(channels, static_cast<int>(each));
        }
    }
    for (auto& e : excerpts)
    {
        // Capture fills only the ranges it is handed, so a stretch it never receives stays silent.
        e.clear();
        excerptSamples += (std::uint64_t) e.getNumSamples();
    }
    // The limiter's flush is processed in one block, so its latency has to fit in this buffer too.
    work.setSize(channels, stepSamples + 4096);
    interleaved.assign((size_t) channels * (size_t) work.getNumSamples(), 0.0f);
}

CodecTrial::~CodecTrial() = default;

void CodecTrial::Capture(const juce::AudioBuffer<float>& block, int n, std::uint64_t position)
{
    for (size_t k = 0; k < excerpts.size(); ++k)
    {
        auto& e = excerpts[k];
        // The overlap of block and excerpt, in item positions. A block of 4096 at 1200000 against
        // an excerpt starting at 1202000 gives 1202000 to 1204096: 2096 samples, read from 2000
        // and stored at 0.
        const std::uint64_t from = std::max(position, starts[k]);
        const std::uint64_t to = std::min(position + (std::uint64_t) n, starts[k] + (std::uint64_t) e.getNumSamples());
        if (from >= to)
            continue;
        for (int ch = 0; ch < channels; ++ch)
            e.copyFrom(ch, static_cast<int>(from - starts[k]), block, std::min(ch, block.getNumChannels() - 1),
                       static_cast<int>(from - position), static_cast<int>(to - from));
    }
}

CodecTrial::Meter CodecTrial::NewMeter() const
{
    auto* m = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I);
    if (m != nullptr)
    {
        ebur128_set_channel(m, 0, EBUR128_LEFT);
        if (channels == 2)
            ebur128_set_channel(m, 1, EBUR128_RIGHT);
    }
    return Meter(m);
}

void CodecTrial::Feed(ebur128_state* meter, const juce::AudioBuffer<float>& block, int n)
{
    if (meter == nullptr || n <= 0)
        return;
    for (int s = 0; s < n; ++s)
        for (int ch = 0; ch < channels; ++ch)
            interleaved[(size_t) s * (size_t) channels + (size_t) ch] = block.getSample(std::min(ch, block.getNumChannels() - 1), s);
    ebur128_add_frames_float(meter, interleaved.data(), static_cast<size_t>(n));
}

void CodecTrial::Begin(double gainDb, bool limited, double limiterCeilingDb, const juce::IIRFilter* codecFilters,
                       int numCodecFilters)
{
    factor = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    limit = limited;
    ceiling = limiterCeilingDb;
    // Only coefficients are kept; Step builds new filters from them for each excerpt, so no filter
    // state carries over a cut.
    filters.clear();
    for (int k = 0; k < numCodecFilters; ++k)
        filters.push_back(codecFilters[k].getCoefficients());
    index = offset = 0;
    writer.reset();
    decoder.reset();
    before = NewMeter();
    after = NewMeter();
    beforePeaks = std::make_unique<TruePeakMeter>(channels);
    afterPeaks = std::make_unique<TruePeakMeter>(channels);
    // Stays NaN unless Finish gets two finite loudness readings, so a refused encoder also leaves
    // no shift.
    shift = std::numeric_limits<double>::quiet_NaN();
    decodedPeak = encodedPeak = -std::numeric_limits<double>::infinity();
    running = !excerpts.empty() && before != nullptr && after != nullptr;
}

bool CodecTrial::Step(std::uint64_t& worked)
{
    if (!running)
        return true;
    if (index >= (int) excerpts.size())
    {
        Finish();
        return true;
    }
    if (decoder != nullptr)
    {
        DecodeStep(worked);
        return false;
    }
    const auto& excerpt = excerpts[(size_t) index];
    const int length = excerpt.getNumSamples();
    if (writer == nullptr && offset == 0)
    {
        encoded.reset();
        juce::StringPairArray metadata;
        metadata.set(talo::LAMEEncoderAudioFormat::ignoreSeekTableKey, juce::String());
        auto stream = std::make_unique<juce::MemoryOutputStream>(encoded, false);
        writer.reset(format.createWriterFor(stream.get(), rate, (unsigned) channels, 16, metadata, quality));
        if (writer == nullptr)
        {
            running = false; // the encoder refuses: nothing is predicted
            return true;
        }
        stream.release(); // the writer owns it
        limiter = limit ? std::make_unique<TruePeakLimiter>(channels, rate, ceiling) : nullptr;
        // The limiter's output lags by its latency, so that many leading samples are dropped and
        // the silent flush brings out the end. With a latency of 240, a first step of 16384 writes
        // 16144 and the flush writes the last 240, keeping the excerpt's length.
        skip = limiter != nullptr ? limiter->Latency() : 0;
        runFilters.clear();
        runFilters.reserve(filters.size());
        for (const auto& c : filters)
        {
            runFilters.emplace_back();
            runFilters.back().setCoefficients(c);
        }
    }

    // A step of the excerpt, or (past its end) the limiter's look-ahead flushed out with silence.
    const int tail = limiter != nullptr ? limiter->Latency() : 0;
    const int n = offset < length ? std::min(stepSamples, length - offset) : tail;
    juce::AudioBuffer<float> block(work.getArrayOfWritePointers(), channels, n);
    if (offset < length)
    {
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom(ch, 0, excerpt, ch, offset, n);
        block.applyGain(factor);
        // The excerpt's edges fade (a raised cosine) where they lie in this step.
        const int edge = std::max(1, std::min(fade, length / 2));
        const auto ramp = [&](int from, int to, bool in) {
            for (int at = std::max(from, offset); at < std::min(to, offset + n); ++at)
            {
                // The half-sample offset makes the two fades mirror images. With an edge of 4 the
                // weights rise 0.04, 0.31, 0.69, 0.96.
                const float x = (float) (in ? at - from : to - 1 - at) + 0.5f;
                const float w = 0.5f - 0.5f * std::cos(juce::MathConstants<float>::pi * x / (float) edge);
                for (int ch = 0; ch < channels; ++ch)
                    block.setSample(ch, at - offset, block.getSample(ch, at - offset) * w);
            }
        };
        ramp(0, edge, true);
        ramp(length - edge, length, false);
    }
    else
    {
        block.clear();
    }
    if (limiter != nullptr)
        limiter->Process(block);
    const int dropped = std::min(skip, n);
    skip -= dropped;
    if (dropped < n)
    {
        juce::AudioBuffer<float> out(work.getArrayOfWritePointers(), channels, dropped, n - dropped);
        writer->writeFromAudioSampleBuffer(out, 0, n - dropped);
        beforePeaks->Add(out, n - dropped);
        // Filtering happens in place, so it must follow the write and the peak meter: only the
        // loudness reading sees it. The filters lie channel by channel in two halves; of four,
        // channel 0 runs 0 and 1, channel 1 runs 2 and 3.
        for (int ch = 0; ch < channels; ++ch)
            for (int section = 0; section < (int) runFilters.size() / 2; ++section)
                runFilters[(size_t) (ch * ((int) runFilters.size() / 2) + section)].processSamples(out.getWritePointer(ch), n - dropped);
        Feed(before.get(), out, n - dropped);
    }
    if (offset < length)
    {
        offset += n;
        worked += (std::uint64_t) n;
        // With a limiter, one more call is needed for the flush, which adds nothing to the work
        // count.
        if (offset < length || limiter != nullptr)
            return false;
    }
    EndEncoding();
    return false;
}

void CodecTrial::EndEncoding()
{
    writer.reset(); // completes the stream
    // The reader uses the encoded bytes in place, so they must stay untouched until the decoder is
    // gone.
    decoder.reset(format.createReaderFor(new juce::MemoryInputStream(encoded, false), true));
    decoded = 0;
    // The skipped decode is not counted, so the reported work then ends below Work().
    if (decoder == nullptr || decoder->lengthInSamples <= 0)
    {
        // Nothing to decode: the next excerpt follows.
        decoder.reset();
        ++index;
        offset = 0;
    }
}

void CodecTrial::DecodeStep(std::uint64_t& worked)
{
    const int n = static_cast<int>(std::min<juce::int64>(stepSamples, decoder->lengthInSamples - decoded));
    juce::AudioBuffer<float> block(work.getArrayOfWritePointers(), channels, n);
    decoder->read(&block, 0, n, decoded, true, true);
    afterPeaks->Add(block, n);
    Feed(after.get(), block, n);
    decoded += n;
    // The decoder's length may differ from the excerpt's by the codec's padding; the work counts the excerpt.
    const auto length = (juce::int64) excerpts[(size_t) index].getNumSamples();
    // For an excerpt of 96000 decoded as 98304, the sixth block starts at 81920 and counts 14080
    // of its 16384 samples.
    worked += (std::uint64_t) juce::jlimit<juce::int64>(0, n, length - (decoded - n));
    if (decoded < decoder->lengthInSamples)
        return;
    decoder.reset();
    ++index;
    offset = 0;
}

void CodecTrial::Finish()
{
    running = false;
    ++runs;
    double in = 0.0, out = 0.0;
    // Silence measures as minus infinity, and subtracting such readings would give no usable
    // shift.
    if (ebur128_loudness_global(before.get(), &in) == EBUR128_SUCCESS
        && ebur128_loudness_global(after.get(), &out) == EBUR128_SUCCESS && std::isfinite(in) && std::isfinite(out))
        shift = out - in;
    encodedPeak = beforePeaks->PeakDb();
    decodedPeak = afterPeaks->PeakDb();
}

} // namespace plexo
