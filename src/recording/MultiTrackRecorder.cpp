#include "recording/MultiTrackRecorder.h"
#include "core/Utf8Text.h"

#include "core/FolderListing.h"
#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "audio/formats/TimeTexts.h"
#include "audio/formats/UnfinishedWave.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <thread>

namespace {
constexpr int silenceChunk = 8192;
constexpr int stopWaitMs = 20;
constexpr int stopWaitTries = 99;

juce::String FolderNameFor(int64_t nowMs)
{
    return FormatDateTime(juce::Time(nowMs), 0).replace("/", "-").replace(":", "-");
}
} // namespace

MultiTrackRecorder::MultiTrackRecorder(juce::TimeSliceThread&, juce::AudioFormatManager& formats,
                                       juce::String folder)
    : wallClockMs([] { return juce::Time::currentTimeMillis(); }), recordingsFolder(std::move(folder))
{
    silence.setSize(maxTrackChannels, silenceChunk);
    silence.clear();

    // A recording folder holds the track files and nothing else: no seek-table sidecar beside MP3 tracks.
    juce::StringPairArray trackMetadata;
    trackMetadata.set(talo::LAMEEncoderAudioFormat::ignoreSeekTableKey, juce::String());

    for (int i = 0; i < numTracks; ++i)
    {
        tracks.push_back(std::make_unique<Track>());
        writers.push_back(std::make_unique<FileOutputAudioStream>(writerThread, formats));
        auto& t = *tracks.back();
        auto& w = *writers.back();
        auto& flow = flows[(size_t) i];
        w.metadata.Set(trackMetadata);
        w.sampleRate.Set(t.sampleRate.Get());
        w.numChannels.Set(t.numChannels.Get());
        w.bufferSize.Set(t.bufferSize.Get());
        connections.emplace_back(t.sampleRate.Changed.connect([&w](const double& v) { w.sampleRate.Set(v); }));
        connections.emplace_back(t.numChannels.Changed.connect([&w, &flow](const uint64_t& v) {
            w.numChannels.Set(v);
            flow.numChannels.store(static_cast<int>(std::min<uint64_t>(v, 64)));
        }));
        connections.emplace_back(t.bufferSize.Changed.connect([&w](const uint64_t& v) { w.bufferSize.Set(v); }));
        connections.emplace_back(t.enabled.Changed.connect([&flow](const bool& v) { flow.enabled.store(v); }));
    }
    writerThread.startThread();
}

MultiTrackRecorder::~MultiTrackRecorder()
{
    connections.clear();
    recording.store(false);
    // Each writer's destructor completes its file; a recording still running gets no markers.
    while (!writers.empty())
        writers.pop_back();
    while (!tracks.empty())
        tracks.pop_back();
    writerThread.stopThread(4000);
}

MultiTrackRecorder::Track& MultiTrackRecorder::GetTrack(int index)
{
    if (index >= 0 && index < numTracks)
        return *tracks[(size_t) index];
    static Track defaultTrack;
    return defaultTrack;
}

juce::String MultiTrackRecorder::GetCurrentFolder() const
{
    const auto folder = std::atomic_load(&currentFolder);
    return folder != nullptr ? *folder : juce::String();
}

int64_t MultiTrackRecorder::GetDroppedSamples(int track) const noexcept
{
    return track >= 0 && track < numTracks ? flows[(size_t) track].dropped.load() : 0;
}

void MultiTrackRecorder::SetWritersStalled(bool stalled)
{
    if (stalled)
        writerThread.stopThread(4000);
    else
        writerThread.startThread();
}

void MultiTrackRecorder::Start()
{
    if (state.Get() != Stopped)
        return; // one recording at a time

    const juce::File root(recordingsFolder);
    if (recordingsFolder.isEmpty() || !juce::File::isAbsolutePath(recordingsFolder) || !root.isDirectory())
    {
        startFailed();
        return;
    }

    const juce::String base = FolderNameFor(wallClockMs());
    juce::String name = base;
    for (int counter = 1; root.getChildFile(name).isDirectory(); ++counter)
        name = base + juce::String::formatted("-%02d", counter);
    const juce::File folder = root.getChildFile(name);
    if (!folder.createDirectory().wasOk() || !folder.isDirectory())
    {
        startFailed();
        return;
    }

    int opened = 0;
    for (int i = 0; i < numTracks; ++i)
    {
        if (!tracks[(size_t) i]->enabled.Get())
            continue;
        // Track names come from channel names: made legal as file names and kept inside the folder. A stored
        // name's bytes that are no UTF-8 are no part of a file name (JUCE's steps, and the listings, pass
        // such names over).
        const juce::String legal
            = juce::File::createLegalFileName(plexo::TextFromBytes(tracks[(size_t) i]->name.Get().toRawUTF8())).trim();
        juce::String path;
        if (legal.isNotEmpty())
        {
            const juce::File file = folder.getChildFile(legal + extension.Get());
            if (file.getParentDirectory() == folder)
                path = file.getFullPathName();
        }
        auto& flow = flows[(size_t) i];
        flow.pendingSilence.store(0);
        flow.dropped.store(0);
        writers[(size_t) i]->path.Set(path);
        if (writers[(size_t) i]->IsOpen())
            ++opened;
    }

    if (opened == 0)
    {
        for (auto& w : writers)
            w->Reset();
        // The folder made for this recording goes only when nothing at all is in it (rmdir refuses otherwise).
        (void) folder.deleteFile();
        startFailed();
        return;
    }

    markers.sampleRate = writers[0]->sampleRate.Get();
    markers.markers.clear();
    markers.dropRegions.clear();
    markersFullSaid = false;
    samplesFed.store(0);
    // There from the start: it marks the recording unfinished until Stop has completed its files.
    markersLog.Open(folder, markers);

    state.Set(Recording);
    recording.store(true);
    std::atomic_exchange(&currentFolder, std::make_shared<const juce::String>(folder.getFullPathName()));
}

