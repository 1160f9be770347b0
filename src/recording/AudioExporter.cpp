#include "recording/AudioExporter.h"
#include "core/FolderListing.h"
#include "core/PathBytes.h"

#include "audio/formats/PlayableSound.h"
#include "audio/formats/SafeWavAudioFormat.h"

#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "audio/formats/RecordingMarkers.h"
#include "audio/streams/ClockSetWake.h"
#include "platform/files/FilesPlatform.h"
#include "core/RandomBits.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr int maxRenameTries = 10000;

/** Why the sources of an item cannot be exported, from what its reader found when it opened them (the
    first path it could not open, or files that hold not one frame together). */
juce::String SourcesProblem(const FileInputAudioStream& reader, const juce::StringArray& sources)
{
    if (sources.isEmpty())
        return TRANS("There is nothing to export.");
    const auto nameOf = [](const juce::String& path) {
        const auto name = plexo::FileOfStoredPath(path).getFileName();
        return name.isEmpty() ? path : name;
    };
    const auto problem = reader.GetOpenProblem();
    if (problem.index >= 0 && problem.index < sources.size())
    {
        const auto name = nameOf(sources[problem.index]);
        return problem.missing ? TRANS("The recording \"%s\" is missing.").replace("%s", name)
                               : TRANS("The recording \"%s\" cannot be read as sound.").replace("%s", name);
    }
    // Every file opens, and all of them together hold not one frame: there is nothing to write.
    return TRANS("The recording \"%s\" holds no sound.").replace("%s", nameOf(sources[0]));
}

/** Whether a job is brought to a loudness target (not only held under a ceiling). */
bool HasTarget(const AudioExporter::Loudness& l, int32_t lufs)
{
    return l.normalise && lufs < 0 && std::isfinite(l.integrated);
}

/** How far an item stays off its target, in words: short of it (or over), and the bound that stopped it. */
juce::String HowFarOff(double lu, bool boundReached)
{
    auto text = (lu >= 0.0 ? TRANS("%s LU short of it") : TRANS("%s LU over it")).replace("%s", juce::String(std::abs(lu), 1));
    if (boundReached)
        text << TRANS(", as the limiter would take back more than the %s dB of gain it may add")
                    .replace("%s", juce::String(AudioExporter::maxCorrection, 0));
    return text;
}

/** Why an item is not limited to its target: what the limiter would do to its sound. */
juce::String HowItWouldSound(double unscaled, double highRise)
{
    if (highRise > AudioExporter::cleanHighRiseDb)
        return TRANS("the limiter would change its sound, lifting what lies above 300 Hz by %s dB against the rest")
            .replace("%s", juce::String(highRise, 1));
    if (-highRise > AudioExporter::cleanHighRiseDb)
        return TRANS("the limiter would change its sound, lowering what lies above 300 Hz by %s dB against the rest")
            .replace("%s", juce::String(-highRise, 1));
    return TRANS("the limiter would distort it (%s dB of the sound where it is turned down most would not be the recording)")
        .replace("%s", juce::String(unscaled, 1));
}

juce::File TemporaryFor(const juce::File& target)
{
    const juce::String hex = juce::String::toHexString((juce::int64) plexo::RandomBits64());
    return target.getSiblingFile("." + target.getFileNameWithoutExtension() + "-" + hex + ".partial"
                                 + target.getFileExtension());
}

} // namespace

AudioExporter::Loudness::~Loudness()
{
    if (meter != nullptr)
        ebur128_destroy(&meter);
}

void AudioExporter::Loudness::FilterLikeTheCodec(juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (!codecLowpassOn)
        return;
    for (int ch = 0; ch < std::min(block.getNumChannels(), 2); ++ch)
        for (int section = 0; section < 2; ++section)
            codecLowpass[(size_t) (2 * ch + section)].processSamples(block.getWritePointer(ch), numSamples);
}

void AudioExporter::Loudness::ResetCodecLowpass() noexcept
{
    for (auto& f : codecLowpass)
        f.reset();
}

bool AudioExporter::Job::Written() const noexcept
{
    return position >= Length() && (loudness == nullptr || loudness->limiter == nullptr || tailWritten);
}

AudioExporter::AudioExporter(juce::TimeSliceThread& t, juce::AudioFormatManager& f)
    : thread(t), formats(f), self(std::make_shared<AudioExporter*>(this))
{
    workBuffer.setSize(maxChannels, blockSize);
    interleaved.assign((size_t) maxChannels * blockSize, 0.0f);
    ClockSetWake::Add(thread, *this);
}

AudioExporter::~AudioExporter()
{
    ClockSetWake::Remove(*this);
    thread.removeTimeSliceClient(this);
    *self = nullptr; // posted steps that arrive later find no exporter
    jobs.clear();
}

int AudioExporter::QualityOptionFor(const ExportSettings& s)
{
    if (s.extension == ".wav")
        return 0;
    switch (s.kbps)
    {
    case 192: return 1;
    case 256: return 2;
    case 320: return 3;
    default: return 0;
    }
}

juce::File AudioExporter::OutputFileFor(const juce::String& destination, const juce::String& extension)
{
    if (!juce::File::isAbsolutePath(destination))
        return {};
    const juce::File dest(destination);
    return dest.getParentDirectory().getNonexistentChildFile(dest.getFileNameWithoutExtension(), extension, false);
}

