#pragma once
// Turns files into new files: a recording's tracks into WAV or MP3 exports (optionally normalised to a
// loudness target), or a user's sound into the pads' format. A background job on a time-slice thread.

#include "audio/streams/FileInputAudioStream.h"
#include "audio/streams/FileOutputAudioStream.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "recording/CodecTrial.h"
#include "recording/TruePeakLimiter.h"
#include "recording/TruePeakMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <ebur128.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <limits>
#include <vector>


/**
    Export() sets up one job per item (a reader over its sources, a writer, and a loudness stage where
    needed) and puts the exporter on the thread. Each time slice moves the state machine one step:
    1 rewinds and totals, 2 measures the normalised items (for a normalised MP3, then excerpts of it at the plain
    gain encoded and decoded in memory, so that what follows already aims for the codec's shift of the loudness
    and holds its peaks; and, for an item whose peaks need limiting, the limited result, correcting the gain
    until it lands on that aim, then its codec tried again at that gain for the peaks), 3 writes, then reads
    back every output
    whose level the export changed and measures what it holds (an MP3 decoder's output peaks where the
    encoder's input did not, and the codec moves the loudness): an output over the ceiling or off its target is
    measured and written again (back in 2 when its limiter's ceiling moved), until both hold or the passes run
    out, 4 copies markers and moves the finished files into place, 5 cancels, 6 done, 7 failed; 5, 6 and 7 post
    the final step to the message thread, which emits `finished` and sets `progress` to exactly 1. The progress
    counts every pass, the read-back ones included, and stays under 1 until that final step.

    Outputs are written to hidden temporary files beside their targets and renamed into place when complete
    (after the markers); a name taken in the meantime moves on to the next free one. A cancelled export leaves
    no file, and neither does a failed one (a source that cannot be read, an output that cannot be opened or
    written, a source that ends short of its length), save that an item which cannot reach its loudness target
    fails alone: it is not written, the others are, and the reason names each such item and why (how far it
    stays off under the ceiling; that the limiter would distort it, or change its sound, to get there; or that
    nothing in it passes the loudness meter's gates, so there is nothing to measure).

    The progress counts the work still to come: the rewrites still possible are counted once one is needed (so
    each moves the bar by an equal share), and work that proves unneeded moves the bar on at once.

    Items have at most two channels: wider sources are down-mixed to stereo by the reader's ring.
*/
class AudioExporter : private juce::TimeSliceClient
{
public:
    struct ExportSettings
    {
        juce::String extension;
        double sampleRate = 0.0;
        int32_t kbps = 0;
        int32_t bitDepth = 24;
        int32_t lufs = 0;

        bool operator==(const ExportSettings& o) const
        {
            return extension == o.extension && sampleRate == o.sampleRate && kbps == o.kbps && bitDepth == o.bitDepth
                && lufs == o.lufs;
        }
        bool operator!=(const ExportSettings& o) const { return !(*this == o); }
    };

    enum State : int32_t
    {
        Idle = 0,
        Preparing = 1,
        Measuring = 2,
        Writing = 3,
        Markers = 4,
        Cancelled = 5,
        Done = 6,
        Failed = 7
    };

    struct ExportItem
    {
        juce::StringArray sources;
        juce::String destination;
        bool normalise = false;
    };

    /** What a measurement decides: the gain in dB for the write pass and whether a limiter holds the peaks. */
    struct LoudnessDecision
    {
        double gain = 0.0;
        bool limiter = false;
    };

    struct Loudness
    {
        Loudness() = default;
        ~Loudness();
        Loudness(const Loudness&) = delete;
        Loudness& operator=(const Loudness&) = delete;