bool MultiTrackRecorder::FeedSilence(FileOutputAudioStream& writer, TrackFlow& flow, int channels, int64_t room)
{
    int64_t pending = flow.pendingSilence.load();
    if (channels > maxTrackChannels)
        return pending == 0;
    int64_t budget = std::min<int64_t>(room, maxSilencePerBlock);
    while (pending > 0 && budget > 0)
    {
        const int k = static_cast<int>(std::min<int64_t>({ pending, budget, (int64_t) silenceChunk }));
        const juce::AudioBuffer<float> zeros(const_cast<float* const*>(silence.getArrayOfReadPointers()), channels, k);
        writer.Write(zeros);
        pending -= k;
        budget -= k;
        flow.pendingSilence.fetch_sub(k);
    }
    return pending == 0;
}

void MultiTrackRecorder::WriteBlock(const juce::AudioBuffer<float>& block)
{
    // busy goes up before recording is read, so Stop (which clears recording, then waits for busy) either
    // sees this call or this call sees the cleared flag.
    busy.store(true);
    if (!recording.load())
    {
        busy.store(false);
        return;
    }

    const int n = block.getNumSamples();
    const int blockChannels = block.getNumChannels();
    if (n > 0)
    {
        bool enabled[numTracks];
        int channels[numTracks];
        for (int i = 0; i < numTracks; ++i)
        {
            enabled[i] = flows[(size_t) i].enabled.load(std::memory_order_acquire);
            channels[i] = flows[(size_t) i].numChannels.load(std::memory_order_acquire);
        }

        auto* const* data = const_cast<float* const*>(block.getArrayOfReadPointers());
        int offset = 0;
        for (int i = 0; i < numTracks; ++i)
        {
            const int c = channels[i];
            auto& writer = *writers[(size_t) i];
            auto& flow = flows[(size_t) i];
            if (enabled[i] && c > 0 && offset + c <= blockChannels && writer.IsOpen())
            {
                int64_t room = writer.GetFreeSpace();
                const int64_t before = flow.pendingSilence.load();
                const bool caughtUp = FeedSilence(writer, flow, c, room - n);
                room -= before - flow.pendingSilence.load();
                if (caughtUp && room >= n)
                {
                    const juce::AudioBuffer<float> part(data + offset, c, n);
                    writer.Write(part);
                }
                else
                {
                    flow.pendingSilence.fetch_add(n);
                    flow.dropped.fetch_add(n);
                }
            }
            offset += c;
        }
        samplesFed.fetch_add(n);
    }
    busy.store(false);
}

void MultiTrackRecorder::FlushSilence(int track)
{
    auto& writer = *writers[(size_t) track];
    auto& flow = flows[(size_t) track];
    const int c = flow.numChannels.load();
    if (!writer.IsOpen() || c <= 0 || c > maxTrackChannels)
        return;
    // The audio thread is out: queue the rest of the silence here, draining the queue when it is full.
    for (int guard = 0; flow.pendingSilence.load() > 0 && guard < 100000; ++guard)
    {
        if (!FeedSilence(writer, flow, c, writer.GetFreeSpace()))
            writer.useTimeSlice();
    }
}

void MultiTrackRecorder::Stop()
{
    recording.store(false);
    bool audioLeft = !busy.load();
    for (int i = 0; i < stopWaitTries && !audioLeft; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(stopWaitMs));
        audioLeft = !busy.load();
    }

    markersLog.Close(); // every marker set is in the markers file
    auto& list = markers.markers;
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    list.erase(std::unique(list.begin(), list.end(),
                           [](const auto& a, const auto& b) {
                               return a.reserved == b.reserved && a.drop == b.drop && a.position == b.position;
                           }),
               list.end());

    // Once every track is complete, with the markers in each WAV track (MP3 tracks hold none), the markers
    // file goes: it marks a recording that was never stopped, which the next start repairs. A track that
    // could not be written in full keeps it, so that start mends that track's header.
    int files = 0;
    bool complete = true;
    for (int i = 0; i < numTracks; ++i)
    {
        if (audioLeft)
            FlushSilence(i);
        auto& writer = *writers[(size_t) i];
        const juce::String path = writer.path.Get();
        complete = complete && !(path.isNotEmpty() && writer.HasWriteError());
        writer.Reset();
        if (path.isNotEmpty())
        {
            WriteWaveMarkers(path, markers);
            ++files;
        }
    }
    if (files > 0 && complete)
        juce::File(GetCurrentFolder()).getChildFile(plexo::markersFileName).deleteFile(); // finished

    if (state.Get() != Stopped)
        state.Set(Stopped);
}

