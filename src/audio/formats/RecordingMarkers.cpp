#include "audio/formats/RecordingMarkers.h"

#include "audio/formats/CWaveFile.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unistd.h>

namespace plexo::markerkeys {
const juce::String numCuePoints("NumCuePoints");
const juce::String constantDropCues("ConstantDropCues");
const juce::String cue("Cue");
const juce::String cueLabel("CueLabel");
const juce::String identifier("Identifier");
const juce::String offset("Offset");
const juce::String text("Text");
} // namespace plexo::markerkeys

namespace {

constexpr FourCC cueId = MakeFourCC("cue ");
constexpr FourCC adtlType = MakeFourCC("adtl");
constexpr FourCC lablId = MakeFourCC("labl");

void PutUInt32(std::uint8_t* dest, std::uint32_t value)
{
    const auto le = juce::ByteOrder::swapIfBigEndian(value);
    std::memcpy(dest, &le, 4);
}

/** A position scaled to another rate, truncated toward zero, as the low 32 bits a cue point holds. */
std::uint32_t CuePosition(double position, double factor)
{
    const double scaled = position * factor;
    if (!std::isfinite(scaled))
        return 0;
    const double limit = 9.0e18;
    const auto whole = static_cast<std::int64_t>(juce::jlimit(-limit, limit, std::trunc(scaled)));
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole) & 0xFFFFFFFFu);
}

std::uint32_t ParseUInt32(const juce::String& text)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(text.getLargeIntValue()) & 0xFFFFFFFFu);
}

/** The sample rate a finished WAV file declares, or 0 when it is not one we can append markers to. */
std::uint32_t ReadWaveRate(int fd)
{
    CWaveFile wave;
    if (wave.Open(plexo::files::Descriptor(::dup(fd)), "rb") != CFile::resultOk)
        return 0;
    wave.ReadWaveHeader();
    const auto& format = wave.GetFormat();
    if (!wave.IsWaveValid() || format.size() < 8)
        return 0;
    return juce::ByteOrder::littleEndianInt(format.data() + 4);
}

} // namespace

namespace plexo {

const char* const markersFileName = "Markers.txt";

std::string MarkersFileLine(const RecordingMarkers::Marker& marker)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f%s\n", marker.position, marker.drop ? " drop" : "");
    return text;
}

bool SaveMarkersFile(const juce::File& folder, const RecordingMarkers& m)
{
    if (!folder.isDirectory())
        return false;
    // Built in a string that grows geometrically: the text of 131,072 markers in linear time.
    std::string text = "rate " + juce::String(m.sampleRate, 3).toStdString() + "\n";
    text.reserve(text.size() + m.markers.size() * 20);
    for (const auto& marker : m.markers)
        text += MarkersFileLine(marker);
    juce::TemporaryFile temp(folder.getChildFile(markersFileName));
    if (!temp.getFile().replaceWithData(text.data(), text.size()))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}

bool LoadMarkersFile(const juce::File& folder, RecordingMarkers& m, bool* complete)
{
    const auto file = folder.getChildFile(markersFileName);
    // A line is at most a few dozen bytes; anything larger is not ours. Opened once and checked there.
    std::string text;
    if (files::ReadRegularFile(file, static_cast<size_t>(maxRecordingCuePoints) * 48 + 64, text)
        != files::WholeReadResult::ok)
        return false;
    // Lines are appended while a recording runs: a last line without its end is one a crash cut short.
    const auto end = text.find_last_of('\n');
    text.resize(end == std::string::npos ? 0 : end + 1);
    juce::StringArray lines;
    lines.addLines(juce::String::createStringFromData(text.data(), static_cast<int>(text.size())));
    if (lines.isEmpty() || !lines[0].startsWith("rate "))
        return false;
    // Written by the recorder, but read back as any outside file: a rate no audio has, or a position no
    // recording reaches, would scale into infinities downstream.
    const double fileRate = lines[0].substring(5).getDoubleValue();
    if (!(fileRate >= minMarkersRate && fileRate <= maxMarkersRate))
        return false;
    RecordingMarkers read;
    read.sampleRate = fileRate;
    bool all = true;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        if (line.isEmpty())
            continue;
        if (static_cast<int>(read.markers.size()) >= maxRecordingCuePoints)
        {
            all = false; // more than a recording keeps: the rest is the caller's to keep or to say
            break;
        }
        RecordingMarkers::Marker marker;
        marker.position = line.upToFirstOccurrenceOf(" ", false, false).getDoubleValue();
        marker.drop = line.endsWith(" drop");
        if (!(marker.position >= 0.0 && marker.position <= maxMarkerPosition))
            return false;
        read.markers.push_back(marker);
    }
    m.sampleRate = read.sampleRate;
    m.markers = std::move(read.markers);
    if (complete != nullptr)
        *complete = all;
    return true;
}