AudioExporter::LoudnessDecision AudioExporter::Decide(bool normalise, int32_t lufs, double integrated, double truePeak,
                                                     double ceiling)
{
    LoudnessDecision d;
    if (normalise)
    {
        if (lufs < 0 && std::isfinite(integrated))
        {
            d.gain = lufs - integrated;
            d.limiter = d.gain + truePeak > ceiling;
        }
        else if (truePeak > ceiling)
        {
            // No loudness to bring to the target (too short, or nothing passes the gates): the peaks are
            // still held under the ceiling, by plain attenuation.
            d.gain = ceiling - truePeak;
        }
    }
    else if (truePeak > 0.0)
    {
        d.gain = -truePeak;
    }
    return d;
}

double AudioExporter::LimiterCeilingFor(const juce::String& extension)
{
    // Below the decision's ceiling by a margin for the gain changing between samples. An MP3 decoder's
    // filters add overshoot: a codec trial before the first write lowers this where they add more.
    return extension == ".wav" ? DecisionCeilingFor(extension) - 0.3 : ceilingDbtp - 0.5;
}

double AudioExporter::DecisionCeilingFor(const juce::String& extension)
{
    // True-peak meters disagree by a few tenths of a dB (their upsampling filters differ): the ceiling
    // holds by every common one only with that much to spare.
    return extension == ".wav" ? ceilingDbtp - meterMargin : LimiterCeilingFor(extension);
}

ebur128_state* AudioExporter::CreateMeter(int channels, double rate, bool loudnessOnly)
{
    if (channels < 1 || channels > 64 || !(rate >= 16.0 && rate <= 2822400.0))
        return nullptr;
    auto* meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                               loudnessOnly ? EBUR128_MODE_I
                                            : EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                                                  | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK);
    if (meter == nullptr)
        return nullptr;
    ebur128_set_channel(meter, 0, EBUR128_LEFT);
    if (channels == 2)
        ebur128_set_channel(meter, 1, EBUR128_RIGHT);
    return meter;
}

void AudioExporter::FeedMeter(ebur128_state* meter, const juce::AudioBuffer<float>& block, int n, float* dest)
{
    const int c = block.getNumChannels();
    if (meter == nullptr || c <= 0 || n <= 0)
        return;
    for (int k = 0; k < c; ++k)
    {
        const float* src = block.getReadPointer(k);
        for (int s = 0; s < n; ++s)
        {
            dest[(size_t) s * (size_t) c + (size_t) k] = src[s];
        }
    }
    ebur128_add_frames_float(meter, dest, static_cast<size_t>(n));
}

void AudioExporter::Export(const std::vector<ExportItem>& items, const juce::File& made)
{
    jobs.clear();
    ++generation;
    RemoveMadeFolderIfEmpty(); // an earlier export's, when its final step has not come yet
    madeFolder = made;

    const ExportSettings s = settings.Get();
    juce::StringPairArray baseMetadata;
    baseMetadata.set(talo::LAMEEncoderAudioFormat::ignoreSeekTableKey, juce::String());

    for (const auto& item : items)
    {
        auto job = std::make_unique<Job>();
        job->reader = std::make_unique<FileInputAudioStream>(thread, formats, true);
        job->reader->paths.Set(item.sources);
        // What the export decides on is what its reader opened: the first file's channels and sample type.
        const auto source = job->reader->GetFileFormat();
        if (job->reader->totalLength.load() == 0)
            job->refusal = SourcesProblem(*job->reader, item.sources); // readable but empty is no export either
        const int c = job->reader->totalLength.load() > 0 ? juce::jmin(source.numChannels, maxChannels) : 0;
        job->channels = c;
        job->reader->bufferSize.Set((uint64_t) blockSize);
        job->reader->sampleRate.Set(s.sampleRate);

        job->target = OutputFileFor(item.destination, s.extension);
        job->writer = std::make_unique<FileOutputAudioStream>(thread, formats);
        auto& w = *job->writer;
        w.metadata.Set(baseMetadata);
        w.bitsPerSample.Set(s.bitDepth);
        w.qualityOptionIndex.Set(QualityOptionFor(s));
        w.numChannels.Set((uint64_t) c);
        w.bufferSize.Set((uint64_t) blockSize);
        w.sampleRate.Set(s.sampleRate);
        if (job->target != juce::File() && c > 0)
        {
            job->temporary = TemporaryFor(job->target);
            w.path.Set(job->temporary.getFullPathName());
        }
        if (job->refusal.isEmpty() && c > 0 && !w.IsOpen())
            job->refusal = TRANS("The file \"%s\" cannot be written.").replace("%s", job->target.getFullPathName());

        const bool normalise = s.lufs != 0 && item.normalise;
        const bool isFloat32 = source.floatingPoint && source.bitsPerSample == 32;
        const bool floatProtection = isFloat32 && (s.bitDepth != 32 || s.extension != ".wav");
        if (normalise || floatProtection)
        {
            // No meter (a rate or width the library refuses) means no loudness stage.
            if (auto* meter = CreateMeter(c, s.sampleRate))
            {
                job->loudness = std::make_unique<Loudness>();
                job->loudness->meter = meter;
                job->loudness->normalise = normalise;
                job->loudness->channels = c;
                job->loudness->peaks = std::make_unique<plexo::TruePeakMeter>(c);
                // A fourth-order Butterworth at the encoder's cut-off stands in for what it drops.
                const double cutoff = s.extension == ".wav"
                                          ? 0.0
                                          : talo::LAMEEncoderAudioFormat::LowpassFor(s.sampleRate, (unsigned) c, QualityOptionFor(s));
                if (normalise && cutoff > 0.0 && cutoff < s.sampleRate * 0.49)
                {
                    for (size_t k = 0; k < job->loudness->codecLowpass.size(); ++k)
                        job->loudness->codecLowpass[k].setCoefficients(
                            juce::IIRCoefficients::makeLowPass(s.sampleRate, cutoff, k % 2 == 0 ? 0.5412 : 1.3066));
                    job->loudness->codecLowpassOn = true;
                }
            }
        }

        job->start = 0;
        job->end = job->reader->GetLength();
        if (c == 0)
            job->end = 0;
        jobs.push_back(std::move(job));
    }

    progress.Set(0.0);
    failure.clear();
    keepWritten = false;
    failureReason.clear();
    state.store(Preparing);
    cancel.store(false);
    thread.addTimeSliceClient(this);
    started(static_cast<State>(state.load()));
}