        ebur128_state* meter = nullptr;
        // The true peak read finer than the meter reads it: the decision takes the higher of the two.
        std::unique_ptr<plexo::TruePeakMeter> peaks;
        std::unique_ptr<plexo::TruePeakLimiter> limiter;
        double integrated = 0.0;
        double truePeak = 0.0;
        double gain = 0.0;
        bool normalise = false;
        int channels = 0;
        bool measuring = true;  // a measuring pass is due or under way
        int correctionPasses = 0; // passes that measured the gained and limited result
        double lastGain = 0.0;      // the gain of the previous correction pass and what it measured
        double lastMeasured = 0.0;
        double bestGain = 0.0;      // the gain that came closest to the target so far, and how close
        double bestMiss = 0.0;
        // What the measuring passes aim at: the target, less what the codec was found to move the loudness.
        double aim = 0.0;
        // What the measuring passes found for the gain being written (the loudness the output should hold).
        double expected = 0.0;
        // What the MP3 encoder's low-pass takes away is measured too (two channels, two sections each).
        std::array<juce::IIRFilter, 4> codecLowpass;
        bool codecLowpassOn = false;
        // An MP3's codec tried on excerpts before the first write (what it does to loudness and peaks).
        std::unique_ptr<plexo::CodecTrial> trial;
        bool trialRunning = false;
        uint64_t trialCounted = 0; // the trial's share of the export's work
        double codecShift = 0.0;   // what the trial found the codec moves the loudness by (LU)
        double codecPeak = 0.0;    // and the true peak of the decoded excerpts (dBTP)
        bool boundReached = false; // the gain stopped at maxCorrection over the plain gain
        bool bestClean = false;    // the best gain so far was limited cleanly
        double bestUnscaled = -std::numeric_limits<double>::infinity(); // what the limiter did at the best gain:
        double bestHighRise = 0.0;                                       // its two figures (dB)
        bool overs = false;        // the source holds samples beyond full scale, which the limiter must hold anyway

        /** Runs a block through the codec's low-pass, when there is one. */
        void FilterLikeTheCodec(juce::AudioBuffer<float>& block, int numSamples) noexcept;
        void ResetCodecLowpass() noexcept;
    };

    struct Job
    {
        std::unique_ptr<FileInputAudioStream> reader;
        std::unique_ptr<FileOutputAudioStream> writer;
        std::unique_ptr<Loudness> loudness;
        uint64_t position = 0;
        uint64_t start = 0;
        uint64_t end = 0;
        int channels = 0;         // channels read and written: min(first source's, 2)
        juce::File target;        // where the finished output goes
        juce::File temporary;     // where it is written
        int limiterSkip = 0;      // output samples still to drop at the start (the limiter's latency)
        bool tailWritten = false; // the limiter's last samples have been flushed out
        juce::String refusal;     // why a job cannot be exported at all; empty when it can
        bool published = false;   // its output stands at target, renamed there by this export
        // The check of a finished MP3 output's true peak (a decoder's output is not what the encoder took).
        std::unique_ptr<juce::AudioFormatReader> check; // reads the finished output back
        std::unique_ptr<plexo::TruePeakMeter> checkPeaks;
        struct MeterDeleter
        {
            void operator()(ebur128_state* m) const noexcept { ebur128_destroy(&m); }
        };
        std::unique_ptr<ebur128_state, MeterDeleter> checkLoudness; // the output's loudness, when it has a target
        juce::int64 checkPosition = 0;
        bool checkCounted = false;  // the read-back pass is counted in the export's work
        uint64_t reserve = 0;     // the work of the rewrites still possible, counted until they prove unneeded
        bool checked = false;     // the output's true peak holds, or it needs no check
        int rewrites = 0;         // write passes redone for what the check found
        double ceilingCut = 0.0;  // dB taken off the limiter's ceiling by those
        juce::String missed;      // how the item missed its target; it is then not written

        uint64_t Length() const noexcept { return end - start; }
        /** Every sample and the limiter's tail are written. */
        bool Written() const noexcept;
        /** Written, and checked where a check is due; or given up, having missed its target. */
        bool Complete() const noexcept { return missed.isNotEmpty() || (Written() && checked); }
    };

    /** What an export did with one item, kept from its end until the next export. */
    struct ItemReport
    {
        juce::String name;        // the output's file name
        bool normalised = false;  // brought to a loudness target
        double integrated = 0.0;  // the item's loudness as measured (LUFS)
        double plainGain = 0.0;   // the gain that the target alone asks (dB)
        double gain = 0.0;        // the gain written (dB): what the limiter takes is made up beyond the plain one
        double codecShift = 0.0;  // what the codec was found to move the loudness by before the first write (LU)
        bool predicted = false;   // the codec was tried before the first write
        int rewrites = 0;         // write passes redone after the read-back
        double unscaledDb = -std::numeric_limits<double>::infinity(); // the limiter's own figures at the gain
        double highRiseDb = 0.0;                                       // written (TruePeakLimiter), when it ran
        juce::String missed;      // how it missed its target; empty when it met every promise
    };

