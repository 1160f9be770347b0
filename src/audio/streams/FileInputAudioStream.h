#pragma once
// Sound files joined end to end, read ahead on a worker thread and converted to the engine's rate.

#include "audio/formats/PlayableSound.h"
#include "audio/formats/RecordingMarkers.h"
#include "audio/streams/AudioStream.h"
#include "audio/streams/CircularAudioBuffer.h"
#include "audio/streams/RateConverter.h"
#include "core/Property.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/**
    A read-only stream over `paths`, played one after another at `sampleRate`.

    The read-ahead step (useTimeSlice, on the given thread) reads readSize file samples and pushes them into
    a lock-free ring that the consumer drains with GetNumReady/Read without any lock. When the first file's
    rate differs from `sampleRate`, a step converts to outBlock output samples (RateConverter, band-limited
    both ways) and reads what those need: readSize or a sample either side, the fraction carried from step
    to step, so the stream plays at exactly the ratio of the rates. Output sample s stands for the file's
    instant s x ratio, from the first sample to the last: after a rewind or a seek the filter is primed with
    the file before the position (silence before its start), and at the end it is flushed with silence, so
    a converted stream is GetLength() samples of the whole file, on time. The first file sets the rate and
    channel count for all of them. Whatever the conversion or a down-mix of the ring's channels gives stays
    within maxSampleMagnitude.

    Threads: properties, Reset and SetPosition on the controlling thread; useTimeSlice on the worker; the
    consumer on its own thread. Anything that replaces or rewinds the ring (a change of paths, sampleRate or
    bufferSize, Reset, SetPosition with flush) must not overlap a Read: the file player guarantees that with
    its busy handshake. Lock order is readerLock before ringLock.

    Outside input is bounded: a file that is not playable sound (plexo::IsPlayableSound: no channels or more
    than maxChannels, or a sample rate outside [minFileRate, maxFileRate]) is treated as unreadable.
*/
class FileInputAudioStream : public AudioStream, public juce::TimeSliceClient, private juce::Thread::Listener
{
public:
    static constexpr int maxChannels = plexo::PlayableSoundLimits::maxChannels;
    static constexpr double minFileRate = plexo::PlayableSoundLimits::minSampleRate;
    static constexpr double maxFileRate = plexo::PlayableSoundLimits::maxSampleRate;
    static constexpr uint64_t maxBufferSize = 1u << 20;
    static constexpr int maxReadSize = 1 << 22;

    FileInputAudioStream(juce::TimeSliceThread& thread, juce::AudioFormatManager& formats, bool immediate);
    ~FileInputAudioStream() override;

    int64_t GetFreeSpace() override { return 0; }
    void Write(const juce::AudioBuffer<float>&) override {}
    int64_t GetNumReady() override;
    void Read(juce::AudioBuffer<float>& block) override;
    bool ReadAdding(juce::AudioBuffer<float>& output, float gain) noexcept override;

    /** Rewinds to the start of the files; after a read error it reopens them. */
    void Reset() override;

    /** Seeks to an output sample (clamped to the end). With flush, what the ring holds is dropped.

        A rewind or a seek with flush never waits for the read-ahead: the ring is emptied at once and the
        read-ahead takes the new place at its next step; a block it was reading meanwhile for the old place is
        dropped, never written. The consumer must not be reading meanwhile (the player's busy handshake). */
    void SetPosition(uint64_t outputSample, bool flush);

    /** Controlling thread: while set, the read-ahead goes on from the first sample as soon as it has read the
        last, so the ring holds the files over and over, every cycle exactly GetLength() output samples and
        nothing between two cycles. Returns true when the end was already in the ring without a cycle after
        it (a loop set late): the caller seeks with a flush to go on. */
    bool SetLooping(bool on);
    bool IsLooping() const noexcept { return looping.load(); }

    /** The read-ahead step: milliseconds until the next call, or -1 to be dropped by the thread. On a thread
        that reads for this stream alone, the step waits out its answer itself, and a Wake ends that wait at
        once (a wake that comes during a step is never lost). */
    int useTimeSlice() override;

    /** Controlling thread: reading is about to start again (play, seek, rewind), so the read-ahead leaves
        its idle pace at once. It never waits for the read-ahead (which may be inside a slow read). */
    void Wake();