int AudioExporter::useTimeSlice()
{
    const auto current = static_cast<State>(state.load());
    if (cancel.load() && current != Cancelled && current != Done && current != Failed && current != Idle)
        SetState(Cancelled);

    switch (static_cast<State>(state.load()))
    {
    case Idle: thread.removeTimeSliceClient(this); break;
    case Preparing: StepPreparing(); break;
    case Measuring: StepMeasuring(); break;
    case Writing: StepWriting(); break;
    case Markers: StepMarkers(); break;
    case Cancelled: StepCancelled(); break;
    case Done: StepFinished(Done); break;
    case Failed: StepFinished(Failed); break;
    }
    return 0;
}

void AudioExporter::StepPreparing()
{
    bool anyLoudness = false;
    for (auto& job : jobs)
    {
        if (job->refusal.isNotEmpty())
        {
            Fail(job->refusal);
            return;
        }
        anyLoudness = anyLoudness || job->loudness != nullptr;
    }
    totalSamples = 0;
    const auto s = settings.Get();
    auto* mp3 = s.extension == ".mp3" ? formats.findFormatForFileExtension(".mp3") : nullptr;
    for (auto& job : jobs)
    {
        job->reader->SetPosition(job->start, true);
        job->position = 0;
        // An item with a loudness stage is measured, written and (when its level changes) read back. A
        // normalised MP3 has its codec tried on excerpts first, so that one write most often holds.
        job->checkCounted = job->loudness != nullptr;
        job->reserve = 0;
        totalSamples += job->Length() * (job->loudness != nullptr ? 3u : 1u);
        auto* l = job->loudness.get();
        if (mp3 != nullptr && l != nullptr && l->normalise && s.lufs < 0 && job->channels > 0)
        {
            l->trial = std::make_unique<plexo::CodecTrial>(*mp3, s.sampleRate, job->channels, QualityOptionFor(s),
                                                           job->Length());
            // Until its read-back has judged it, a share of the bar stays for the rewrites that may follow: two
            // passes' worth, given back at once when none does.
            job->reserve = 2 * job->Length();
            totalSamples += job->reserve;
        }
    }
    // A share more than the passes (a thousandth, for the markers and the renames): the bar reaches the end
    // only with the final step.
    samplesLeft = totalSamples + std::max<uint64_t>(1, totalSamples / 1000);
    progressPosted = 0.0;
    SetState(anyLoudness ? Measuring : Writing);
}

void AudioExporter::StepMeasuring()
{
    uint64_t count = 0;
    bool allMeasured = true;
    for (auto& job : jobs)
    {
        auto* l = job->loudness.get();
        if (l == nullptr || !l->measuring || job->missed.isNotEmpty())
            continue;
        allMeasured = false;
        if (l->trialRunning)
        {
            // The trial moves the bar as it goes, by the blocks it encodes and decodes.
            uint64_t worked = 0;
            const bool over = l->trial->Step(worked);
            const uint64_t done = std::min(worked, l->trialCounted);
            l->trialCounted -= done;
            count += done;
            if (over)
                TrialDone(*job);
            continue;
        }
        auto& reader = *job->reader;
        if (reader.readError.load())
        {
            Fail(TRANS("A recording could not be read to its end."));
            return;
        }
        const int n = static_cast<int>(std::min<uint64_t>(job->Length() - job->position, blockSize));
        if (n == 0)
        {
            FinishMeasuring(*job);
            if (state.load() == Failed)
                return;
            continue;
        }
        if (!plexo::HasReady(reader.GetNumReady(), n))
        {
            if (reader.endReached.load() && !plexo::HasReady(reader.GetNumReady(), n))
            {
                Fail(TRANS("A recording ends before its length.")); // the source ends short of its length
                return;
            }
            continue;
        }
        juce::AudioBuffer<float> block(workBuffer.getArrayOfWritePointers(), job->channels, n);
        reader.Read(block);
        if (l->correctionPasses == 0 && l->trial != nullptr && l->trial->Runs() == 0)
            l->trial->Capture(block, n, job->position);
        if (l->limiter != nullptr)
        {
            // A correction pass measures what the write pass will write.
            block.applyGain(static_cast<float>(std::pow(10.0, l->gain / 20.0)));
            l->limiter->Process(block);
        }
        l->FilterLikeTheCodec(block, n);
        FeedMeter(l->meter, block, n, interleaved.data());
        if (l->correctionPasses == 0)
            l->peaks->Add(block, n);
        job->position += (uint64_t) n;
        count += (uint64_t) n;
    }
    PostProgress(count);
    if (allMeasured)
        SetState(Writing);
}

void AudioExporter::StartLimiter(Job& job)
{
    auto& l = *job.loudness;
    const auto s = settings.Get();
    l.limiter = std::make_unique<plexo::TruePeakLimiter>(
        l.channels, s.sampleRate, LimiterCeilingFor(s.extension) - job.ceilingCut,
        plexo::TruePeakLimiter::defaultLookAheadMs, plexo::TruePeakLimiter::defaultReleaseMs,
        plexo::TruePeakLimiter::defaultHoldMs, job.Length());
    job.limiterSkip = l.limiter->Latency();
}