    static constexpr int blockSize = 32768;
    static constexpr int maxChannels = 2;
    /** The highest true peak (dBTP) a limited export may reach. */
    static constexpr double ceilingDbtp = -1.0;
    /** How far a normalised export may land from its target: an item the corrections bring no closer fails. */
    static constexpr double targetTolerance = 0.5;
    /** How far a limited item's measured loudness may sit from its target before the gain is corrected. */
    static constexpr double correctionTolerance = 0.1;
    /** Measuring passes of the limited result at most, and the most the corrections may add to the gain. */
    static constexpr int maxCorrectionPasses = 10;
    /** The most the gain may exceed the plain normalising gain (what the limiter takes back is made up so far
        and no further); an item that would need more misses its target, and the reason says so. */
    static constexpr double maxCorrection = 12.0;
    /** What the limiter may do to an item cleanly: the part of its output that is not a scaled copy of its
        input, in the tenth of the windows it turned down most (dB, with room for what a codec adds), and how
        far it may move the sound's balance towards what lies above 300 Hz (dB). A gain that needs more is not
        taken: an item that reaches its target only so misses it, and the reason says so. */
    /** The loudness meter's block: an item shorter than this has no integrated loudness, however loud. */
    static constexpr double gatingBlockSeconds = 0.4;
    static constexpr double cleanUnscaledDb = -22.0;
    static constexpr double cleanHighRiseDb = 2.5;
    static constexpr double maxCorrectionStep = 6.0;
    /** How far under the read-back's limit the decoded excerpts of a codec trial must peak: they are a part of
        the item. */
    static constexpr double trialPeakMargin = 0.2;

    /** The limiter's own ceiling for an output format: under the export ceiling by what the format's own
        reconstruction (an MP3 decoder's filters) can add to the peaks. */
    static double LimiterCeilingFor(const juce::String& extension);
    /** The true peak (by this program's meter) above which a normalised item of that format is limited. */
    static double DecisionCeilingFor(const juce::String& extension);
    /** How far under the ceiling a WAV export's peaks are held, for the meters that read them higher. */
    static constexpr double meterMargin = 0.5;
    /** How far under the ceiling a normalised output must read back by this program's true-peak reading
        (plexo::TruePeakMeter), which reads within a tenth of a dB of ffmpeg's and no lower than libebur128's. */
    static constexpr double checkMargin = 0.2;
    /** How far inside the target tolerance a normalised output must read back: loudness meters (and MP3
        decoders) differ by a tenth of a LU or so. */
    static constexpr double checkLoudnessMargin = 0.2;
    /** How far over full scale a float source's output may read back (its gain puts its peak on 0 dBTP). */
    static constexpr double fullScaleTolerance = 0.05;
    /** Write passes of an output redone at most when what it holds reads back over the ceiling or off its
        target; then the export fails. */
    static constexpr int maxRewrites = 4;

    AudioExporter(juce::TimeSliceThread& thread, juce::AudioFormatManager& formats);
    ~AudioExporter() override;

    /** Message thread, only while the state is 0. madeFolder is a folder the caller made for this export's
        outputs: it goes again when the export ends and leaves nothing in it. */
    void Export(const std::vector<ExportItem>& items, const juce::File& madeFolder = {});

    /** Ends the export at once, on the message thread, for a program that quits: a slice under way is
        waited for and no other follows; a running export is cancelled, its outputs deleted; then the final
        step runs here (the made folder goes when empty, `finished` is emitted). Nothing when no export runs
        or waits for its final step. */
    void CancelNow();

    /** One step of the export (on the thread; public so tests can drive it). Returns 0. */
    int useTimeSlice() override;

    /** The MP3 quality option for a bit rate: 192 -> 1, 256 -> 2, 320 -> 3, else 0; 0 for ".wav". */
    static int QualityOptionFor(const ExportSettings& s);
    /** The output file of a destination: its base name with the extension, numbered on when taken. */
    static juce::File OutputFileFor(const juce::String& destination, const juce::String& extension);
    /** The gain and limiter for a measured item: the limiter when the gained peaks would pass `ceiling`. A
        normalised item without a measured loudness is attenuated to the ceiling when its peaks pass it. */
    static LoudnessDecision Decide(bool normalise, int32_t lufs, double integrated, double truePeak,
                                   double ceiling = ceilingDbtp);
    /** Interleaves a block into dest and feeds the meter: it measures exactly the samples the writer gets
        (the reader has bounded them, plexo::BoundSamples). */
    static void FeedMeter(ebur128_state* meter, const juce::AudioBuffer<float>& block, int numSamples, float* dest);
    /** A meter for c channels at the rate, with every mode but the histogram (or, for the passes that read
        only the integrated loudness, that mode alone: the true-peak mode is most of a meter's work); nullptr
        when refused. */
    static ebur128_state* CreateMeter(int channels, double rate, bool loudnessOnly = false);