juce::String MarkerLabelText(int index)
{
    const int number = index + 1;
    char text[32];
    std::snprintf(text, sizeof(text), number < 100 ? "%.2d    " : "%.3d    ", number);
    text[7] = '\0';
    return juce::String(text);
}

void RebuildDropRegions(RecordingMarkers& m)
{
    m.dropRegions.clear();
    if (m.constantDrops)
    {
        if (m.markers.size() >= 2)
            m.dropRegions.push_back({ 0.0, m.markers[1].position });
        return;
    }

    const double gap = 10.0 * m.sampleRate;
    bool open = false;
    RecordingMarkers::DropRegion region;
    for (const auto& marker : m.markers)
    {
        if (!marker.drop)
            continue;
        if (open && marker.position - region.end <= gap)
        {
            region.end = marker.position;
            continue;
        }
        if (open)
            m.dropRegions.push_back(region);
        region = { marker.position, marker.position };
        open = true;
    }
    if (open)
        m.dropRegions.push_back(region);
}

} // namespace plexo

void WriteWaveMarkers(const juce::String& path, const RecordingMarkers& m)
{
    if (path.isEmpty() || m.markers.empty())
        return;
    const auto file = CFile::FileFromPath(path);
    if (file.getFileExtension() != ".wav")
        return;
    // Opened once: the rate is read from, and the markers written to, what was opened and checked.
    const auto opened = plexo::files::OpenRegularFile(file, {}, true);
    if (opened.IsOpen())
        WriteWaveMarkers(opened.Get(), m);
}

void WriteWaveMarkers(int fd, const RecordingMarkers& m)
{
    if (fd < 0 || m.markers.empty())
        return;
    const std::uint32_t fileRate = ReadWaveRate(fd);
    if (fileRate == 0)
        return;
    // Positions are counted at the record's rate; one without a rate is taken to be at the file's.
    const double factor = (m.sampleRate > 0.0 && std::isfinite(m.sampleRate)) ? fileRate / m.sampleRate : 1.0;

    CRiffFile riff;
    if (riff.Open(plexo::files::Descriptor(::dup(fd)), "wb") != CFile::resultOk)
        return;
    FourCC formType = 0;
    std::uint32_t formSize = 0;
    if (riff.ReadFormHeader(formType, formSize) != CFile::resultOk)
        return;

    // No more than a reader takes back: a file never holds markers that would vanish when it is read.
    const auto count = static_cast<std::uint32_t>(juce::jmin<size_t>(m.markers.size(), maxRecordingCuePoints));
    if (riff.CreateChunk(cueId) != CFile::resultOk)
        return;
    std::vector<std::uint8_t> cue(4 + 24 * static_cast<size_t>(count), 0);
    PutUInt32(cue.data(), count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        auto* point = cue.data() + 4 + 24 * static_cast<size_t>(i);
        const auto p = CuePosition(m.markers[i].position, factor);
        PutUInt32(point, i);
        PutUInt32(point + 4, p);
        PutUInt32(point + 8, CRiffFile::dataId);
        PutUInt32(point + 20, p);
    }
    riff.Write(cue.data(), cue.size());
    riff.Ascend();

    if (riff.CreateList(adtlType) != CFile::resultOk)
        return;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (riff.CreateChunk(lablId) != CFile::resultOk)
            continue;
        std::uint8_t label[12] = {};
        PutUInt32(label, i);
        const auto text = plexo::MarkerLabelText(static_cast<int>(i));
        std::memcpy(label + 4, text.toRawUTF8(), juce::jmin<size_t>(7, text.getNumBytesAsUTF8()));
        riff.Write(label, sizeof(label));
        riff.Ascend();
    }
    riff.Ascend();
    riff.Close();
}