void AudioExporter::RestartPass(Job& job)
{
    job.loudness->ResetCodecLowpass();
    job.position = 0;
    // One restart, taken by the read-ahead as a whole. A seek after it would move the reading again without
    // emptying the ring, so a block the read-ahead had already put there from the restart would be read twice.
    job.reader->Reset();
    if (job.start != 0)
        job.reader->SetPosition(job.start, true);
}

void AudioExporter::FinishMeasuring(Job& job)
{
    auto& l = *job.loudness;
    const int32_t lufs = settings.Get().lufs;
    if (l.correctionPasses == 0)
    {
        l.aim = lufs;
        l.integrated = -std::numeric_limits<double>::infinity();
        if (l.normalise)
        {
            double v = 0.0;
            if (ebur128_loudness_global(l.meter, &v) == EBUR128_SUCCESS)
                l.integrated = v;
        }
        double peak = 0.0;
        for (int ch = 0; ch < l.channels; ++ch)
        {
            double p = 0.0;
            if (ebur128_true_peak(l.meter, (unsigned) ch, &p) == EBUR128_SUCCESS)
                peak = std::max(peak, p);
        }
        l.truePeak = peak > 0.0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
        for (int ch = 0; ch < l.channels; ++ch)
        {
            double p = 0.0;
            if (ebur128_sample_peak(l.meter, (unsigned) ch, &p) == EBUR128_SUCCESS && p > 1.0)
                l.overs = true;
        }
        // The library upsamples four times with a short filter and reads full-band material up to a dB low.
        l.truePeak = std::max(l.truePeak, l.peaks->PeakDb());
        // Long enough to be measured, and nothing louder than the meter's gates: there is no loudness to bring
        // to the target. Written as it is it would pass for normalised; it is named instead.
        if (l.normalise && lufs < 0 && !std::isfinite(l.integrated)
            && (double) job.Length() >= gatingBlockSeconds * settings.Get().sampleRate)
        {
            Miss(job, TRANS("nothing to measure: no part of it is louder than the loudness meter's gates (-70 LUFS)"));
            return;
        }
        // An MP3's decoder adds to the peaks: it is limited from the limiter's lower ceiling on.
        const auto extension = settings.Get().extension;
        const double ceiling = DecisionCeilingFor(extension);
        const auto d = Decide(l.normalise, lufs, l.integrated, l.truePeak, ceiling);
        l.gain = d.gain;
        if (d.limiter && l.gain != 0.0)
            StartLimiter(job);
        if (TrialDue(job))
        {
            // The codec is tried at the plain gain before any correction: the passes that follow aim for its
            // shift of the loudness from their start, so that one round of them lands on it.
            StartTrial(job);
            RestartPass(job);
            return;
        }
    }
    else
    {
        // The limiter took loudness away: measure what it left and make up the difference.
        double measured = 0.0;
        const double miss = ebur128_loudness_global(l.meter, &measured) == EBUR128_SUCCESS && std::isfinite(measured)
                                ? l.aim - measured
                                : 0.0;
        // What the limiter did to the sound at this gain: a gain that needs more of it than it can do cleanly
        // is not taken, and when the target needs at least this gain the item cannot be brought there.
        const double unscaled = l.limiter->UnscaledDb();
        const double highRise = l.limiter->HighShareRiseDb();
        // Samples beyond full scale (a float source's overs) must be held under the ceiling at any gain, even
        // none: what the limiter does to hold them is not the target's doing, and such an item is not refused.
        // The balance above 300 Hz may move by the bound either way: riding down a kick's peaks ducks the hats
        // and the snare over it as surely as riding down a low tone lifts the bed beside it.
        const bool clean = l.overs || (unscaled <= cleanUnscaledDb && std::abs(highRise) <= cleanHighRiseDb);
        if (!clean && miss > -correctionTolerance)
        {
            Miss(job, HowItWouldSound(unscaled, highRise));
            return;
        }
        // Limiting takes back part of any gain added: step by the slope the last two passes showed.
        double slope = 1.0;
        if (l.correctionPasses > 1 && l.gain != l.lastGain)
            slope = std::clamp((measured - l.lastMeasured) / (l.gain - l.lastGain), 0.1, 1.0);
        const double next = l.gain + std::min(miss / slope, maxCorrectionStep);
        if (clean && (l.correctionPasses == 1 || !l.bestClean || std::abs(miss) < std::abs(l.bestMiss)))
        {
            l.bestGain = l.gain;
            l.bestMiss = miss;
            l.bestClean = true;
            l.bestUnscaled = unscaled;
            l.bestHighRise = highRise;
        }
        else if (l.correctionPasses == 1)
        {
            l.bestGain = l.gain;
            l.bestMiss = miss;
            l.bestClean = false;
            l.bestUnscaled = unscaled;
            l.bestHighRise = highRise;
        }
        if (std::abs(miss) > correctionTolerance && l.correctionPasses < maxCorrectionPasses
            && next - (lufs - l.integrated) <= maxCorrection)
        {
            l.lastGain = l.gain;
            l.lastMeasured = measured;
            l.gain = next;
        }
        else
        {
            // The bound, when that is what stopped the corrections, is said with the miss.
            l.boundReached = std::abs(miss) > correctionTolerance && l.correctionPasses < maxCorrectionPasses
                             && next - (lufs - l.integrated) > maxCorrection;
            l.gain = l.bestGain; // as close as the ceiling lets it come
            l.correctionPasses = maxCorrectionPasses;
            if (!l.bestClean)
            {
                Miss(job, HowItWouldSound(l.bestUnscaled, l.bestHighRise));
                return;
            }
            // Said, not written: an item written is at its target. One the bound stopped short is held to what its
            // read-back will accept: that reads what these passes found (less the codec's shift, which the aim
            // holds already), and a rewrite could not bring it closer, as it may only aim the same way again or
            // lower the ceiling, which costs loudness.
            const double accepted = l.boundReached ? targetTolerance - checkLoudnessMargin : targetTolerance;
            if (std::abs(l.bestMiss) > accepted)
            {
                Miss(job, HowFarOff(l.bestMiss, l.boundReached));
                return;
            }
        }
        StartLimiter(job); // a fresh one for the next pass
    }

    const bool correct = l.limiter != nullptr && l.normalise && l.correctionPasses < maxCorrectionPasses;
    if (correct)
    {
        ++l.correctionPasses;
        if (auto* meter = CreateMeter(l.channels, settings.Get().sampleRate, true))
        {
            ebur128_destroy(&l.meter);
            l.meter = meter;
            samplesLeft += job.Length();
        }
        else
        {
            MeasuringDone(job);
        }
    }
    else
    {
        MeasuringDone(job);
    }
    RestartPass(job);
}

