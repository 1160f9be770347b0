#include "recording/PodcastsContent.h"

#include "audio/formats/PlayableSound.h"
#include "audio/formats/RecordingMarkers.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "recording/MultiTrackRecorder.h"

#include "core/PathBytes.h"
#include "core/Utf8Text.h"
#include "core/BoundedXml.h"
#include "platform/files/FilesPlatform.h"
#include "platform/files/RegularFile.h"
#include "core/RandomBits.h"

#include "core/XmlRecordIO.h"

#include <cereal/archives/xml.hpp>

#include <algorithm>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <cstdio>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

const std::array<uint32_t, 12> PodcastsContent::palette = { 0xFFFF0000, 0xFFFF7A00, 0xFFFFB800, 0xFFFAFF00,
                                                            0xFF9EFF00, 0xFF00EF18, 0xFF00FFA3, 0xFF00D1FF,
                                                            0xFF0066FF, 0xFF6100FF, 0xFFCC00FF, 0xFFFF00B8 };

namespace {

const char* const metaName = "Meta.xml";
constexpr float maxDurationSeconds = 1.0e9f; // about 31 years: more is not a recording's length

bool ParseInt64(const std::string& text, int64_t& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size())
        return false;
    value = static_cast<int64_t>(v);
    return true;
}

/** A path's folder and name, split at its last "/" by bytes: JUCE's own split steps over bytes that are no
    UTF-8 as if they began a longer character, and cuts such a path in the wrong place. */
std::string RawFolderOf(std::string_view s)
{
    const auto k = s.rfind('/');
    return k == std::string::npos ? std::string() : std::string(s.substr(0, k == 0 ? 1 : k));
}

std::string RawFolderOf(const juce::String& path) { return RawFolderOf(std::string_view(path.toRawUTF8())); }

std::string RawNameOf(const juce::String& path)
{
    const std::string s = path.toRawUTF8();
    const auto k = s.rfind('/');
    return k == std::string::npos ? s : s.substr(k + 1);
}

/** Only regular files are read: a FIFO or a device in a recording's folder would hold the scan for ever. What
    the path leads to is opened, without waiting, and what was opened is checked. */
bool IsFileNotFolder(const juce::File& f)
{
    return plexo::files::RegularFileStream::Open(f) != nullptr;
}

/** The path names a file of this folder in plain form, and stays in it once links are resolved: not the
    folder's Meta.xml, no "." or ".." steps, no empty steps, no link out of the folder, nothing but a
    regular file when something is there. */
bool NamesOwnFile(const juce::String& path, const juce::File& folder)
{
    // A stored path that is no UTF-8 names nothing JUCE can open unchanged: it is not used at all.
    if (!plexo::IsValidUtf8(path))
        return false;
    if (!juce::File::isAbsolutePath(path) || path.contains("//") || path.endsWithChar('/'))
        return false;
    juce::StringArray steps;
    steps.addTokens(path, "/", {});
    if (steps.contains(".") || steps.contains(".."))
        return false;
    const juce::File described(path);
    const std::string name = RawNameOf(path);
    if (RawFolderOf(path) != folder.getFullPathName().toRawUTF8() || name == metaName
        || name == plexo::markersFileName)
        return false;
    if (!described.exists() && !described.isSymbolicLink())
        return true; // gone: the player says so
    if (!IsFileNotFolder(described))
        return false;
    char* file = ::realpath(path.toRawUTF8(), nullptr);
    char* dir = ::realpath(folder.getFullPathName().toRawUTF8(), nullptr);
    const bool inside = file != nullptr && dir != nullptr
                        && RawFolderOf(std::string_view(file)) == std::string(dir);
    std::free(file);
    std::free(dir);
    return inside;
}

/** The stereo mix of a recording folder: its WAV file, or the MP3 file the recorder writes instead when it
    records with MP3 compression. name: the translation of "STEREO_MIX_RECORDING_NAME". */
