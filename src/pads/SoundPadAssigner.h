#pragma once
// Copies a sound file chosen for a pad into the pads' Sounds folder, in the background, and points the pad at
// the copy only once it is complete. Also exports a pad's sound into a folder the user picks.

#include "core/Property.h"
#include "core/Signals.h"
#include "pads/TaloPlexoKadraPads.h"

#include <juce_core/juce_core.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TaloPlexoSession;

/**
    One job at a time: an import (a file or a stream copied to <Sounds>/<pad number>/Sound/<name>, or .../Censor/
    for a censor pad) or an export (the pad's sound copied into a folder under a free name). The request runs on
    the message thread; the copy runs on the "SoundPadAssigner" time-slice thread in slices of at most
    copyChunkSize bytes; progress, errorType and the end of the job are posted back to the message thread.
    Imports are byte copies.

    The copy is written to a hidden temporary file beside its destination and renamed into place only when it is
    complete; a failed or cancelled job deletes it. A finished import then deletes the pad's previous file when
    that file lies in a pad folder of the Sounds folder, and points the pad at the copy. Every job that started
    with Started ends with exactly one Finished (6 cancelled, 7 failed, 8 done).
*/
class SoundPadAssigner : public juce::TimeSliceClient
{
public:
    enum State : std::int32_t
    {
        Idle = 0,
        PrepareImport = 1,
        PrepareExport = 2,
        Copying = 3,
        Cancelling = 6,
        Failed = 7,
        Done = 8
    };

    /** How an import went: 0 the file or its copy did not open, 1 no error, 2 not enough free space, 3 a file of
        that name is already in the pad's folder, 4 no format reads the file as sound, 5 the copy failed, 6 the
        file's path holds bytes that are not UTF-8, which JUCE cannot hand back to the system unchanged. */
    enum ErrorType : std::int32_t
    {
        OutputFailed = 0,
        NoError = 1,
        NotEnoughSpace = 2,
        DestinationExists = 3,
        NotPlayable = 4,
        CopyFailed = 5,
        UnusablePath = 6
    };

    static constexpr int copyChunkSize = 81920;
    static constexpr int outputBufferSize = 16384;

    /** Free bytes on the volume holding a file (the default asks the platform's volume service). Called on
        the worker; set it while no job runs. */
    using FreeSpaceFunction = std::function<juce::int64(const juce::File&)>;

    /** The session is not used here and may be null; the formats check that an imported file can be played.
        The thread is built but not started (see Start). */
    SoundPadAssigner(TaloPlexoKadraPads& pads, TaloPlexoSession* session, juce::AudioFormatManager& formats,
                     const juce::File& soundsFolder);
    /** Stops the worker without forcing it (a slice is short) and deletes a copy left half-written. */
    ~SoundPadAssigner() override;

    SoundPadAssigner(const SoundPadAssigner&) = delete;
    SoundPadAssigner& operator=(const SoundPadAssigner&) = delete;

    /** Starts the "SoundPadAssigner" thread with normal priority. */
    void Start();

    /** Imports the file at path for pad padIndex (a byte copy). Message thread. */
    void AssignFile(const juce::String& path);
    /** Imports a stream under fileName for pad padIndex; the stream is taken only when a job starts. */
    void AssignStream(std::unique_ptr<juce::InputStream> stream, const juce::String& fileName);
    /** Copies the sound file of pad padIndex into folder under a free name; the pad is left as it is. */
    void ExportPadSound(const juce::File& folder);
    /** Asks the running job to stop; it ends with Finished(6) and leaves no output. */
    void Cancel();

    /**
        Where an import of fileName for pad padIndex goes: <soundsFolder>/<padIndex + 1>/Sound/<name> for a Sound
        pad, .../Censor/<name> for a Mixer pad, without that level in device mode. The name is made legal first;
        an empty name, "." and "..", and anything that would not lie inside soundsFolder give juce::File().
    */
    static juce::File DestinationPath(KadraPads& pads, const juce::String& fileName, int padIndex,
                                      const juce::File& soundsFolder, bool deviceMode);
    /** The same for a pad of the given mode. */
    static juce::File DestinationPath(KadraPad::ModeType mode, const juce::String& fileName, int padIndex,
                                      const juce::File& soundsFolder, bool deviceMode);

    /** One step of the job, on the worker thread (tests call it directly). Always asks again in 1 ms. */
    int useTimeSlice() override;

    void SetFreeSpaceFunction(FreeSpaceFunction f) { freeSpace = std::move(f); }
    juce::TimeSliceThread& GetThread() noexcept { return thread; }
    /** True from the start of a job until its Finished. Message thread. */
    bool IsBusy() const noexcept { return jobActive; }

    Property<std::int32_t> padIndex { -1 };
    Property<double> progress { 0.0 };
    sigslot::signal_st<State> Started;
    sigslot::signal_st<State> Finished;
    Property<ErrorType> errorType { OutputFailed };
    /** An import that could not complete: why, and the name of the file. The pad is as it was before the import.
        Message thread; a cancelled import is not reported. */
    sigslot::signal_st<ErrorType, juce::String> ImportFailed;

    std::atomic<std::int32_t> step { Idle };
    std::atomic<bool> cancelRequested { false };
    bool copyOnly = false;
    std::atomic<bool> deviceMode { false };
    const juce::File soundsFolder;

private:
    void Import(const juce::String& path);
    void StartJob(State firstStep);
    /** Steps 1 and 2: open the output (a temporary file beside the destination). Returns the next step. */
    std::int32_t PrepareOutput(bool checkSpace);
    std::int32_t CopySlice();
    void EndJob(std::int32_t finalStep);
    void FinishJob(std::int32_t finalStep, bool cancelled);
    /** Closes the output and deletes the temporary file, if any. Worker (or destructor). */
    void DiscardOutput();
    void SetDestination(const juce::File& f);
    juce::File Destination() const;
    /** Runs call on the message thread unless the assigner is gone by then. */
    void Post(std::function<void(SoundPadAssigner&)> call);

    /** Whether path is the sound or censor file of one of the pads. */
    bool IsPadFile(const juce::File& file);
    /** Posts why writing the copy failed: NotEnoughSpace when the disk is full (the system says so, or fewer
        bytes are free than stillToWrite), CopyFailed otherwise. Worker, with the output still open. */
    void ReportWriteFailure(juce::int64 stillToWrite);
    /** Whether the copy in the temporary file plays, as a file of the destination's name would, and holds at
        least one frame: an empty sound never takes a pad's place. Worker. */
    bool CopyIsPlayable();

    TaloPlexoKadraPads& pads;
    [[maybe_unused]] TaloPlexoSession* session;
    juce::AudioFormatManager& formats;
    juce::TimeSliceThread thread { "SoundPadAssigner" };

    mutable juce::SpinLock destinationLock;
    juce::File destination;
    juce::File temporary;
    juce::File createdFolder; // the outermost folder the running import made for its copy; worker only
    std::unique_ptr<juce::FileOutputStream> output;
    std::unique_ptr<juce::InputStream> input;
    juce::String oldPath;
    juce::int64 totalLength = 0;
    int jobPad = -1; // the pad of the running job (padIndex may change meanwhile)
    juce::String jobFileName; // the name the import was asked for, for its failure report
    bool jobMakesSoundPad = false; // the pad was empty: it becomes a Sound pad when the import completes
    bool jobActive = false;
    FreeSpaceFunction freeSpace;
    juce::HeapBlock<char> copyBuffer { static_cast<size_t>(copyChunkSize) };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};
