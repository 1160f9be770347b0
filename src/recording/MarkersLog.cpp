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
        queued = done = 0;
    }
    writer = std::thread([this] { Run(); });
    return true;
}

void MarkersLog::Append(const RecordingMarkers::Marker& marker)
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (!writer.joinable() || closing)
            return;
        queue.push_back(marker);
        ++queued;
    }
    wake.notify_one();
}

void MarkersLog::Flush()
{
    std::unique_lock<std::mutex> hold(lock);
    written.wait(hold, [this] { return done == queued || !writer.joinable(); });
}

void MarkersLog::Close()
{
    if (!writer.joinable())
        return;
    {
        const std::lock_guard<std::mutex> hold(lock);
        closing = true;
    }
    wake.notify_one();
    writer.join();
    out.reset();
}

void MarkersLog::Run()
{
    std::vector<RecordingMarkers::Marker> taken;
    std::string text;
    for (;;)
    {
        bool last = false;
        {
            std::unique_lock<std::mutex> hold(lock);
            wake.wait(hold, [this] { return closing || !queue.empty(); });
            taken.swap(queue); // the window's next press finds an empty queue with room
            last = closing;
        }
        text.clear();
        for (const auto& m : taken)
            text += MarkersFileLine(m);
        if (!text.empty())
        {
            out->write(text.data(), text.size());
            out->flush(); // on disk (in the system's cache) at once: a crash after this keeps the marker
        }
        {
            const std::lock_guard<std::mutex> hold(lock);
            done += taken.size();
        }
        written.notify_all();
        taken.clear();
        if (last)
        {
            const std::lock_guard<std::mutex> hold(lock);
            if (queue.empty())
                return;
        }
    }
}

} // namespace plexo