juce::File StereoFileIn(const juce::File& folder, const juce::String& name)
{
    const juce::File wav = folder.getChildFile(name + ".wav");
    if (IsFileNotFolder(wav))
        return wav;
    const juce::File mp3 = folder.getChildFile(name + ".mp3");
    return IsFileNotFolder(mp3) ? mp3 : wav;
}

/** The folder's "Meta.xml" when it reads and describes a file of that folder. `moved` (when given) says whether
    its path was written while the recordings folder stood at another place, and the item holds the path as
    it is now. */
bool LoadOwnMeta(const juce::File& folder, PodcastsContent::Item& item, bool* moved = nullptr)
{
    item = PodcastsContent::Item();
    item.folder = folder.getFullPathName();
    if (!item.Load(folder.getChildFile(metaName)))
        return false;
    // An item describes its own folder only: a path elsewhere makes the file unreadable.
    if (NamesOwnFile(item.path, folder))
        return true;
    // Unless it is this folder's file, named where the recordings folder was when it was written (the home
    // moved or copied, the Documents folder moved): "<recordings>/<this folder>/<file>" is looked up in the
    // recordings folder as it is now, under the same rules.
    const juce::File now = plexo::FoundAgainUnder(item.path, plexo::ParentStep(folder), 1, 2);
    if (now == juce::File() || RawFolderOf(now.getFullPathName()) != folder.getFullPathName().toRawUTF8()
        || !NamesOwnFile(now.getFullPathName(), folder))
        return false;
    item.path = now.getFullPathName();
    if (moved != nullptr)
        *moved = true;
    return true;
}

} // namespace

std::string PodcastsContent::Item::ToXml() const
{
    std::ostringstream out;
    {
        cereal::XMLOutputArchive archive(out);
        // Names and paths are written as the bytes they hold (paths are bytes on Linux); the reader gives the
        // same bytes back.
        plexo::XmlRecordWriter writer(archive);
        writer.Object("value0", [&](plexo::XmlRecordWriter& w) {
            w.Field("version", int32_t{ 0 });
            w.Field("uid", uid);
            w.Field("name", name.toStdString());
            w.Field("path", path.toStdString());
            w.Field("colour", colour);
            w.Field("duration", duration);
            w.Field("multichannel", multichannel);
            w.Field("creation", creation);
        });
    }
    return out.str();
}

