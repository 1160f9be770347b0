#include "recording/PodcastsContent.h"

#include "audio/formats/RecordingMarkers.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "recording/MultiTrackRecorder.h"

#include "core/XmlDepth.h"
#include "platform/files/FilesPlatform.h"

#include <cereal/archives/xml.hpp>
#include <cereal/types/string.hpp>

#include <algorithm>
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

juce::File StereoFileIn(const juce::File& folder)
{
    return folder.getChildFile(juce::translate("STEREO_MIX_RECORDING_NAME") + ".wav");
}

/** Only regular files are read: a FIFO or a device in a recording's folder would hold the scan for ever. */
bool IsFileNotFolder(const juce::File& f)
{
    return plexo::IsRegularFile(f);
}

/** The path names a file of this folder in plain form, and stays in it once links are resolved: not the
    folder's Meta.xml, no "." or ".." steps, no empty steps, no link out of the folder, nothing but a
    regular file when something is there. */
bool NamesOwnFile(const juce::String& path, const juce::File& folder)
{
    if (!juce::File::isAbsolutePath(path) || path.contains("//") || path.endsWithChar('/'))
        return false;
    juce::StringArray steps;
    steps.addTokens(path, "/", {});
    if (steps.contains(".") || steps.contains(".."))
        return false;
    const juce::File described(path);
    if (described.getParentDirectory() != folder || described.getFileName() == metaName
        || described.getFileName() == plexo::markersFileName)
        return false;
    if (!described.exists() && !described.isSymbolicLink())
        return true; // gone: the player says so
    if (!plexo::IsRegularFile(described))
        return false;
    char* file = ::realpath(path.toRawUTF8(), nullptr);
    char* dir = ::realpath(folder.getFullPathName().toRawUTF8(), nullptr);
    const bool inside = file != nullptr && dir != nullptr
                        && juce::File(juce::String::fromUTF8(file)).getParentDirectory() == juce::File(juce::String::fromUTF8(dir));
    std::free(file);
    std::free(dir);
    return inside;
}

} // namespace

std::string PodcastsContent::Item::ToXml() const
{
    std::ostringstream out;
    {
        cereal::XMLOutputArchive archive(out);
        const std::string n = name.toStdString(), p = path.toStdString();
        archive.setNextName("value0");
        archive.startNode();
        archive(cereal::make_nvp("version", 0), cereal::make_nvp("uid", uid), cereal::make_nvp("name", n),
                cereal::make_nvp("path", p), cereal::make_nvp("colour", colour), cereal::make_nvp("duration", duration),
                cereal::make_nvp("multichannel", multichannel), cereal::make_nvp("creation", creation));
        archive.finishNode();
    }
    return out.str();
}