    /** Any thread: the stream is leaving its thread (it is destroyed, or the thread stops): a step that waits
        for a wake returns now and none waits again. */
    void LeaveThread();

    /** Controlling thread: a consumer takes from the ring from now on (true, which wakes the read-ahead) or
        no longer does. The read-ahead keeps its pace only while one does: a ring nobody takes from is
        filled and then left alone (idleWaitMs) until it is woken, however many of them share the thread. */
    void SetConsumerActive(bool active) noexcept override;
    bool IsConsumerActive() const noexcept { return consumerActive.load(); }

    /** Consumer's thread: the ring holds startLeadMs (or everything up to the end), so a start from silence
        outlasts whatever the consumer takes at once (a burst of blocks) before the read-ahead runs again. */
    bool ReadyToStart(int n) noexcept override;
    bool AtEnd() const noexcept override { return endReached.load(); }

    /** Starts a thread that reads ahead for real-time players, as a feeder of the mix (plexo::ThreadPriority):
        real-time below the mixing thread where the system grants it (it sleeps between its steps), so a busy
        machine cannot starve the rings the audio thread takes from; else at normal priority, as the mix. The
        thread takes that priority itself before its first step, and has it when this returns. */
    static void StartReadAheadThread(juce::TimeSliceThread& thread);

    /** What a full ring that nobody takes from waits before it looks again, unless woken first. */
    static constexpr int idleWaitMs = 5000;
    /** The read-ahead a real-time player gives its stream (readAheadMs): far more than the thread may be
        held up by a busy machine, a burst of blocks or the other streams it reads for. */
    static constexpr int playbackReadAheadMs = 400;
    /** With a read-ahead of readAheadMs: what a start from silence waits for, and the pace of a stream whose
        consumer is active (each step then fills the ring). */
    static constexpr int startLeadMs = 100;
    static constexpr int leadPollMs = 5;


    /** True when `paths` names files and they could not all be opened (missing or unreadable). */
    bool OpenFailed() const noexcept { return openFailed.load(); }
    /** Opens the named files again when nothing playable is open (they could not be opened, or held no
        sound): one may have come back or been rewritten. Controlling thread; the consumer must not be reading. */
    void Reopen();

    /** Length in output samples: totalLength at the output rate, rounded down, 0 without files. Whole
        rates are scaled exactly (a 48 kHz second is 44100 samples at 44.1 kHz, not 44099). */
    uint64_t GetLength() const noexcept;
    /** Sample rate of the first file, 0 when nothing is open. */
    double GetFileSampleRate() const;

    /** The format of the first file as it was opened (what every file is read as); all 0 when nothing is open. */
    struct FileFormat
    {
        double sampleRate = 0.0;
        int numChannels = 0;
        int bitsPerSample = 0;
        bool floatingPoint = false;
    };
    FileFormat GetFileFormat() const;

    /** Why the last change of paths opened nothing: the index of the first path that failed (-1 when all
        opened), and whether nothing existed there or it was not sound the program plays. */
    struct OpenProblem
    {
        int index = -1;
        bool missing = false;
    };
    OpenProblem GetOpenProblem() const;

    /** The markers of the open files, read from the files as they were opened (not by path again). The
        caller sets markers.sampleRate first. Nothing is read while no file is open. */
    void ReadMarkers(RecordingMarkers& markers) const;
    /** How the read-ahead kept up while a consumer took from the ring, for whoever watches the delivery:
        the longest step, the longest a step waited for the reader's lock, and the longest from one step's
        start to the next one's (the pause it asked for included). Microseconds, kept until ClearStepTimes. */
    struct StepTimes
    {
        std::atomic<int64_t> longestStepUs { 0 };
        std::atomic<int64_t> longestLockWaitUs { 0 };
        std::atomic<int64_t> longestGapUs { 0 };
    };
    const StepTimes& GetStepTimes() const noexcept { return stepTimes; }
    void ClearStepTimes() noexcept;

    bool IsRegistered() const { return thread.contains(this); }

    int GetCapacity() const noexcept { return capacity.load(); }
    int GetOutBlock() const noexcept { return outBlock.load(); }
    int GetReadSize() const noexcept { return readSize.load(); }
    int GetBlockMs() const noexcept { return blockMs.load(); }

