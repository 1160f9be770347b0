#pragma once
// The pads file, "<Documents>/TALO Plexo/Sounds/TALO Plexo.pads": the 64 pads as cereal XML.

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>

// The stored voice-effect settings of a pad. Version 1 holds filter cut-offs in Hz; version 0 (files
// without a version) held them normalised, and the reader converts them.
struct ReverbParametersData
{
    int32_t version = 1;
    bool on = false;
    float mix = 0.0f;
    float lowCut = 0.0f;
    float highCut = 0.0f;
    float model = 0.0f;
};

struct EchoParametersData
{
    int32_t version = 1;
    bool on = false;
    float lowCut = 0.0f;
    float highCut = 0.0f;
    float delay = 0.0f;
    float mix = 0.0f;
    float decay = 0.0f;
};

struct PitchShiftParametersData
{
    int32_t version = 1;
    bool on = false;
    float semitones = 0.0f;
};

struct DistortionParametersData
{
    int32_t version = 1;
    bool on = false;
    float intensity = 0.0f;
};

struct RobotParametersData
{
    int32_t version = 1;
    bool on = false;
    float mix = 0.0f;
};

struct VoiceDisguiseParametersData
{
    int32_t version = 1;
    bool on = false;
};

/** One pad as stored. */
struct KadraPadData
{
    int32_t version = 0;
    std::string name;
    uint32_t colour = 0; // ARGB
    std::string soundPath;
    int32_t pressMode = 0;
    int32_t mode = 0;
    bool loop = false;
    bool replay = true;
    int32_t triggerMode = 0;
    int32_t mixerAction = 0;
    bool censorCustom = false;
    std::string censorPath;
    float fadeInSeconds = 0.0f;
    float fadeOutSeconds = 0.0f;
    bool fadeExcludeHost = false;
    int32_t fxInput1 = 0;
    int32_t fxInput2 = 0;
    int32_t fxInput3 = 0;
    int32_t fxInput4 = 0;
    ReverbParametersData reverb;
    EchoParametersData echo;
    PitchShiftParametersData pitchShift;
    DistortionParametersData distortion;
    RobotParametersData robot;
    VoiceDisguiseParametersData voiceDisguise;
};

// Field-wise equality of the stored records.
bool operator==(const ReverbParametersData& a, const ReverbParametersData& b);
bool operator==(const EchoParametersData& a, const EchoParametersData& b);
bool operator==(const PitchShiftParametersData& a, const PitchShiftParametersData& b);
bool operator==(const DistortionParametersData& a, const DistortionParametersData& b);
bool operator==(const RobotParametersData& a, const RobotParametersData& b);
bool operator==(const VoiceDisguiseParametersData& a, const VoiceDisguiseParametersData& b);
bool operator==(const KadraPadData& a, const KadraPadData& b);
inline bool operator!=(const KadraPadData& a, const KadraPadData& b) { return !(a == b); }

namespace plexo {

inline constexpr size_t numStoredPads = 64;
using KadraPadsData = std::array<KadraPadData, numStoredPads>;

/** The document SavePadsFile writes; a generation other than 0 is written beside the pads
    (saveGenerationElement) and names the save the file belongs to. */
std::string WritePadsXml(const KadraPadsData& pads, uint64_t generation = 0);

/**
    Reads a pads document into `pads`. Returns false, with every record back at its defaults, when the
    document cannot be used (malformed, too deep, fewer than 64 pads or a required element missing). A
    number that cannot be read, does not fit its field, or is NaN or infinite takes the field's default and
    the rest of the record is kept. Values the pads cannot use are replaced: a mode, trigger mode or mixer action out of range by 0,
    a press mode by the nearest of 0 to 2, an effect input naming no channel by -1. Never throws.
*/
bool ReadPadsXml(std::string text, KadraPadsData& pads, uint64_t* generation = nullptr);

/** Each record's sound and censor paths as they name the files now (PadFileFoundAgain): pads saved in a home
    that was moved or copied since, or before the Documents folder moved, play the files of the pads' folders
    where they are now, and the next save names that place. Other paths stay as stored. True when a path
    changed. */
bool FindPadFilesAgain(KadraPadsData& records, const juce::File& soundsFolder);

/** ReadPadsXml on a file's contents; false as well when the file is missing, unreadable or too large.
    generation, when given, gets the file's save generation (0 for a file saved without one). */
bool ReadPadsFile(const juce::File& file, KadraPadsData& pads, uint64_t* generation = nullptr);

} // namespace plexo

/** The pads file's path, in GetSoundsFolder(); creates nothing. */
juce::File GetPadsFilePath();

/**
    Writes the 64 records to the path, replacing the file only once the new one is complete. The folder must
    exist. Returns false when the file could not be written; the previous file then stays as it was.
*/
bool SavePadsFile(const plexo::KadraPadsData& pads, const std::string& path);