bool PodcastsContent::Item::Save(const juce::String& metaPath) const
{
    if (metaPath.isEmpty() || !juce::File::isAbsolutePath(metaPath))
        return false;
    const juce::File target(metaPath);
    std::string text;
    try
    {
        text = ToXml();
    }
    catch (const std::exception&)
    {
        return false;
    }
    juce::TemporaryFile temp(target);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk() || !out.write(text.data(), text.size()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool PodcastsContent::Item::Load(const juce::File& metaFile)
{
    if (!IsFileNotFolder(metaFile) || metaFile.getSize() > maxMetaBytes)
        return false;
    juce::MemoryBlock bytes;
    if (!metaFile.loadFileAsData(bytes) || bytes.getSize() > (size_t) maxMetaBytes)
        return false;

    // Meta.xml nests three deep; the parser recurses once per level.
    if (!plexo::XmlNestingWithin(static_cast<const char*>(bytes.getData()), bytes.getSize(), maxMetaDepth))
        return false;

    // The names are turned into JUCE strings, which assume valid UTF-8.
    if (!juce::CharPointer_UTF8::isValidString(static_cast<const char*>(bytes.getData()), (int) bytes.getSize()))
        return false;

    // cereal's reader follows a missing first element through a null pointer. Its own parser, with the flags
    // it uses, tells first whether the root holds an element.
    {
        std::vector<char> copy(static_cast<const char*>(bytes.getData()),
                               static_cast<const char*>(bytes.getData()) + bytes.getSize());
        copy.push_back('\0');
        cereal::rapidxml::xml_document<> document;
        try
        {
            document.parse<cereal::rapidxml::parse_trim_whitespace | cereal::rapidxml::parse_no_data_nodes
                           | cereal::rapidxml::parse_declaration_node>(copy.data());
        }
        catch (const cereal::rapidxml::parse_error&)
        {
            return false;
        }
        const auto* root = document.first_node("cereal");
        if (root == nullptr || root->first_node() == nullptr)
            return false;
    }

    Item read;
    try
    {
        std::istringstream in(std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()));
        cereal::XMLInputArchive archive(in);
        archive.startNode(); // the first element under the root
        int version = 0;
        std::string n, p, created;
        archive(cereal::make_nvp("version", version), cereal::make_nvp("uid", read.uid), cereal::make_nvp("name", n),
                cereal::make_nvp("path", p), cereal::make_nvp("colour", read.colour),
                cereal::make_nvp("duration", read.duration), cereal::make_nvp("multichannel", read.multichannel),
                cereal::make_nvp("creation", created));
        archive.finishNode();
        if (!ParseInt64(created, read.creation) || !(read.duration >= 0.0f && read.duration <= maxDurationSeconds))
            return false;
        read.name = juce::String::fromUTF8(n.c_str(), (int) n.size());
        read.path = juce::String::fromUTF8(p.c_str(), (int) p.size());
    }
    catch (const std::exception&)
    {
        return false;
    }
    read.folder = folder;
    *this = read;
    return true;
}

PodcastsContent::PodcastsContent(juce::AudioFormatManager& f, Property<int32_t>& numTotalRecordings,
                                 juce::TimeSliceThread& thread, juce::File recordingsFolder)
    : formats(f), recordingCounter(numTotalRecordings), filter(juce::String(), "*", juce::String()),
      contents(&filter, thread)
{
    // At start no recording runs: one that still has its markers file was cut short by a crash.
    if (recordingsFolder.isDirectory())
        for (const auto& folder : recordingsFolder.findChildFiles(juce::File::findDirectories, false))
            if (MultiTrackRecorder::RepairUnfinished(folder))
                RefreshDuration(folder);
    contents.setDirectory(recordingsFolder, true, false);
    contents.refresh();
    contents.addChangeListener(this);
    changeListenerCallback(&contents);
}

PodcastsContent::~PodcastsContent()
{
    contents.removeChangeListener(this);
}

void PodcastsContent::RefreshDuration(const juce::File& folder)
{
    Item item;
    item.folder = folder.getFullPathName();
    const auto meta = folder.getChildFile(metaName);
    if (!item.Load(meta) || !NamesOwnFile(item.path, folder))
        return;
    if (const auto reader = plexo::CreateAudioReader(formats, juce::File(item.path));
        reader != nullptr && reader->sampleRate > 0.0)
    {
        item.duration = static_cast<float>(static_cast<double>(reader->lengthInSamples) / reader->sampleRate);
        item.Save(meta.getFullPathName());
    }
}

juce::File PodcastsContent::MetaFileOf(const Item& item)
{
    const juce::String folder = item.folder.isNotEmpty() ? item.folder
                                                         : juce::File(item.path).getParentDirectory().getFullPathName();
    return juce::File(folder).getChildFile(metaName);
}

bool PodcastsContent::ReadFolder(const juce::File& folder, int32_t& next, Item& item)
{
    const juce::File meta = folder.getChildFile(metaName);
    const juce::File stereo = StereoFileIn(folder);
    if (!IsFileNotFolder(meta) && !IsFileNotFolder(stereo))
        return false; // not a recording

    item = Item();
    item.folder = folder.getFullPathName();
    if (item.Load(meta))
    {
        // An item describes its own folder only: a path elsewhere makes the file unreadable.
        if (NamesOwnFile(item.path, folder))
            return true;
    }

    item = Item();
    item.folder = folder.getFullPathName();
    item.uid = next;
    item.colour = static_cast<int32_t>(palette[static_cast<uint32_t>(next) % palette.size()]);
    item.path = stereo.getFullPathName();
    item.creation = plexo::files::GetFilesPlatform().BirthTimeMs(item.path);
    item.multichannel = folder.getNumberOfChildFiles(juce::File::findFiles, "*" + stereo.getFileExtension()) >= 2;
    if (const auto reader = plexo::CreateAudioReader(formats, stereo);
        reader != nullptr && reader->sampleRate > 0.0)
        item.duration = static_cast<float>(static_cast<double>(reader->lengthInSamples) / reader->sampleRate);
    item.Save(meta.getFullPathName());
    ++next;
    return true;
}

void PodcastsContent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    const int32_t sel = selected.Get();
    const juce::String remembered = sel >= 0 && sel < (int32_t) items.size() ? items[(size_t) sel].path
                                    : sel == -1                            ? pendingSelection
                                                                           : juce::String();
    pendingSelection = {};

    // Asked before the folders are read: a scan that ends while they are read still counts as unfinished, since
    // what was read may be part of its list.
    listComplete = !contents.isStillLoading();
    items.clear();
    int32_t next = recordingCounter.Get();
    const int count = contents.getNumFiles();
    for (int j = 0; j < count; ++j)
    {
        const juce::File folder = contents.getFile(j);
        if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
            continue;
        Item item;
        if (!ReadFolder(folder, next, item))
            continue;
        if (item.path.endsWith(".mp3"))
            continue;
        items.push_back(std::move(item));
    }

    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.creation > b.creation; });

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
        // A scan reports its folders in batches: a selection missing from a partial list is looked for again.
        if (found < 0 && !listComplete)
            pendingSelection = remembered;
    }
    itemsChanged(allItems);
}

template <typename Change>
void PodcastsContent::UpdateItem(int32_t index, Change&& change)
{
    if (index < 0 || index >= (int32_t) items.size())
        return;
    auto& item = items[(size_t) index];
    change(item);
    item.Save(MetaFileOf(item).getFullPathName());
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