namespace {

/** The item a "Meta.xml" text describes, as Load reads it; false when any value is missing or of the wrong form. */
bool ParseMeta(const std::string& bytes, PodcastsContent::Item& read)
{
    // Read as the session and pads files are: our parser keeps its nesting off the stack and bounds what the
    // document holds; the record is walked by name. Unlike theirs, any value of the wrong form fails the read,
    // and the folder gets a new "Meta.xml".
    try
    {
        using Reader = plexo::XmlRecordReader;
        const plexo::XmlRecordDocument document(bytes, PodcastsContent::maxMetaDepth);
        const Reader record(document.Record());
        const auto text = [&](const char* element) { return Reader::Text(record.Child(element)); };
        (void) Reader::ParseSigned32(text("version"));
        read.uid = Reader::ParseSigned32(text("uid"));
        const auto n = text("name"), p = text("path");
        read.colour = Reader::ParseSigned32(text("colour"));
        read.duration = Reader::ParseFloat(text("duration"));
        read.multichannel = Reader::ParseBool(text("multichannel"));
        if (!ParseInt64(text("creation"), read.creation) || !(read.duration >= 0.0f && read.duration <= maxDurationSeconds))
            return false;
        read.name = plexo::StringFromBytes(n);
        read.path = plexo::StringFromBytes(p);
    }
    catch (const plexo::RecordReadError&)
    {
        return false;
    }
    return true;
}

/** The item's "Meta.xml" text when Load would read it back whole; none otherwise. */
std::optional<std::string> ReadableMetaText(const PodcastsContent::Item& item)
{
    std::string text;
    try
    {
        text = item.ToXml();
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
    PodcastsContent::Item back;
    if (text.size() > static_cast<size_t>(PodcastsContent::maxMetaBytes) || !ParseMeta(text, back))
        return std::nullopt;
    return text;
}

} // namespace

bool PodcastsContent::Item::ReadsBack() const { return ReadableMetaText(*this).has_value(); }

bool PodcastsContent::Item::Save(const juce::String& metaPath) const
{
    if (metaPath.isEmpty() || !juce::File::isAbsolutePath(metaPath))
        return false;
    const juce::File target(metaPath);
    // Nothing is written that the reader would refuse: the folder would lose its name at the next scan.
    const auto readable = ReadableMetaText(*this);
    if (!readable)
        return false;
    const std::string& text = *readable;
    // Written beside the target and renamed over it, by the path's bytes (see RawFolderOf).
    const juce::String temporary = metaPath + ".tmp-" + juce::String::toHexString((juce::int64) plexo::RandomBits64());
    {
        juce::FileOutputStream out { juce::File(temporary) };
        if (!out.openedOk() || !out.write(text.data(), text.size()))
        {
            ::unlink(temporary.toRawUTF8());
            return false;
        }
        out.flush();
        if (out.getStatus().failed())
        {
            ::unlink(temporary.toRawUTF8());
            return false;
        }
    }
    if (::rename(temporary.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink(temporary.toRawUTF8());
        return false;
    }
    return true;
}

bool PodcastsContent::Item::Load(const juce::File& metaFile)
{
    // Opened once, and what was opened is checked: a FIFO swapped in for the file never holds the scan.
    std::string bytes;
    if (plexo::files::ReadRegularFile(metaFile, (size_t) maxMetaBytes, bytes) != plexo::files::WholeReadResult::ok)
        return false;

    Item read;
    if (!ParseMeta(bytes, read))
        return false;
    read.folder = folder;
    *this = read;
    return true;
}

PodcastsContent::PodcastsContent(juce::AudioFormatManager& f, Property<int32_t>& numTotalRecordings,
                                 juce::TimeSliceThread& thread, juce::File recordingsFolder, OtherUseTest otherUse,
                                 KeepAsideFunction keepAsideFunction, const TellFunction& tellKept)
    : formats(f), recordingCounter(numTotalRecordings), contents(*this, thread, recordingsFolder),
      keptForOtherUse(std::move(otherUse)), keepAside(std::move(keepAsideFunction))
{
    // At start no recording runs: one that still has its markers file was cut short by a crash.
    if (recordingsFolder.isDirectory())
        for (const auto& folder : plexo::ListFolder(recordingsFolder, { juce::File::findDirectories }))
            if (!IsKeptForOtherUse(folder) && MultiTrackRecorder::RepairUnfinished(folder, tellKept))
                RefreshDuration(folder);
    contents.addChangeListener(this);
    contents.refresh();
}

PodcastsContent::~PodcastsContent()
{
    contents.removeChangeListener(this);
}

bool PodcastsContent::IsKeptForOtherUse(const juce::File& folder) const
{
    return keptForOtherUse && keptForOtherUse(folder);
}

void PodcastsContent::RefreshDuration(const juce::File& folder)
{
    Item item;
    if (!LoadOwnMeta(folder, item))
        return;
    if (const auto reader = plexo::OpenPlayableSound(formats, juce::File(item.path)))
    {
        item.duration = static_cast<float>(static_cast<double>(reader->lengthInSamples) / reader->sampleRate);
        item.Save(folder.getChildFile(metaName).getFullPathName());
    }
}

juce::File PodcastsContent::MetaFileOf(const Item& item)
{
    const juce::String folder = item.folder.isNotEmpty() ? item.folder
                                                         : juce::File(item.path).getParentDirectory().getFullPathName();
    return juce::File(folder).getChildFile(metaName);
}

bool PodcastsContent::ReadFolder(const juce::File& folder, const juce::String& stereoName, Item& item,
                                 bool& numbered) const
{
    const juce::File meta = folder.getChildFile(metaName);
    const juce::File stereo = StereoFileIn(folder, stereoName);
    if (!IsFileNotFolder(meta) && !IsFileNotFolder(stereo))
        return false; // not a recording

    bool moved = false;
    numbered = LoadOwnMeta(folder, item, &moved);
    if (moved)
        item.Save(meta.getFullPathName()); // names the place it is at now
    if (numbered)
        return true;

    item = Item();
    item.folder = folder.getFullPathName();
    item.path = stereo.getFullPathName();
    item.creation = plexo::files::GetFilesPlatform().BirthTimeMs(item.path);
    item.multichannel
        = plexo::ListFolder(folder, { juce::File::findFiles, stereo.getFileExtension().toStdString() }).size() >= 2;
    // The player's rule: a file it refuses has no length to show.
    item.duration = static_cast<float>(plexo::PlayableSeconds(formats, stereo));
    return true;
}

void PodcastsContent::NumberItem(Item& item, int32_t number) const
{
    item.uid = number;
    item.colour = static_cast<int32_t>(palette[static_cast<uint32_t>(number) % palette.size()]);
    // A "Meta.xml" standing there could not be read (too long, damaged, another folder's): it is the user's,
    // kept aside with its name for the recording, never written over.
    const juce::File meta = MetaFileOf(item);
    struct stat there {};
    if (::lstat(meta.getFullPathName().toRawUTF8(), &there) == 0 && !(keepAside && keepAside(meta)))
        return;
    item.Save(meta.getFullPathName());
}

int32_t PodcastsContent::FirstFreeNumber(int32_t counter, const std::set<int32_t>& held)
{
    // Above every number the library holds, so a counter that fell back (a save that failed, an older
    // session file) never hands out one again; below that only when the top number is taken.
    int32_t number = held.empty() || *held.rbegin() == INT32_MAX ? counter : std::max(counter, *held.rbegin() + 1);
    while (held.count(number) != 0)
        number = number == INT32_MAX ? INT32_MIN : number + 1;
    return number;
}

void PodcastsContent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    std::vector<Item> scanned;
    {
        std::lock_guard<std::mutex> guard(contents.resultLock);
        if (!contents.resultReady)
            return;
        contents.resultReady = false;
        if (contents.resultGeneration != contents.generation)
            return; // a pass that a later refresh replaced
        scanned.swap(contents.result);
    }
    contents.loading = false;

    const int32_t sel = selected.Get();
    const juce::String remembered = sel >= 0 && sel < (int32_t) items.size() ? items[(size_t) sel].path : juce::String();

    for (auto& item : scanned)
        if (const auto edit = editsDuringScan.find(item.folder); edit != editsDuringScan.end())
        {
            item.name = edit->second.name;
            item.colour = edit->second.colour;
        }
    editsDuringScan.clear();
    items.swap(scanned);

    if (remembered.isNotEmpty())
    {
        int32_t found = -1;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].path == remembered)
            {
                found = static_cast<int32_t>(i);
                break;
            }
        selected.Set(found);
    }
    itemsChanged(allItems);
}