void AudioExporter::MeasuringDone(Job& job)
{
    auto& l = *job.loudness;
    if (TrialDue(job))
    {
        StartTrial(job); // still measuring: the codec is tried first
        return;
    }
    l.measuring = false;
    // The loudness the passes found for the gain written: its output should read so, less what the codec moves.
    l.expected = l.limiter != nullptr && l.correctionPasses > 0 ? l.aim - l.bestMiss : l.integrated + l.gain;
    if (job.checkCounted && !CheckDue(job))
    {
        // No read-back, and so no rewrite: the bar moves on by their shares.
        job.checkCounted = false;
        Advance(job.Length() + std::exchange(job.reserve, 0));
    }
}

bool AudioExporter::TrialDue(const Job& job) const
{
    const auto* l = job.loudness.get();
    // Once at the plain gain; and a limited item once more at the gain its corrections found, for the peaks: the
    // deeper the limiter rides the sound, the further the codec's decoder lifts them over its ceiling.
    return l != nullptr && l->trial != nullptr && !l->trialRunning && HasTarget(*l, settings.Get().lufs)
           && l->gain != 0.0
           && (l->trial->Runs() == 0 || (l->trial->Runs() == 1 && l->limiter != nullptr && l->correctionPasses > 0));
}

void AudioExporter::StartTrial(Job& job)
{
    auto& l = *job.loudness;
    const auto s = settings.Get();
    l.trial->Begin(l.gain, l.limiter != nullptr, LimiterCeilingFor(s.extension) - job.ceilingCut,
                   l.codecLowpassOn ? l.codecLowpass.data() : nullptr, l.codecLowpassOn ? (int) l.codecLowpass.size() : 0);
    l.trialRunning = true;
    l.trialCounted = l.trial->Work();
    samplesLeft += l.trialCounted;
}

void AudioExporter::TrialDone(Job& job)
{
    auto& l = *job.loudness;
    const auto s = settings.Get();
    l.trialRunning = false;
    PostProgress(std::exchange(l.trialCounted, 0)); // what the steps did not count (a decoder's shorter output)
    const double shift = l.trial->LoudnessShift();
    l.codecPeak = l.trial->DecodedPeak();
    l.codecShift = std::isfinite(shift) ? shift : 0.0;

    // What the passes aim at: the target less what the codec moves; the peaks the codec gives back must stay
    // under the read-back's limit with a margin, as the excerpts are only a part of the item.
    const double aim = s.lufs - l.codecShift;
    const double limit = ceilingDbtp - checkMargin - trialPeakMargin;
    const double over = l.codecPeak > limit ? l.codecPeak - limit : 0.0;
    bool again = false;
    if (over > 0.0)
    {
        if (l.limiter != nullptr)
            job.ceilingCut += over + 0.1;
        else
            job.ceilingCut = std::max(0.0, LimiterCeilingFor(s.extension) - (l.truePeak + l.gain - over - 0.1));
        again = true;
    }
    // A limited item's corrections are still to come: they aim for the codec's shift from their first pass. An
    // item the plain gain leaves under the ceiling takes the shift as a gain, unless that lifts its peaks over.
    const double change = aim - l.aim;
    if (l.limiter != nullptr)
        again = again || l.trial->Runs() == 1 || std::abs(change) > correctionTolerance;
    else
        again = again || l.gain + change + l.truePeak > DecisionCeilingFor(s.extension);
    if (!again && l.limiter != nullptr)
    {
        MeasuringDone(job); // tried again at the gain found: the peaks hold, the passes' aim holds
        return;
    }
    l.aim = aim;
    l.gain += change;
    if (again)
    {
        BeginCorrection(job); // measured again under the new aim and ceiling
        RestartPass(job);
        return;
    }
    MeasuringDone(job);
}

void AudioExporter::Miss(Job& job, const juce::String& how)
{
    Advance(CountedLeft(job));
    job.missed = how;
    job.check.reset();
    if (job.loudness != nullptr)
    {
        job.loudness->measuring = false;
        job.loudness->trialRunning = false;
    }
    Discard(job); // nothing of it is written
}

uint64_t AudioExporter::CountedLeft(const Job& job) const
{
    const uint64_t length = job.Length();
    const auto* l = job.loudness.get();
    uint64_t left = job.reserve + (l != nullptr ? l->trialCounted : 0u);
    if (l != nullptr && l->measuring)
        left += length - std::min(length, job.position) + length; // this pass, and the write
    else if (!job.Written())
        left += length - std::min(length, job.position);
    if (job.checkCounted)
        left += length - (uint64_t) std::clamp<juce::int64>(job.checkPosition, 0, (juce::int64) length);
    return left;
}