    Property<juce::StringArray> paths;
    Property<double> sampleRate { 0.0 };
    Property<uint64_t> bufferSize { 0 };
    /** 0: the ring holds four blocks (at least 1024 samples), refilled half a ring at a time. More: the ring
        holds at least this many ms, still refilled in those half-ring steps, and the stream starts only with
        startLeadMs in it (ReadyToStart). */
    Property<int> readAheadMs { 0 };

    // Read directly by the players and the exporter, from any thread.
    std::atomic<uint64_t> totalLength { 0 };
    std::atomic<int64_t> readPosition { 0 };
    std::atomic<bool> endReached { false };
    std::atomic<double> rateRatio { 1.0 };
    std::atomic<bool> readError { false };
    std::atomic<bool> openFailed { false };
    const bool immediate;

private:
    struct Source
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::File file;
        int64_t start = 0;  // first sample in the joined range
        int64_t length = 0; // in file samples
    };

    void OnPathsChanged(const juce::StringArray& newPaths);
    void Prepare();
    void RewindLocked(); // with both locks held
    bool SourcesFailed() const;
    bool ReadJoined(int64_t from, int numSamples);
    void SeekLocked(uint64_t outputSample, bool flush);
    void StartConversionAt(uint64_t outputSample); // with readerLock held
    void StartNextCycle();                         // both locks held: reading goes on from the first sample
    uint64_t ConsumedOutputSample() const;         // the output sample the consumer reached; both locks held
    bool AllRead() const;                          // with readerLock held
    enum class Step { wrote, noRoom, allRead, failed, moved };
    Step ReadAndOffer();                           // one block read and offered to the ring; readerLock held
    int ReadAhead();                               // the step's work; its answer
    void RequestRestart(uint64_t outputSample, bool rewind); // controlling thread
    void TakeRequest();
    uint64_t FileSampleOf(uint64_t outputSample) const noexcept; // where reading goes on for an output sample                            // both locks held: a rewind or a seek asked for goes ahead
    void exitSignalSent() override { wakeEvent.signal(); }

    juce::TimeSliceThread& thread;
    juce::AudioFormatManager& formats;

    std::vector<Source> readers;
    OpenProblem openProblem;                 // under readerLock
    std::atomic<double> firstFileRate { 0.0 }; // of the open files, as opened
    std::atomic<double> fileRate { 0.0 };    // rateRatio's two rates, for exact lengths and positions
    std::atomic<double> outputRate { 0.0 };
    std::unique_ptr<CircularAudioBuffer> ringStore;
    std::atomic<CircularAudioBuffer*> ring { nullptr };
    std::mutex ringLock;
    mutable std::mutex readerLock;
    juce::AudioBuffer<float> readBuffer;
    juce::AudioBuffer<float> resampledBuffer;
    bool needRead = false;
    int pendingValid = 0;                  // samples of the pending block that come from the files (the rest is
                                           // the silence after the end)
    std::atomic<bool> looping { false };
    juce::WaitableEvent wakeEvent;
    std::atomic<bool> leaving { false };
    struct Restart
    {
        uint64_t at = 0;
        bool rewind = false;
        bool pending = false;
    } restart;                             // under ringLock: a rewind or a seek the read-ahead has yet to take
    std::atomic<bool> consumerActive { false };
    std::atomic<int> startLead { 0 };      // samples ReadyToStart asks for; 0 without a read-ahead
    std::vector<std::unique_ptr<RateConverter>> interpolators; // one per channel while the rates differ
    int pendingHistory = 0;                // converting: file samples before readPosition the next step reads first
    uint64_t convertedTo = 0;              // converting: the next output sample the converters give
    uint64_t writtenTo = 0;                // the output sample after the last one in the ring (in its cycle)

    StepTimes stepTimes;
    int64_t lastActiveStepUs = -1;         // the read-ahead's: when the last step with a consumer began

    std::atomic<int> capacity { 0 };
    std::atomic<int> outBlock { 0 };
    std::atomic<int> readSize { 0 };
    std::atomic<int> blockMs { 0 };

    sigslot::scoped_connection pathsConnection, rateConnection, sizeConnection, aheadConnection;
};
