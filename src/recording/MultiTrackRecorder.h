#pragma once
// Records what the console hears: eight tracks, each into a file of its own, in a new dated folder per
// recording, with the user's markers written into every WAV track when the recording stops.

#include "audio/formats/RecordingMarkers.h"
#include "recording/MarkersLog.h"
#include "audio/streams/FileOutputAudioStream.h"
#include "core/Property.h"
#include "core/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/**
    Tracks 0-3 are the device channels (1 or 2 channels each), 4 the system, 5 the virtual and 6 the sounds
    channel, 7 the stereo mix. The engine names and enables the tracks and feeds WriteBlock once per audio
    block with the channels of all tracks back to back, in track order (a track takes numChannels of them,
    enabled or not).

    Threads: everything but WriteBlock runs on the message thread. WriteBlock runs on the audio thread; it
    takes no lock, allocates nothing and reads the tracks' enabled and channel counts from atomics that the
    message thread keeps, taken once per block. The writers drain on the recorder's own time-slice thread,
    "TALO Plexo recorder", so a long job on the shared background thread cannot starve them.

    A writer whose queue lacks room for a block does not lose time: the samples it could not take are
    counted and the same number of zeros is queued, ahead of the next block, as soon as room returns (or at
    Stop), so every track of a recording ends with the same length and marker positions hold in all of them.
*/
class MultiTrackRecorder
{
public:
    enum RecordState : int32_t
    {
        Stopped = 0,
        Recording = 2
    };

    struct Track
    {
        Property<bool> enabled { false };
        Property<juce::String> name;
        Property<double> sampleRate { 0.0 };
        Property<uint64_t> numChannels { 0 };
        Property<uint64_t> bufferSize { 0 };
    };

    static constexpr int numTracks = 8;
    /** The most channels one track takes from a block. */
    static constexpr int maxTrackChannels = 2;
    /** Zeros queued per track per block while catching up after a stall, at most. */
    static constexpr int maxSilencePerBlock = 32768;

    /** The thread argument is the engine's background thread; the writers use the recorder's own thread. */
    MultiTrackRecorder(juce::TimeSliceThread& thread, juce::AudioFormatManager& formats, juce::String recordingsFolder);
    ~MultiTrackRecorder();
    MultiTrackRecorder(const MultiTrackRecorder&) = delete;
    MultiTrackRecorder& operator=(const MultiTrackRecorder&) = delete;

    /** Track index for 0 <= index < 8; any other index gives one shared default track that records nothing. */
    Track& GetTrack(int index);

    /** Starts a recording in a new folder; ignored while one runs. Fires startFailed when nothing can be
        written (no recordings folder, the folder cannot be made, or no track file opens). */
    void Start();
    /** Ends the recording: completes the files and writes the markers into them. Harmless when stopped. */
    void Stop();
    /** While recording, adds a marker at the current position. It costs the same at any number of markers:
        the markers file gets the marker's line from a thread of its own. */
    void AddMarker();
    /** Waits until every marker added so far is in the markers file (tests; a crash loses only what the
        writing thread had not yet written, microseconds' worth). */
    void FlushMarkers() { markersLog.Flush(); }

    /** A recording's markers file stays in its folder from Start until Stop has completed every track and
        written the markers into its WAV tracks, so a folder that still has one holds a recording that was
        never finished (the program was killed, or a track could not be written in full). This repairs such a
        folder: each WAV track's header is made to declare the whole frames on disk and gets the markers; the
        markers file goes once every WAV track is repaired (MP3 tracks are left as they are), or, when it holds
        markers the tracks cannot (more than maxRecordingCuePoints, or lines this reader refuses), stays as
        "Markers not in the tracks.txt". Each repair is said once on the standard error, and a markers file
        kept so is also handed to keptMarkers, to be told to the user. True when the folder was repaired. Only
        for folders no recorder is writing to (the library's start-up scan). */
    static bool RepairUnfinished(const juce::File& folder,
                                 const std::function<void(const juce::String&)>& keptMarkers = {});

    /** Audio thread, once per block. */
    void WriteBlock(const juce::AudioBuffer<float>& block);

    /** Full path of the folder of the latest recording ("" before the first). */
    juce::String GetCurrentFolder() const;
    /** The channels track i takes from each block, as WriteBlock reads them (any thread); 0 for other i. */
    int GetTrackChannels(int track) const noexcept
    {
        return track >= 0 && track < numTracks ? flows[(size_t) track].numChannels.load(std::memory_order_acquire) : 0;
    }
    /** Samples handed to WriteBlock since the recording started. */
    int64_t GetSamplesFed() const noexcept { return samplesFed.load(); }
    /** Samples of track i that found no room in its writer and were (or will be) replaced by silence. */
    int64_t GetDroppedSamples(int track) const noexcept;

    /** For tests: stops the writers' thread (true) or starts it again, to simulate a stalled disk. */
    void SetWritersStalled(bool stalled);

    /** Where the current time comes from, in milliseconds since 1970 (tests fix it). Message thread. */
    std::function<int64_t()> wallClockMs;

    Property<RecordState> state { Stopped };
    Property<juce::String> extension;
    const juce::String recordingsFolder;

    sigslot::signal_st<> startFailed;

    RecordingMarkers markers;
    plexo::MarkersLog markersLog; // the markers file of the recording under way
    std::atomic<bool> recording { false };
    std::atomic<bool> busy { false };

private:
    struct TrackFlow
    {
        std::atomic<bool> enabled { false };
        std::atomic<int> numChannels { 0 };
        std::atomic<int64_t> pendingSilence { 0 };
        std::atomic<int64_t> dropped { 0 };
    };

    bool FeedSilence(FileOutputAudioStream& writer, TrackFlow& flow, int channels, int64_t room);
    void FlushSilence(int track);

    juce::TimeSliceThread writerThread { "TALO Plexo recorder" };

public:
    std::vector<std::unique_ptr<Track>> tracks;
    std::vector<std::unique_ptr<FileOutputAudioStream>> writers;

private:
    std::array<TrackFlow, numTracks> flows;
    std::atomic<int64_t> samplesFed { 0 };
    bool markersFullSaid = false; // the recording's markers reached the most it keeps, and that was said
    juce::AudioBuffer<float> silence;
    std::shared_ptr<const juce::String> currentFolder;
    std::vector<sigslot::scoped_connection> connections;
};
