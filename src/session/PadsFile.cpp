/*
 * Converts the 64 pads to and from XML and compares their records. VisitPad names the elements for
 * both directions: WritePadsXml runs it with a writer, while ReadPadsXml runs it with a reader and
 * then passes each pad through Normalise, so callers get converted and range-checked values.
 * ReadPadsFile and SavePadsFile add the file access around these two. FindPadFilesAgain is a
 * separate step for records that have already been read.
 */
#include "session/PadsFile.h"

#include "session/ApplicationFolders.h"
#include "core/Utf8Text.h"
#include "pads/PadFiles.h"
#include "session/SafeFileIO.h"
#include "session/SessionFile.h"
#include "core/XmlRecordIO.h"


namespace {

// Effect records: version, on, then the parameters. A record without a version is version 0, whose
// filter values were stored normalised.

template <typename Visitor, typename Effect, typename Parameters>
void VisitEffect(Visitor& v, const char* name, Effect& effect, Parameters&& parameters)
{
    // The default here is 0 although the structs start at 1: a record without the element has to
    // read as 0, or Normalise would leave its filters unconverted.
    v.Object(name, [&](auto& s) {
        s.OptionalField("version", effect.version, int32_t{ 0 });
        s.Field("on", effect.on);
        parameters(s);
    });
}

/** Filter cut-offs of a version-0 effect record, from their stored 0 to 1 form to Hz. */
void ConvertNormalisedFilters(float& lowCut, float& highCut)
{
    // Both curves are quadratic. From 0 to 1 the low cut runs from 20 to 500 Hz and the high cut
    // from 1000 to 20000 Hz; a stored 0.5 gives 140 Hz and 5750 Hz.
    lowCut = (lowCut * 480.0f) * lowCut + 20.0f;
    highCut = (highCut * 19000.0f) * highCut + 1000.0f;
}

// Pad is deduced as const for the writer and as non-const for the reader, so one list of fields
// serves both. Elements visited with Field are required on reading, so a field added later needs
// OptionalField if existing files are still to load.
template <typename Visitor, typename Pad>
void VisitPad(Visitor& v, Pad& pad)
{
    v.Field("version", pad.version);
    v.Field("name", pad.name);
    v.Field("colour", pad.colour);
    v.Field("soundPath", pad.soundPath);
    v.Field("pressMode", pad.pressMode);
    v.Field("mode", pad.mode);
    v.Field("loop", pad.loop);
    v.Field("replay", pad.replay);
    v.Field("triggerMode", pad.triggerMode);
    v.Field("mixerAction", pad.mixerAction);
    v.Field("censorCustom", pad.censorCustom);
    v.Field("censorPath", pad.censorPath);
    v.Field("fadeInSeconds", pad.fadeInSeconds);
    v.Field("fadeOutSeconds", pad.fadeOutSeconds);
    v.Field("fadeExcludeHost", pad.fadeExcludeHost);
    v.Field("fxInput1", pad.fxInput1);
    v.Field("fxInput2", pad.fxInput2);
    v.Field("fxInput3", pad.fxInput3);
    v.Field("fxInput4", pad.fxInput4);
    VisitEffect(v, "reverb", pad.reverb, [&](auto& s) {
        s.Field("mix", pad.reverb.mix);
        s.Field("lowCut", pad.reverb.lowCut);
        s.Field("highCut", pad.reverb.highCut);
        s.Field("model", pad.reverb.model);
    });
    VisitEffect(v, "echo", pad.echo, [&](auto& s) {
        s.Field("lowCut", pad.echo.lowCut);
        s.Field("highCut", pad.echo.highCut);
        s.Field("delay", pad.echo.delay);
        s.Field("mix", pad.echo.mix);
        s.Field("decay", pad.echo.decay);
    });
    VisitEffect(v, "pitchShift", pad.pitchShift, [&](auto& s) { s.Field("semitones", pad.pitchShift.semitones); });
    VisitEffect(v, "distortion", pad.distortion, [&](auto& s) { s.Field("intensity", pad.distortion.intensity); });
    VisitEffect(v, "robot", pad.robot, [&](auto& s) { s.Field("mix", pad.robot.mix); });
    VisitEffect(v, "voiceDisguise", pad.voiceDisguise, [](auto&) {});
}

// Falls back to 0 instead of the nearest limit: with a highest value of 4, both 5 and -1 become 0.
int32_t InRangeOrZero(int32_t value, int32_t highest) { return value >= 0 && value <= highest ? value : 0; }

/** Effect inputs name a mixer channel type: the device channels 0-3, the virtual channels 4 and 5, sounds 8. */
int32_t ChannelTypeOrNone(int32_t value) { return (value >= 0 && value <= 5) || value == 8 ? value : -1; }

void Normalise(KadraPadData& pad)
{
    // The conversion has to come before the versions are set to 1 below, since the version is what
    // selects it. Once marked, a record is not converted again when it is saved and read back; a
    // second pass would turn a low cut of 140 Hz into 9408020.
    if (pad.reverb.version == 0)
        ConvertNormalisedFilters(pad.reverb.lowCut, pad.reverb.highCut);
    if (pad.echo.version == 0)
        ConvertNormalisedFilters(pad.echo.lowCut, pad.echo.highCut);
    // Any stored effect version ends up as 1. The pad's own version is left as it was read.
    pad.reverb.version = pad.echo.version = pad.pitchShift.version = 1;
    pad.distortion.version = pad.robot.version = pad.voiceDisguise.version = 1;

    // Unlike the modes below, an out-of-range press mode goes to the nearest limit: 7 becomes 2
    // and -3 becomes 0.
    pad.pressMode = std::clamp(pad.pressMode, 0, 2);
    pad.mode = InRangeOrZero(pad.mode, 4);
    pad.triggerMode = InRangeOrZero(pad.triggerMode, 1);
    pad.mixerAction = InRangeOrZero(pad.mixerAction, 4);
    // Values 6, 7 and 9, for example, become -1, while 8 is kept.
    for (int32_t* input : { &pad.fxInput1, &pad.fxInput2, &pad.fxInput3, &pad.fxInput4 })
        *input = ChannelTypeOrNone(*input);
}

} // namespace

