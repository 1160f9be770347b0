#include "recording/MarkersLog.h"

namespace plexo {

MarkersLog::~MarkersLog()
{
    Close();
}

bool MarkersLog::Open(const juce::File& folder, const RecordingMarkers& markers)
{
    Close();
    if (!SaveMarkersFile(folder, markers))
        return false;
    auto stream = std::make_unique<juce::FileOutputStream>(folder.getChildFile(markersFileName));
    if (!stream->openedOk())
        return false;
    out = std::move(stream); // appends after what the file holds
    {
        const std::lock_guard<std::mutex> hold(lock);
        closing = false;
        queue.clear();
        queue.reserve(1024);
    }
    const std::lock_guard<std::mutex> hold(lock);
    writer = std::make_unique<IdleEndingWorker>(IdleEndingWorker::Options { "Markers log", 5000, false, false });
    return true;
}

void MarkersLog::Append(const RecordingMarkers::Marker& marker)
{
    const std::lock_guard<std::mutex> hold(lock);
    if (writer == nullptr || closing)
        return;
    const bool first = queue.empty();
    queue.push_back(marker);
    // One write takes every line queued by then: a line that finds others waiting rides along with them.
    if (first)
        writer->Post([this] { WriteQueued(); });
}

void MarkersLog::Flush()
{
    if (writer != nullptr)
        writer->Wait();
}

void MarkersLog::Close()
{
    if (writer == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> hold(lock);
        closing = true;
    }
    writer->End(); // what is queued is written first
    {
        const std::lock_guard<std::mutex> hold(lock);
        writer.reset();
    }
    out.reset();
}

void MarkersLog::WriteQueued()
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        taken.swap(queue); // the window's next press finds an empty queue with room
    }
    text.clear();
    for (const auto& m : taken)
        text += MarkersFileLine(m);
    if (!text.empty())
    {
        out->write(text.data(), text.size());
        out->flush(); // on disk (in the system's cache) at once: a crash after this keeps the marker
    }
    taken.clear();
}

} // namespace plexo