void AudioExporter::Advance(uint64_t unneeded)
{
    // What is left less a share: the markers and the renames still move the bar to its end.
    const uint64_t tail = std::max<uint64_t>(1, totalSamples / 1000);
    const uint64_t room = samplesLeft > tail ? samplesLeft - tail : 0;
    PostProgress(std::min(unneeded, room));
}

juce::String AudioExporter::MissedReason() const
{
    const auto s = settings.Get();
    juce::StringArray lines;
    int written = 0;
    for (const auto& job : jobs)
    {
        if (job->missed.isNotEmpty())
            lines.add("\"" + job->target.getFileName() + "\": " + job->missed);
        else if (job->published)
            ++written;
    }
    if (lines.isEmpty())
        return {};
    auto head = TRANS("These cannot be brought to %d LUFS with their peaks under %s dBTP and were not written:");
    if (lines.size() == 1)
        head = TRANS("This cannot be brought to %d LUFS with its peaks under %s dBTP and was not written:");
    head = head.replace("%d", juce::String(s.lufs)).replace("%s", juce::String(ceilingDbtp, 1));
    auto text = head + "\n" + lines.joinIntoString("\n");
    if (written > 0)
        text << "\n" << (written == 1 ? TRANS("The other item was written.") : TRANS("The %d other items were written.").replace("%d", juce::String(written)));
    return text;
}

void AudioExporter::BeginCorrection(Job& job)
{
    auto& l = *job.loudness;
    if (auto* meter = CreateMeter(l.channels, settings.Get().sampleRate, true))
    {
        ebur128_destroy(&l.meter);
        l.meter = meter;
    }
    l.correctionPasses = 1; // the first pass of a new round: it sets the best so far
    l.measuring = true;
    StartLimiter(job);
    samplesLeft += job.Length();
    SetState(Measuring);
}

bool AudioExporter::WriteJobBlock(Job& job, uint64_t& count)
{
    auto& reader = *job.reader;
    auto& writer = *job.writer;
    auto* l = job.loudness.get();
    plexo::TruePeakLimiter* limiter = l != nullptr ? l->limiter.get() : nullptr;
    const int c = job.channels;

    const int n = static_cast<int>(std::min<uint64_t>(job.Length() - job.position, blockSize));
    if (n == 0)
    {
        if (limiter == nullptr || job.tailWritten)
            return true;
        // Flush the look-ahead: zeros in, the item's last samples out.
        const int tail = limiter->Latency();
        if (writer.GetFreeSpace() < tail)
            return true;
        juce::AudioBuffer<float> block(workBuffer.getArrayOfWritePointers(), c, tail);
        block.clear();
        limiter->Process(block);
        writer.Write(block);
        job.tailWritten = true;
        return true;
    }

    if (!plexo::HasReady(reader.GetNumReady(), n))
        return !(reader.endReached.load() && !plexo::HasReady(reader.GetNumReady(), n));
    if (writer.GetFreeSpace() < n)
        return true;

    juce::AudioBuffer<float> block(workBuffer.getArrayOfWritePointers(), c, n);
    reader.Read(block);
    if (l != nullptr && l->gain != 0.0)
    {
        const float factor = std::pow(10.0f, static_cast<float>(l->gain / 20.0));
        if (factor != 1.0f)
            block.applyGain(factor);
        if (limiter != nullptr)
            limiter->Process(block);
    }
    const int skip = std::min(job.limiterSkip, n);
    job.limiterSkip -= skip;
    if (skip < n)
    {
        const juce::AudioBuffer<float> out(workBuffer.getArrayOfWritePointers(), c, skip, n - skip);
        writer.Write(out);
    }
    job.position += (uint64_t) n;
    count += (uint64_t) n;
    return true;
}

bool AudioExporter::CheckDue(const Job& job)
{
    const auto* l = job.loudness.get();
    return l != nullptr && l->gain != 0.0;
}