    Property<ExportSettings> settings;
    Property<double> progress { 0.0 };
    sigslot::signal_st<State> started;
    sigslot::signal_st<State> finished;
    /** Why the last export failed, in words for the user; set on the message thread before `finished` is
        emitted with Failed, empty otherwise. An export whose only failure is items that cannot reach the
        loudness target names each of them and how far it stays; the other items are written. */
    juce::String failureReason;
    /** One per item of the last export, in order; set on the message thread before `finished` is emitted. */
    std::vector<ItemReport> reports;
    /** Tests: changes what a read-back measured (its true peak in dBTP, its loudness in LUFS) before it is
        judged, on the exporter's thread; set only while no export runs. Empty in the program. */
    std::function<void(double& peak, double& loudness)> readBackForTests;

    std::atomic<bool> cancel { false };
    std::atomic<int32_t> state { Idle };
    uint64_t totalSamples = 0;
    /** Samples still to go through a pass; grows when a correction pass is added. */
    uint64_t samplesLeft = 0;
    std::vector<std::unique_ptr<Job>> jobs;

private:
    void StepPreparing();
    void StepMeasuring();
    void StepWriting();
    void StepMarkers();
    void StepCancelled();
    void StepFinished(State s);
    /** The final step, on the message thread: what it posts (or CancelNow) carries. */
    struct FinalStep
    {
        State state = Done;
        bool cancelled = false;
        juce::String reason;
    };
    void Finish(const FinalStep& f);
    void RemoveMadeFolderIfEmpty();
    bool WriteJobBlock(Job& job, uint64_t& count);
    /** Whether a job's output is read back and measured: one whose level the export changed. */
    static bool CheckDue(const Job& job);
    /** One step of reading a finished output back; a peak too high or a loudness off the target starts the
        item's passes again. */
    void CheckJobBlock(Job& job, uint64_t& count);
    /** What the check decides for an output that missed: a new ceiling or gain, then the passes again. */
    void Rewrite(Job& job, double peak, double loudness);
    /** Starts measuring passes of the limited result again (a new ceiling or aim), from the current gain. */
    void BeginCorrection(Job& job);
    /** Ends an item's measuring: the loudness its output should hold, and whether its read-back is due. */
    void MeasuringDone(Job& job);
    void FinishMeasuring(Job& job);
    void StartLimiter(Job& job);
    void RestartPass(Job& job);
    /** Whether an item's codec is to be tried before its first write, and the end of that trial. */
    bool TrialDue(const Job& job) const;
    void StartTrial(Job& job);
    void TrialDone(Job& job);
    /** Gives up an item that cannot reach its target: said with the others at the end, not written. */
    void Miss(Job& job, const juce::String& how);
    /** What of a job's counted work it will no longer do, when it ends early. */
    uint64_t CountedLeft(const Job& job) const;
    /** The bar moves on by work that proved unneeded. */
    void Advance(uint64_t unneeded);
    /** The reason that names every item that missed its target. */
    juce::String MissedReason() const;
    /** Completes a job's output and renames it into place; false when that fails (the temporary is gone). */
    bool CloseAndPublish(Job& job);
    /** Closes a job's output and deletes its temporary file: nothing of it reaches its name. */
    static void Discard(Job& job);
    void PostProgress(uint64_t count);
    void SetState(State s) { state.store(s); }
    /** Fails the export, keeping the first reason given. */
    void Fail(const juce::String& reason);

    juce::TimeSliceThread& thread;
    juce::AudioFormatManager& formats;
    juce::AudioBuffer<float> workBuffer;
    std::vector<float> interleaved;
    std::shared_ptr<AudioExporter*> self;
    juce::String failure; // the reason of a failure, on the exporter's thread until it is posted
    bool keepWritten = false; // a failure of some items only: the others stay where they were put
    uint32_t generation = 0;
    double progressPosted = 0.0; // the sum of the steps posted so far
    juce::File madeFolder;       // the folder the caller made for this export; message thread
    FinalStep posted;            // the final step last posted (written before the post, on the thread)
};