namespace {

/** The cue points of one file, as the markers reader needs them. */
struct FileCues
{
    double rate = 0.0;
    std::int64_t length = 0;
    bool declared = false;                // the file has cue points of its own (else the markers file counts)
    bool constant = false;                // dropouts in the constant form
    std::vector<std::uint32_t> offsets;   // per cue point: its sample offset
    std::vector<bool> drops;              // per cue point: marked as a dropout
};

/** The first `count` cue points of the cue chunk the check found: sample offsets, and the top bit of each
    identifier as the dropout mark. Read in blocks, so the memory stays small whatever the chunk holds. */
bool ReadCuePoints(juce::InputStream& in, const plexo::WaveLayout& layout, std::uint32_t count, FileCues& cues)
{
    constexpr std::uint32_t pointBytes = 24, block = 2048;
    cues.offsets.assign(count, 0);
    cues.drops.assign(count, false);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(juce::jmin(count, block)) * pointBytes);
    for (std::uint32_t first = 0; first < count; first += block)
    {
        const auto n = juce::jmin(block, count - first);
        const auto want = static_cast<int>(n * pointBytes);
        if (!in.setPosition(layout.cuePointsStart + static_cast<std::int64_t>(first) * pointBytes)
            || in.read(bytes.data(), want) != want)
            return false;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const auto* point = bytes.data() + i * pointBytes;
            cues.drops[first + i] = (juce::ByteOrder::littleEndianInt(point) & 0x80000000u) != 0;
            cues.offsets[first + i] = juce::ByteOrder::littleEndianInt(point + 20);
        }
    }
    return true;
}

/** Marks the cue points whose label (the k-th "labl" chunk of the file, in order) reads "Dropout", ignoring
    case. Reads at most the eight bytes that can hold that text and its NUL, per label. */
bool ReadDropoutLabels(juce::InputStream& source, const plexo::WaveLayout& layout, FileCues& cues)
{
    constexpr FourCC label = MakeFourCC("labl");
    juce::BufferedInputStream in(&source, 16384, false);
    std::size_t k = 0;
    for (const auto& list : layout.labelLists)
    {
        for (std::int64_t p = list.start; p + 8 <= list.end && k < cues.drops.size();)
        {
            std::uint8_t head[8];
            if (!in.setPosition(p) || in.read(head, 8) != 8)
                return false;
            const auto id = juce::ByteOrder::littleEndianInt(head);
            const auto size = juce::ByteOrder::littleEndianInt(head + 4);
            if (id == label && size >= 4)
            {
                // The cue identifier, then the text: "Dropout" alone or followed by its NUL.
                std::uint8_t fields[12] = {};
                const int n = static_cast<int>(juce::jmin<std::uint32_t>(size, sizeof(fields)));
                if (in.read(fields, n) != n)
                    return false;
                const auto* text = fields + 4;
                bool dropout = n == 11 || (n == 12 && text[7] == 0);
                for (int i = 0; i < 7 && dropout; ++i)
                    dropout = (text[i] | 0x20) == static_cast<std::uint8_t>("dropout"[i]);
                if (dropout)
                    cues.drops[k] = true;
                ++k;
            }
            p += 8 + static_cast<std::int64_t>(size) + (size & 1);
        }
    }
    return true;
}