void AudioExporter::CheckJobBlock(Job& job, uint64_t& count)
{
    const auto s = settings.Get();
    auto& l = *job.loudness;
    const bool target = HasTarget(l, s.lufs);
    if (job.check == nullptr)
    {
        job.writer->Reset(); // completes the file
        job.check.reset(formats.createReaderFor(job.temporary));
        if (job.check == nullptr)
        {
            Fail(TRANS("The file \"%s\" cannot be written.").replace("%s", job.target.getFullPathName()));
            return;
        }
        job.checkPeaks = std::make_unique<plexo::TruePeakMeter>(job.channels);
        job.checkLoudness.reset(target ? CreateMeter(job.channels, s.sampleRate, true) : nullptr);
        job.checkPosition = 0;
        if (!job.checkCounted)
        {
            samplesLeft += job.Length();
            job.checkCounted = true;
        }
    }

    const int n = static_cast<int>(std::min<juce::int64>(job.check->lengthInSamples - job.checkPosition, blockSize));
    if (n > 0)
    {
        juce::AudioBuffer<float> block(workBuffer.getArrayOfWritePointers(), job.channels, n);
        job.check->read(&block, 0, n, job.checkPosition, true, true);
        job.checkPeaks->Add(block, n);
        if (job.checkLoudness != nullptr)
            FeedMeter(job.checkLoudness.get(), block, n, interleaved.data());
        // The pass counts as long as the item, whatever the decoder gives.
        const auto counted = (juce::int64) job.Length();
        count += (uint64_t) juce::jlimit<juce::int64>(0, n, counted - job.checkPosition);
        job.checkPosition += n;
        return;
    }
    if (job.checkPosition < (juce::int64) job.Length())
        count += job.Length() - (uint64_t) job.checkPosition;

    // What the file holds, measured after the last change to its level: its true peak by this program's finest
    // reading, with the meters' margin, and its loudness.
    double peak = job.checkPeaks->PeakDb();
    double loudness = std::numeric_limits<double>::quiet_NaN();
    if (job.checkLoudness != nullptr)
    {
        double v = 0.0;
        if (ebur128_loudness_global(job.checkLoudness.get(), &v) == EBUR128_SUCCESS && std::isfinite(v))
            loudness = v;
    }
    job.check.reset();
    job.checkLoudness.reset();
    job.checkCounted = false;
    if (readBackForTests)
        readBackForTests(peak, loudness);

    // A float source's output is held at full scale; a normalised one under the ceiling.
    const double limit = l.normalise ? ceilingDbtp - checkMargin : fullScaleTolerance;
    const double over = peak > limit ? peak - limit : 0.0;
    const double miss = target && std::isfinite(loudness) ? s.lufs - loudness : 0.0;
    if (over == 0.0 && std::abs(miss) <= targetTolerance - checkLoudnessMargin)
    {
        job.checked = true;
        Advance(std::exchange(job.reserve, 0)); // no further rewrite: the bar moves on by their share
        return;
    }
    if (job.rewrites >= maxRewrites)
    {
        if (target)
        {
            Miss(job, std::abs(miss) > targetTolerance - checkLoudnessMargin
                          ? HowFarOff(miss, false)
                          : TRANS("its peaks %s dB over the ceiling").replace("%s", juce::String(over + checkMargin, 1)));
            return;
        }
        const double shownCeiling = l.normalise ? ceilingDbtp : 0.0;
        Fail(TRANS("The recording cannot be written with its peaks under %s dBTP.").replace("%s", juce::String(shownCeiling, 1)));
        return;
    }
    Rewrite(job, over, loudness);
}

void AudioExporter::Rewrite(Job& job, double over, double loudness)
{
    const auto s = settings.Get();
    auto& l = *job.loudness;
    const bool target = HasTarget(l, s.lufs);
    ++job.rewrites;

    // The codec moves the loudness by about as much again: the passes aim that much to the other side.
    if (target && std::isfinite(loudness))
        l.aim = s.lufs - (loudness - l.expected);
    if (over > 0.0)
    {
        // Lower by what the check found over, and a little more: the limiter's ceiling when it holds the
        // peaks (or, for an item with a target, a limiter from now on), else the gain.
        const double cut = over + 0.1;
        if (l.limiter != nullptr)
            job.ceilingCut += cut;
        else if (target)
            job.ceilingCut = std::max(0.0, LimiterCeilingFor(s.extension) - (l.truePeak + l.gain - cut));
        else
            l.gain -= cut;
    }

    job.tailWritten = false;
    job.temporary.deleteFile();
    job.writer->path.Set(job.temporary.getFullPathName());
    RestartPass(job);
    // This rewrite is written and read back; the work of the rewrites that may still follow is counted too,
    // so that each moves the bar by an equal share and the bar jumps on by what proves unneeded.
    samplesLeft -= std::min(samplesLeft, std::exchange(job.reserve, 0));
    samplesLeft += 2 * job.Length();
    job.reserve = 3 * job.Length() * (uint64_t) (maxRewrites - job.rewrites);
    samplesLeft += job.reserve;
    job.checkCounted = true;

    if (target && (l.limiter != nullptr || over > 0.0))
    {
        BeginCorrection(job); // the gain that lands on the aim under the (new) ceiling is measured again
        return;
    }
    if (target)
    {
        l.gain += l.aim - l.expected;
        l.expected = l.aim;
    }
    else if (l.limiter != nullptr)
    {
        StartLimiter(job);
    }
}

void AudioExporter::StepWriting()
{
    uint64_t count = 0;
    bool allWritten = true;
    for (auto& job : jobs)
    {
        if (job->reader->readError.load())
        {
            Fail(TRANS("A recording could not be read to its end."));
            return;
        }
        if (job->Complete())
            continue;
        allWritten = false;
        if (job->Written())
        {
            if (CheckDue(*job))
                CheckJobBlock(*job, count);
            else
                job->checked = true;
            if (state.load() == Failed)
                return;
            continue;
        }
        // An output that never opened, or a disk that refuses the data, fails the export.
        if (!job->writer->IsOpen() || job->writer->HasWriteError())
        {
            Fail(TRANS("The file \"%s\" cannot be written.").replace("%s", job->target.getFullPathName()));
            return;
        }
        if (!WriteJobBlock(*job, count))
        {
            Fail(TRANS("A recording ends before its length."));
            return;
        }
    }
    PostProgress(count);
    if (allWritten)
        SetState(Markers);
}

bool AudioExporter::CloseAndPublish(Job& job)
{
    const juce::File temporary = job.temporary;
    job.writer.reset(); // completes the file
    if (temporary == juce::File() || !temporary.existsAsFile())
        return job.channels == 0; // a job with nothing to write has nothing to publish

    auto& files = plexo::files::GetFilesPlatform();
    juce::File target = job.target;
    for (int i = 0; i < maxRenameTries; ++i)
    {
        if (files.RenameNoReplace(temporary.getFullPathName(), target.getFullPathName()))
        {
            job.target = target;
            job.published = true;
            return true;
        }
        if (!target.exists())
            break; // not a name clash: the rename itself fails
        target = target.getParentDirectory().getNonexistentChildFile(job.target.getFileNameWithoutExtension(),
                                                                     job.target.getFileExtension(), false);
    }
    temporary.deleteFile();
    return false;
}