void MultiTrackRecorder::AddMarker()
{
    if (state.Get() == Stopped)
        return;
    bool anyEnabled = false;
    for (const auto& t : tracks)
        anyEnabled = anyEnabled || t->enabled.Get();
    if (!anyEnabled)
        return;
    if (markers.markers.size() >= static_cast<size_t>(maxRecordingCuePoints))
    {
        // As many as the tracks can hold back: said once per recording, never taken and lost later.
        if (!markersFullSaid)
            std::cerr << "TALO Plexo: the recording holds " << maxRecordingCuePoints
                      << " markers, the most its files keep; no further marker is added." << std::endl;
        markersFullSaid = true;
        return;
    }
    RecordingMarkers::Marker m;
    m.reserved = 0;
    m.drop = false;
    m.position = static_cast<double>(samplesFed.load());
    markers.markers.push_back(m);
    // Kept on disk at once, by the log's thread: a recording that never reaches Stop still has its markers.
    markersLog.Append(m);
}

bool MultiTrackRecorder::RepairUnfinished(const juce::File& folder,
                                          const std::function<void(const juce::String&)>& keptMarkers)
{
    const auto markersFile = folder.getChildFile(plexo::markersFileName);
    if (plexo::files::RegularFileStream::Open(markersFile) == nullptr)
        return false;
    RecordingMarkers saved;
    bool allRead = true;
    bool readable = plexo::LoadMarkersFile(folder, saved, &allRead);
    if (!readable)
    {
        // A file a crash left empty (the system went down before its bytes reached the disk) holds no marker.
        std::string text;
        const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
        readable = plexo::files::ReadRegularFile(markersFile, 4096, text) == plexo::files::WholeReadResult::ok
                   && std::all_of(text.begin(), text.end(), blank);
        allRead = readable;
    }
    const bool withMarkers = readable && !saved.markers.empty();
    bool repaired = true;
    plexo::files::OpenRules ownTracks;
    ownTracks.followLinks = false; // the recorder's own files: a link at a track's name is no track
    int waveTracks = 0;
    for (const auto& track : plexo::ListFolder(folder, { juce::File::findFiles, ".wav" }))
    {
        if (track.getFileName().startsWithChar('.'))
            continue;
        // Opened once: the repair, the float header and the markers all go to what was opened and checked.
        plexo::files::OpenRefusal why = plexo::files::OpenRefusal::none;
        const auto opened = plexo::files::OpenRegularFile(track, ownTracks, true, &why);
        if (!opened.IsOpen())
        {
            // What is no regular file is no track; a track that cannot be opened is not repaired.
            repaired = repaired && why == plexo::files::OpenRefusal::notRegular;
            continue;
        }
        if (!plexo::RepairUnfinishedWave(opened.Get(), withMarkers))
        {
            repaired = false;
            continue;
        }
        (void) plexo::CompleteFloatWaveHeader(opened.Get());
        if (withMarkers)
            WriteWaveMarkers(opened.Get(), saved);
        ++waveTracks;
    }
    // Kept while a track could not be repaired (its markers are still read from the file). MP3 tracks hold no
    // markers and are not repaired, so they keep it no longer: the next start leaves this folder alone.
    if (!repaired)
        return false;

    const auto name = folder.getFileName().toStdString();
    if (readable && allRead)
    {
        std::cerr << "TALO Plexo: the recording \"" << name << "\" was cut short; its tracks were completed";
        if (withMarkers && waveTracks > 0)
            std::cerr << " with its " << saved.markers.size() << " markers";
        std::cerr << "." << std::endl;
        return markersFile.deleteFile();
    }
    // Markers the tracks do not hold (more than a recording keeps, or a file that is not the recorder's own)
    // are not thrown away: the file stays beside the tracks under a name that no longer marks the recording
    // unfinished, and this is said once, now.
    const auto kept = folder.getNonexistentChildFile("Markers not in the tracks", ".txt", false);
    const bool moved = markersFile.moveFileTo(kept);
    // The file's path comes first, so that a box short of room cuts the middle of the path, not the news.
    juce::String told = "\"" + (moved ? kept : markersFile).getFullPathName() + "\" keeps ";
    if (withMarkers && waveTracks > 0)
        told << "every marker of a recording that was cut short: its tracks were completed and hold the first "
             << juce::String(saved.markers.size()) << " of them, as many as they can.";
    else
        told << "the markers of a recording that was cut short: they could not be read into its tracks, which were "
                "completed without them.";
    std::cerr << "TALO Plexo: " << told << std::endl;
    // Told in a box too, once: a file that stayed where it was is found again, and said, at the next start.
    if (moved && keptMarkers)
        keptMarkers(told);
    return moved;
}