/** A RIFF-formed file, through the check and the program's own parser of the chunks it approved. */
bool ReadWaveCues(juce::InputStream& in, const plexo::WaveLayout& layout, bool labelMode, FileCues& cues)
{
    if (!layout.sound)
        return false;
    cues.rate = layout.sampleRate;
    cues.length = layout.Frames();
    cues.declared = layout.hasCue;
    const auto count = juce::jmin<std::uint32_t>(layout.cuePoints, static_cast<std::uint32_t>(maxRecordingCuePoints));
    if (!ReadCuePoints(in, layout, count, cues))
        return false;
    if (labelMode)
    {
        // Labels alone decide which marks are dropouts.
        std::fill(cues.drops.begin(), cues.drops.end(), false);
        return ReadDropoutLabels(in, layout, cues);
    }
    return true;
}

/** Any other file, through its format's reader and the cue metadata that reader reports. */
bool ReadMetadataCues(const juce::AudioFormatReader& reader, bool labelMode, FileCues& cues)
{
    namespace keys = plexo::markerkeys;
    cues.rate = reader.sampleRate;
    cues.length = juce::jmax<juce::int64>(0, reader.lengthInSamples);

    juce::StringPairArray metadata(reader.metadataValues);
    metadata.setIgnoresCase(true);
    cues.declared = metadata.containsKey(keys::numCuePoints);
    const int count = juce::jlimit(0, maxRecordingCuePoints, metadata.getValue(keys::numCuePoints, "0").getIntValue());
    cues.constant = metadata.getValue(keys::constantDropCues, "0").getLargeIntValue() != 0;

    // Exact lookups, by map: a file may carry many cue keys.
    std::map<juce::String, juce::String> exact;
    for (int i = 0; i < metadata.size(); ++i)
        exact.emplace(metadata.getAllKeys()[i], metadata.getAllValues()[i]);
    auto lookup = [&exact](const juce::String& key) -> const juce::String* {
        const auto it = exact.find(key);
        return it == exact.end() ? nullptr : &it->second;
    };
    cues.offsets.assign(static_cast<std::size_t>(count), 0);
    cues.drops.assign(static_cast<std::size_t>(count), false);
    for (int k = 0; k < count; ++k)
    {
        const auto* offset = lookup(keys::cue + juce::String(k) + keys::offset);
        cues.offsets[static_cast<std::size_t>(k)] = offset != nullptr ? ParseUInt32(*offset) : 0u;
        if (labelMode)
        {
            const auto* label = lookup(keys::cueLabel + juce::String(k) + keys::text);
            cues.drops[static_cast<std::size_t>(k)] = label != nullptr && label->equalsIgnoreCase("Dropout");
        }
        else
        {
            const auto* id = lookup(keys::cue + juce::String(k) + keys::identifier);
            cues.drops[static_cast<std::size_t>(k)] = ((id != nullptr ? ParseUInt32(*id) : 0u) & 0x80000000u) != 0;
        }
    }
    return true;
}

/** Whether a file's markers are read at all (a ".wav", ".UGG" or ".EGG" file), and in which mode: labels
    decide the dropouts of ".UGG" and ".EGG" files. */
bool MarkersReadable(const juce::File& file, bool& labelMode)
{
    const auto extension = file.getFileExtension();
    labelMode = extension == ".UGG" || extension == ".EGG";
    return labelMode || extension.equalsIgnoreCase(".wav");
}

/** Adds the markers of one file (its cues, or the markers file of its folder when it declares none) after
    those of the files before it, which take `shift` samples. */