template <typename Change>
void PodcastsContent::UpdateItem(int32_t index, Change&& change)
{
    if (index < 0 || index >= (int32_t) items.size())
        return;
    auto& item = items[(size_t) index];
    Item changed = item;
    change(changed);
    if (!changed.ReadsBack())
    {
        std::cerr << "TALO Plexo: the recording \"" << item.folder << "\" was not changed: its \"" << metaName
                  << "\" would be longer than it can be read back." << std::endl;
        return;
    }
    item = std::move(changed);
    item.Save(MetaFileOf(item).getFullPathName());
    if (contents.isStillLoading())
        editsDuringScan[item.folder] = item;
    itemsChanged(index);
}

void PodcastsContent::SetItemName(int32_t index, const juce::String& newName)
{
    UpdateItem(index, [&](Item& item) { item.name = newName; });
}

void PodcastsContent::SetItemColour(int32_t index, int32_t argb)
{
    UpdateItem(index, [&](Item& item) { item.colour = argb; });
}

//==============================================================================
PodcastsContent::FolderScan::FolderScan(PodcastsContent& o, juce::TimeSliceThread& t, juce::File folder)
    : owner(o), thread(t), root(std::move(folder))
{
}

PodcastsContent::FolderScan::~FolderScan()
{
    cancelPendingUpdate();
    thread.removeTimeSliceClient(this); // waits for a step under way, which is short
}