void AudioExporter::StepMarkers()
{
    for (auto& job : jobs)
    {
        if (job->writer == nullptr)
            continue;
        RecordingMarkers m;
        m.sampleRate = job->reader->sampleRate.Get();
        job->reader->ReadMarkers(m); // from the files the export read, not their paths again
        std::vector<RecordingMarkers::Marker> kept;
        for (auto marker : m.markers)
        {
            if (marker.position >= (double) job->start && marker.position <= (double) job->end)
            {
                marker.position -= (double) job->start;
                kept.push_back(marker);
            }
        }
        m.markers = std::move(kept);
        m.dropRegions.clear();

        const juce::File temporary = job->temporary;
        job->writer->Reset(); // completes the file before the markers go in
        if (!m.markers.empty() && temporary.existsAsFile())
            WriteWaveMarkers(temporary.getFullPathName(), m);
        if (!CloseAndPublish(*job))
        {
            Fail(TRANS("The file \"%s\" cannot be written.").replace("%s", job->target.getFullPathName()));
            return;
        }
    }
    const auto missed = MissedReason();
    if (missed.isNotEmpty())
    {
        // The items that met every promise stay; the reason names each that did not, and how far it stays.
        keepWritten = true;
        Fail(missed);
        return;
    }
    SetState(Done);
}

void AudioExporter::Discard(Job& job)
{
    job.writer.reset();
    if (job.temporary.existsAsFile())
        job.temporary.deleteFile();
}

void AudioExporter::StepCancelled()
{
    for (auto& job : jobs)
        Discard(*job);
    SetState(Done);
}

void AudioExporter::StepFinished(State s)
{
    // A failed export publishes nothing: an output cut short (or never written) would stand under the
    // export's name as if it were the recording.
    if (s == Failed)
        for (auto& job : jobs)
        {
            if (job->published && !keepWritten)
                job->target.deleteFile(); // an earlier track of this export, put in place by its rename
            Discard(*job);
        }

    const bool wasCancelled = cancel.load();
    const uint32_t gen = generation;
    posted = FinalStep { s, wasCancelled, s == Failed && !wasCancelled ? failure : juce::String() };
    juce::MessageManager::callAsync([weak = std::weak_ptr<AudioExporter*>(self), step = posted, gen] {
        auto alive = weak.lock();
        if (alive == nullptr || *alive == nullptr)
            return;
        auto& e = **alive;
        if (e.generation != gen)
            return;
        e.Finish(step);
    });
    cancel.store(false);
    SetState(Idle);
}

void AudioExporter::Finish(const FinalStep& f)
{
    const int32_t lufs = settings.Get().lufs;
    reports.clear();
    for (const auto& job : jobs)
    {
        ItemReport r;
        r.name = job->target.getFileName();
        r.rewrites = job->rewrites;
        r.missed = job->missed;
        if (const auto* l = job->loudness.get(); l != nullptr && HasTarget(*l, lufs))
        {
            r.normalised = true;
            r.integrated = l->integrated;
            r.plainGain = lufs - l->integrated;
            r.gain = l->gain;
            r.predicted = l->trial != nullptr && l->trial->Runs() > 0;
            r.codecShift = l->codecShift;
            if (l->correctionPasses > 0)
            {
                r.unscaledDb = l->bestUnscaled;
                r.highRiseDb = l->bestHighRise;
            }
        }
        reports.push_back(r);
    }
    jobs.clear(); // closes every stream
    RemoveMadeFolderIfEmpty();
    failureReason = f.reason;
    progress.Set(1.0);
    finished(f.cancelled ? Cancelled : f.state);
}

void AudioExporter::RemoveMadeFolderIfEmpty()
{
    const auto folder = madeFolder;
    madeFolder = juce::File();
    // Only a folder with nothing at all in it (hidden files count) goes; a removal that fails leaves it.
    if (folder != juce::File() && folder.isDirectory() && !folder.isSymbolicLink()
        && plexo::FolderIsEmpty(folder))
        folder.deleteFile();
}

void AudioExporter::CancelNow()
{
    // After this no slice runs: one under way has ended, and what it wrote is seen here.
    thread.removeTimeSliceClient(this);
    const auto s = static_cast<State>(state.load());
    if (s == Idle && jobs.empty())
        return;
    if (s != Idle)
    {
        if (s != Done && s != Failed)
            cancel.store(true);
        // One step to the end: a cancel deletes the outputs, a failure keeps what was written.
        while (state.load() != Idle)
            useTimeSlice();
        thread.removeTimeSliceClient(this);
    }
    ++generation; // the final step posted just now, or before, finds a newer export and does nothing
    Finish(posted);
}

void AudioExporter::Fail(const juce::String& reason)
{
    if (failure.isEmpty())
        failure = reason;
    SetState(Failed);
}

void AudioExporter::PostProgress(uint64_t count)
{
    if (totalSamples == 0 || count == 0)
        return;
    // Each sample takes an equal share of what is left, so a pass added on the way slows the bar down
    // instead of taking it past the end.
    const uint64_t left = std::max(samplesLeft, count);
    const double step = (1.0 - progressPosted) * static_cast<double>(count) / static_cast<double>(left);
    samplesLeft = left - count;
    progressPosted += step;
    const uint32_t gen = generation;
    juce::MessageManager::callAsync([weak = std::weak_ptr<AudioExporter*>(self), step, gen] {
        auto alive = weak.lock();
        if (alive == nullptr || *alive == nullptr || (*alive)->generation != gen)
            return;
        auto& p = (*alive)->progress;
        p.Set(p.Get() + step);
    });
}