void MergeFileCues(const juce::File& file, bool labelMode, const FileCues& cues, RecordingMarkers& m, std::uint64_t& shift)
{
    if (cues.rate <= 0.0)
        return;

    RecordingMarkers saved;
    if (!labelMode && !cues.declared && plexo::LoadMarkersFile(file.getParentDirectory(), saved))
    {
        // Written while recording: positions at the recording's rate, on the same timeline as this file.
        if (m.sampleRate == 0.0)
            m.sampleRate = cues.rate;
        const double factor = m.sampleRate / saved.sampleRate;
        m.constantDrops = false;
        m.markers.clear();
        for (auto marker : saved.markers)
        {
            marker.position = (marker.position + static_cast<double>(shift)) * factor;
            if (std::isfinite(marker.position))
                m.markers.push_back(marker);
        }
        shift += static_cast<std::uint64_t>(cues.length);
        return;
    }

    if (m.sampleRate == 0.0)
        m.sampleRate = cues.rate;
    const double factor = m.sampleRate / cues.rate;
    const auto count = cues.offsets.size();

    m.markers.resize(count);
    m.constantDrops = cues.constant;

    if (m.constantDrops)
    {
        // The constant form keeps its single drop end in cue 1; without it there is nothing to mark.
        if (count >= 2)
        {
            m.markers[1].drop = true;
            m.markers[1].position = static_cast<double>(cues.offsets[1] + shift) * factor;
        }
    }
    else
    {
        for (std::size_t k = 0; k < count; ++k)
        {
            auto& marker = m.markers[k];
            if (cues.drops[k])
                marker.drop = true;
            else if (!labelMode)
                marker.drop = false;
            marker.position = static_cast<double>(cues.offsets[k] + shift) * factor;
        }
    }

    shift += static_cast<std::uint64_t>(cues.length);
}

} // namespace

void ReadRecordingMarkers(const juce::String* paths, int numPaths, RecordingMarkers& m, juce::AudioFormatManager& formats)
{
    m.markers.clear();
    m.dropRegions.clear();
    if (paths == nullptr || numPaths <= 0)
        return;

    std::uint64_t shift = 0;
    for (int pathIndex = 0; pathIndex < numPaths; ++pathIndex)
    {
        const auto file = CFile::FileFromPath(paths[pathIndex]);
        bool labelMode = false;
        if (!MarkersReadable(file, labelMode))
            return;

        // WAV files are read by the program's own parser of the chunks the check approved, never through a
        // reader's metadata (which would turn every cue point into strings); decided on the stream that is
        // read, and any other form read from that same stream, so the file cannot change form in between.
        FileCues cues;
        {
            auto in = plexo::files::RegularFileStream::Open(file);
            if (in == nullptr)
                return;
            std::uint8_t tag[4] = {};
            const bool riff = in->read(tag, 4) == 4 && in->setPosition(0)
                              && (std::memcmp(tag, "RIFF", 4) == 0 || std::memcmp(tag, "RF64", 4) == 0
                                  || std::memcmp(tag, "BW64", 4) == 0);
            if (riff)
            {
                if (!ReadWaveCues(*in, plexo::CheckWaveStructure(*in), labelMode, cues))
                    return;
            }
            else
            {
                const auto reader = plexo::CreateAudioReader(formats, std::move(in), file.getFileExtension());
                if (reader == nullptr || !ReadMetadataCues(*reader, labelMode, cues))
                    return;
            }
        }
        MergeFileCues(file, labelMode, cues, m, shift);
    }

    plexo::RebuildDropRegions(m);
}

void ReadRecordingMarkers(const std::vector<OpenedSoundFile>& files, RecordingMarkers& m)
{
    m.markers.clear();
    m.dropRegions.clear();
    std::uint64_t shift = 0;
    for (const auto& f : files)
    {
        bool labelMode = false;
        if (!MarkersReadable(f.file, labelMode))
            return;
        // A WAV file's chunks are read from the very file its reader reads, where the check found them when
        // it was opened (a RIFF form is only ever read through the check); any other file's markers come
        // from the metadata its reader reported when it was opened.
        FileCues cues;
        const auto wave = plexo::CheckedWaveOf(f.reader);
        if (wave.source != nullptr)
        {
            if (!ReadWaveCues(*wave.source, *wave.layout, labelMode, cues))
                return;
        }
        else if (!ReadMetadataCues(f.reader, labelMode, cues))
        {
            return;
        }
        MergeFileCues(f.file, labelMode, cues, m, shift);
    }
    plexo::RebuildDropRegions(m);
}

void ReadRecordingMarkers(const juce::StringArray& paths, RecordingMarkers& markers, juce::AudioFormatManager& formats)
{
    ReadRecordingMarkers(paths.begin(), paths.size(), markers, formats);
}
