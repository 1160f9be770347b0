#pragma once
// The markers file of a running recording, kept on disk as markers are set: each marker is one line appended
// to it by a thread of its own, so a press costs the window the same at the first marker and at the last,
// and never waits for the disk.

#include "audio/formats/RecordingMarkers.h"
#include "core/IdleEndingWorker.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

namespace plexo {

class MarkersLog
{
public:
    MarkersLog() = default;
    ~MarkersLog();
    MarkersLog(const MarkersLog&) = delete;
    MarkersLog& operator=(const MarkersLog&) = delete;

    /** Writes a new markers file into the folder, holding the markers given (the header and any lines), and
        appends to it from then on. False when it cannot be written. */
    bool Open(const juce::File& folder, const RecordingMarkers& markers);
    /** Queues one marker's line. Takes only a short lock that the writing thread holds to swap its queue,
        never while it writes. */
    void Append(const RecordingMarkers::Marker& marker);
    /** Waits until every queued line is written (or could not be). */
    void Flush();
    /** Writes what is queued and closes the file; nothing when not open. */
    void Close();

private:
    /** On the writing thread: writes the lines queued so far. */
    void WriteQueued();

    std::mutex lock;
    std::vector<RecordingMarkers::Marker> queue; // guarded by lock
    std::vector<RecordingMarkers::Marker> taken; // the writing thread's
    std::string text;                            // the writing thread's
    bool closing = false;                        // guarded by lock
    std::unique_ptr<juce::FileOutputStream> out; // the writing thread's while open
    std::unique_ptr<IdleEndingWorker> writer;    // while open
};

} // namespace plexo