// Floats are compared exactly, here and in the operators below, so values that differ only by
// rounding make two records unequal.
bool operator==(const ReverbParametersData& a, const ReverbParametersData& b)
{
    return a.version == b.version && a.on == b.on && a.mix == b.mix && a.lowCut == b.lowCut && a.highCut == b.highCut
           && a.model == b.model;
}

bool operator==(const EchoParametersData& a, const EchoParametersData& b)
{
    return a.version == b.version && a.on == b.on && a.lowCut == b.lowCut && a.highCut == b.highCut
           && a.delay == b.delay && a.mix == b.mix && a.decay == b.decay;
}

bool operator==(const PitchShiftParametersData& a, const PitchShiftParametersData& b)
{
    return a.version == b.version && a.on == b.on && a.semitones == b.semitones;
}

bool operator==(const DistortionParametersData& a, const DistortionParametersData& b)
{
    return a.version == b.version && a.on == b.on && a.intensity == b.intensity;
}

bool operator==(const RobotParametersData& a, const RobotParametersData& b)
{
    return a.version == b.version && a.on == b.on && a.mix == b.mix;
}

bool operator==(const VoiceDisguiseParametersData& a, const VoiceDisguiseParametersData& b)
{
    return a.version == b.version && a.on == b.on;
}

// A field added to KadraPadData has to be added here too, or pads that differ only in it would
// compare equal.
bool operator==(const KadraPadData& a, const KadraPadData& b)
{
    return a.version == b.version && a.name == b.name && a.colour == b.colour && a.soundPath == b.soundPath
           && a.pressMode == b.pressMode && a.mode == b.mode && a.loop == b.loop && a.replay == b.replay
           && a.triggerMode == b.triggerMode && a.mixerAction == b.mixerAction && a.censorCustom == b.censorCustom
           && a.censorPath == b.censorPath && a.fadeInSeconds == b.fadeInSeconds
           && a.fadeOutSeconds == b.fadeOutSeconds && a.fadeExcludeHost == b.fadeExcludeHost
           && a.fxInput1 == b.fxInput1 && a.fxInput2 == b.fxInput2 && a.fxInput3 == b.fxInput3
           && a.fxInput4 == b.fxInput4 && a.reverb == b.reverb && a.echo == b.echo && a.pitchShift == b.pitchShift
           && a.distortion == b.distortion && a.robot == b.robot && a.voiceDisguise == b.voiceDisguise;
}

namespace plexo {

std::string WritePadsXml(const KadraPadsData& pads, uint64_t generation)
{
    return WriteXmlRecordDocument([&](XmlRecordWriter& writer) {
        writer.FixedList(nullptr, pads, [](auto& s, const KadraPadData& pad) { VisitPad(s, pad); });
        // Generation 0 means the save has none, so the element is left out. Otherwise it is
        // written after the list, outside the pad records.
        if (generation != 0)
            writer.Field(saveGenerationElement, std::to_string(generation));
    });
}

bool ReadPadsXml(std::string text, KadraPadsData& pads, uint64_t* generation)
{
    // The pads are the first 64 children of the array element, whatever their names.
    return ReadXmlRecordDocument(std::move(text), pads, [](XmlRecordReader& array, KadraPadsData& read) {
        array.FixedItems(read, [](XmlRecordReader& reader, KadraPadData& pad) {
            VisitPad(reader, pad);
            Normalise(pad);
        });
    }, generation);
}

bool FindPadFilesAgain(KadraPadsData& records, const juce::File& soundsFolder)
{
    // An empty File from PadFileFoundAgain leaves the stored path alone. Sound and censor paths
    // are treated alike, even in a pad whose censorCustom is off.
    bool changed = false;
    for (auto& r : records)
        for (auto* path : { &r.soundPath, &r.censorPath })
            if (const auto now = PadFileFoundAgain(StringFromBytes(*path), soundsFolder); now != juce::File())
            {
                *path = now.getFullPathName().toStdString();
                changed = true;
            }
    return changed;
}

bool ReadPadsFile(const juce::File& file, KadraPadsData& pads, uint64_t* generation)
{
    // Cleared first, so that a caller does not keep an old value when the file cannot be read and
    // the parser below is not reached.
    if (generation != nullptr)
        *generation = 0;
    return ReadDocument(file, maxStoredFileBytes, pads, [generation](std::string text, KadraPadsData& read) {
        return ReadPadsXml(std::move(text), read, generation);
    });
}

} // namespace plexo

juce::File GetPadsFilePath() { return GetSoundsFolder().getChildFile(juce::String(ApplicationFolderName) + ".pads"); }

bool SavePadsFile(const plexo::KadraPadsData& pads, const std::string& path)
{
    // No generation is passed, so a file saved here carries no generation element and ReadPadsFile
    // reports 0 for it.
    return plexo::SaveDocument(path, [&] { return plexo::WritePadsXml(pads); });
}