void PodcastsContent::FolderScan::refresh()
{
    loading = true;
    ++generation;
    triggerAsyncUpdate();
}

void PodcastsContent::FolderScan::handleAsyncUpdate()
{
    // Off the thread (this waits for at most one step), the pass is set up afresh, then handed back to it.
    thread.removeTimeSliceClient(this);
    passGeneration = generation;
    stereoName = juce::translate("STEREO_MIX_RECORDING_NAME");
    next = owner.recordingCounter.Get();
    listing.reset();
    folders.clear();
    reading = 0;
    found.clear();
    unnumbered.clear();
    numbering = 0;
    held.clear();
    phase = Phase::listing;
    thread.addTimeSliceClient(this);
}

int PodcastsContent::FolderScan::useTimeSlice()
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    while (Step())
        if (juce::Time::getMillisecondCounterHiRes() - start >= stepMs)
            return 0;
    return -1; // finished: the next refresh adds the scan to the thread again
}

bool PodcastsContent::FolderScan::Step()
{
    switch (phase)
    {
    case Phase::idle:
    case Phase::finished:
        return false;

    case Phase::listing:
        if (listing == nullptr)
        {
            if (!root.isDirectory())
            {
                phase = Phase::finished;
                break;
            }
            listing = std::make_unique<plexo::FolderListing>(
                root, plexo::ListingRules { juce::File::findDirectories | juce::File::ignoreHiddenFiles });
            return true;
        }
        if (juce::File folder; listing->Next(folder))
        {
            folders.push_back(folder);
            return true;
        }
        listing.reset();
        // The order folders are numbered in when they get a new "Meta.xml"; sorted once, in n log n.
        std::sort(folders.begin(), folders.end(), [](const juce::File& a, const juce::File& b) {
            return a.getFileName().compareNatural(b.getFileName()) < 0;
        });
        found.reserve(folders.size());
        phase = Phase::reading;
        return true;

    case Phase::reading:
        if (reading < folders.size())
        {
            const juce::File& folder = folders[reading++];
            Item item;
            bool numbered = false;
            if (folder.isDirectory() && !owner.IsKeptForOtherUse(folder)
                && owner.ReadFolder(folder, stereoName, item, numbered))
            {
                if (!numbered)
                    unnumbered.push_back(std::move(item));
                else
                {
                    held.insert(item.uid);
                    // MP3 files are listed only as the stereo mix of a recording made with MP3 compression.
                    if (!(item.path.endsWith(".mp3") && juce::File(item.path) != StereoFileIn(folder, stereoName)))
                        found.push_back(std::move(item));
                }
            }
            if (onFolderRead)
                onFolderRead(folder);
            return true;
        }
        // Every number the library holds is known now: the new "Meta.xml" files take the next free ones, in
        // the folders' order, one folder a step.
        phase = Phase::numbering;
        numbering = 0;
        return true;

    case Phase::numbering:
        if (numbering < unnumbered.size())
        {
            Item& item = unnumbered[numbering++];
            const int32_t number = FirstFreeNumber(next, held);
            owner.NumberItem(item, number);
            held.insert(number);
            next = number == INT32_MAX ? number : number + 1;
            found.push_back(std::move(item));
            return true;
        }
        unnumbered.clear();
        held.clear();
        std::stable_sort(found.begin(), found.end(),
                         [](const Item& a, const Item& b) { return a.creation > b.creation; });
        phase = Phase::finished;
        break;
    }

    // Finished: the list goes to the message thread, which swaps it in.
    {
        std::lock_guard<std::mutex> guard(resultLock);
        result.swap(found);
        resultGeneration = passGeneration;
        resultReady = true;
    }
    found.clear();
    folders.clear();
    sendChangeMessage();
    return false;
}
