#pragma once
// Markers of a recording: written into finished WAV files as "cue " points with "labl" texts, and read
// back from the cue metadata of the recording's files with dropout marks merged into regions.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <string>
#include <vector>

struct RecordingMarkers
{
    struct Marker
    {
        std::uint8_t reserved = 0; // always 0 in the markers written and read here
        bool drop = false;         // a dropout mark rather than a user marker
        double position = 0.0;     // in samples at sampleRate
    };

    struct DropRegion
    {
        double start = 0.0;
        double end = 0.0;
    };

    double sampleRate = 0.0;
    std::vector<Marker> markers;
    std::vector<DropRegion> dropRegions;
    bool constantDrops = false;
};

namespace plexo::markerkeys {
// Metadata key parts, as JUCE's WAV reader reports a file's cue, label and note chunks.
extern const juce::String numCuePoints;     // "NumCuePoints"
extern const juce::String constantDropCues; // "ConstantDropCues"
extern const juce::String cue;              // "Cue"
extern const juce::String cueLabel;         // "CueLabel"
extern const juce::String identifier;       // "Identifier"
extern const juce::String offset;           // "Offset"
extern const juce::String text;             // "Text"
} // namespace plexo::markerkeys

/** The most markers a recording keeps: the cue points written into, and read from, one file, and the markers
    a markers file holds. */
constexpr int maxRecordingCuePoints = 131072;

/** Appends a "cue " chunk and a "LIST"/"adtl" chunk of "labl" texts to a finished ".wav" file: the first
    maxRecordingCuePoints markers, as many as a reader takes back. Leaves anything that is not a readable WAV
    file with a sample rate unchanged. */
void WriteWaveMarkers(const juce::String& path, const RecordingMarkers& markers);
/** The same on a WAV file already opened for reading and writing; the descriptor stays the caller's. */
void WriteWaveMarkers(int openedForWriting, const RecordingMarkers& markers);

/** Reads the markers of consecutive recording files, shifting each file's by the length of those
    before it, and merges dropout marks into regions. The caller sets markers.sampleRate first (0 takes
    the first file's rate). A WAV file without a cue chunk takes the markers file of its folder, if any
    (a recording that ended without being stopped). */
void ReadRecordingMarkers(const juce::String* paths, int numPaths, RecordingMarkers& markers,
                          juce::AudioFormatManager& formats);
void ReadRecordingMarkers(const juce::StringArray& paths, RecordingMarkers& markers, juce::AudioFormatManager& formats);

/** A sound file as a reader has it open. */
struct OpenedSoundFile
{
    juce::File file;
    juce::AudioFormatReader& reader;
};
/** The same for files already open: each file's markers come from the file its reader reads, never from a
    second open of its path. Whoever owns the readers makes sure none of them reads meanwhile. */
void ReadRecordingMarkers(const std::vector<OpenedSoundFile>& files, RecordingMarkers& markers);

namespace plexo {
/** The file beside a recording's tracks that holds its markers while it runs, so they outlive a crash. */
extern const char* const markersFileName; // "Markers.txt"
/** The rates and positions a markers file may hold; anything outside makes the file malformed. */
inline constexpr double minMarkersRate = 1000.0;
inline constexpr double maxMarkersRate = 768000.0;
inline constexpr double maxMarkerPosition = 9.0e15; // below 2^53: whole samples stay exact
/** One marker's line in a markers file, with its line end. */
std::string MarkersFileLine(const RecordingMarkers::Marker& marker);
/** Replaces the markers file in a recording's folder (through a temporary file); false when it fails. */
bool SaveMarkersFile(const juce::File& folder, const RecordingMarkers& markers);
/** Reads the markers file of a folder into markers (rate and markers); false when there is none or it is
    malformed. At most maxRecordingCuePoints markers are read; `complete`, when given, tells whether that was
    every marker the file holds. */
bool LoadMarkersFile(const juce::File& folder, RecordingMarkers& markers, bool* complete = nullptr);
/** The label text of marker index i (0-based): "01    " ... "99    ", "100    " ..., cut to 7 characters. */
juce::String MarkerLabelText(int index);
/** Rebuilds the drop regions from the markers (gap of 10 seconds between marks of one region). */
void RebuildDropRegions(RecordingMarkers& markers);
} // namespace plexo
