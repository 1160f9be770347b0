#pragma once
// The start-up load of the session and pads files and the shut-down save of the pads. Templates over the
// live session, the pad bank and the factory-sound assigner, which the engine passes in:
//   Session  : SetSessionData(SessionData&, bool fromFile)
//   Bank     : deviceUID (property of BaseSessionInfo::UID), GetPad(int) -> pad
//   pad      : the persisted properties (name, colour, soundPath, ..., reverbOn ... voiceDisguiseOn, supported)
//   Assigner : running (property of bool), tasks (a list of Task {pad index, data, size, file name,
//              press mode}), NextTask(), pendingMarker (a juce::File that stands while a set is not in place)

#include "core/PathBytes.h"
#include "core/Utf8Text.h"
#include "session/FactorySounds.h"
#include "session/PadsFile.h"
#include "session/SafeFileIO.h"
#include "session/SessionFile.h"
#include "session/SessionPair.h"

#include <juce_core/juce_core.h>

#include <iostream>
#include <type_traits>

namespace plexo {

namespace detail {

/** Sets a property through its ordinary Set, converting to its value type (an enumeration, for example). */
template <typename Property, typename Value>
void SetAs(Property& property, const Value& value)
{
    using Target = typename std::decay_t<Property>::value_type;
    property.Set(static_cast<Target>(value));
}

inline juce::String FromUtf8(const std::string& text) { return StringFromBytes(text); }

} // namespace detail

/** True when no device provides the pads: the bank's device identifier is {-1, 0}. */
template <typename Bank>
bool PadsBelongToNoDevice(const Bank& bank)
{
    const auto& uid = bank.deviceUID.Get();
    return uid.commsUID == -1 && static_cast<int32_t>(uid.type) == 0;
}

/** Applies record i to pad i, property by property in the stored order, the name last. */
template <typename Bank>
void ApplyPadsData(Bank& bank, const KadraPadsData& records)
{
    using detail::SetAs;
    for (size_t i = 0; i < records.size(); ++i)
    {
        const KadraPadData& r = records[i];
        auto& pad = bank.GetPad(static_cast<int>(i));
        pad.colour.Set(juce::Colour(r.colour));
        pad.soundPath.Set(detail::FromUtf8(r.soundPath));
        SetAs(pad.pressMode, std::clamp(r.pressMode, 0, 2));
        SetAs(pad.mode, r.mode);
        pad.loop.Set(r.loop);
        pad.replay.Set(r.replay);
        SetAs(pad.triggerMode, r.triggerMode);
        SetAs(pad.mixerAction, r.mixerAction);
        pad.censorCustom.Set(r.censorCustom);
        pad.censorPath.Set(detail::FromUtf8(r.censorPath));
        pad.fadeInSeconds.Set(r.fadeInSeconds);
        pad.fadeOutSeconds.Set(r.fadeOutSeconds);
        pad.fadeExcludeHost.Set(r.fadeExcludeHost);
        SetAs(pad.fxInput1, r.fxInput1);
        SetAs(pad.fxInput2, r.fxInput2);
        SetAs(pad.fxInput3, r.fxInput3);
        SetAs(pad.fxInput4, r.fxInput4);
        pad.reverbOn.Set(r.reverb.on);
        pad.reverbMix.Set(r.reverb.mix);
        pad.reverbLowCut.Set(r.reverb.lowCut);
        pad.reverbHighCut.Set(r.reverb.highCut);
        pad.reverbModel.Set(r.reverb.model);
        pad.echoOn.Set(r.echo.on);
        pad.echoLowCut.Set(r.echo.lowCut);
        pad.echoHighCut.Set(r.echo.highCut);
        pad.echoDelay.Set(r.echo.delay);
        pad.echoMix.Set(r.echo.mix);
        pad.echoDecay.Set(r.echo.decay);
        pad.pitchShiftOn.Set(r.pitchShift.on);
        pad.pitchShiftSemitones.Set(r.pitchShift.semitones);
        pad.distortionOn.Set(r.distortion.on);
        pad.distortionIntensity.Set(r.distortion.intensity);
        pad.robotOn.Set(r.robot.on);
        pad.robotMix.Set(r.robot.mix);
        pad.voiceDisguiseOn.Set(r.voiceDisguise.on);
        pad.name.Set(detail::FromUtf8(r.name));
        pad.supported.Set(true);
    }
}

/** The 64 records of the bank's pads; indices beyond the bank's pad count take the bank's default pad. */
template <typename Bank>
KadraPadsData SnapshotPads(Bank& bank)
{
    KadraPadsData records;
    for (size_t i = 0; i < records.size(); ++i)
    {
        KadraPadData& r = records[i];
        auto& pad = bank.GetPad(static_cast<int>(i)); // the bank bounds the index by its pad count
        r.name = pad.name.Get().toStdString();
        r.colour = pad.colour.Get().getARGB();
        r.soundPath = pad.soundPath.Get().toStdString();
        r.pressMode = static_cast<int32_t>(pad.pressMode.Get());
        r.mode = static_cast<int32_t>(pad.mode.Get());
        r.loop = pad.loop.Get();
        r.replay = pad.replay.Get();
        r.triggerMode = static_cast<int32_t>(pad.triggerMode.Get());
        r.mixerAction = static_cast<int32_t>(pad.mixerAction.Get());
        r.censorCustom = pad.censorCustom.Get();
        r.censorPath = pad.censorPath.Get().toStdString();
        r.fadeInSeconds = pad.fadeInSeconds.Get();
        r.fadeOutSeconds = pad.fadeOutSeconds.Get();
        r.fadeExcludeHost = pad.fadeExcludeHost.Get();
        r.fxInput1 = static_cast<int32_t>(pad.fxInput1.Get());
        r.fxInput2 = static_cast<int32_t>(pad.fxInput2.Get());
        r.fxInput3 = static_cast<int32_t>(pad.fxInput3.Get());
        r.fxInput4 = static_cast<int32_t>(pad.fxInput4.Get());
        r.reverb.on = pad.reverbOn.Get();
        r.reverb.mix = pad.reverbMix.Get();
        r.reverb.lowCut = pad.reverbLowCut.Get();
        r.reverb.highCut = pad.reverbHighCut.Get();
        r.reverb.model = pad.reverbModel.Get();
        r.echo.on = pad.echoOn.Get();
        r.echo.lowCut = pad.echoLowCut.Get();
        r.echo.highCut = pad.echoHighCut.Get();
        r.echo.delay = pad.echoDelay.Get();
        r.echo.mix = pad.echoMix.Get();
        r.echo.decay = pad.echoDecay.Get();
        r.pitchShift.on = pad.pitchShiftOn.Get();
        r.pitchShift.semitones = pad.pitchShiftSemitones.Get();
        r.distortion.on = pad.distortionOn.Get();
        r.distortion.intensity = pad.distortionIntensity.Get();
        r.robot.on = pad.robotOn.Get();
        r.robot.mix = pad.robotMix.Get();
        r.voiceDisguise.on = pad.voiceDisguiseOn.Get();
    }
    return records;
}

/** The file beside the session file that stands from the start of a set of factory sounds until every one is
    in place (the pads' own folder is not made for it). */
inline juce::File FactorySoundsMarker(const juce::File& sessionFile)
{
    return sessionFile.getSiblingFile("." + sessionFile.getFileNameWithoutExtension() + ".factory-sounds");
}

/** Queues the eight factory sounds for pads 0 to 7, in table order, and starts the first; the assigner keeps
    the marker. With onlyMissing, a pad that already plays a file that is there keeps it and gets no task. */
template <typename Bank, typename Assigner>
void AssignFactorySounds(Bank& bank, Assigner& assigner, FactorySoundLookup lookup, const juce::File& marker,
                         bool onlyMissing = false)
{
    using Task = typename Assigner::Task;
    assigner.pendingMarker = marker;
    assigner.running.Set(true);
    assigner.tasks.clear();
    for (const FactorySound& sound : factorySounds)
    {
        if (onlyMissing)
        {
            const juce::String path = bank.GetPad(sound.padIndex).soundPath.Get();
            if (const auto file = plexo::FileOfStoredPath(path); file != juce::File() && file.existsAsFile())
                continue;
        }
        const EmbeddedSound embedded = lookup(sound.fileName);
        Task task{};
        auto& [padIndex, data, size, fileName, pressMode] = task;
        padIndex = static_cast<std::decay_t<decltype(padIndex)>>(sound.padIndex);
        data = reinterpret_cast<std::decay_t<decltype(data)>>(embedded.data);
        size = static_cast<std::decay_t<decltype(size)>>(embedded.size);
        fileName = sound.fileName;
        pressMode = static_cast<std::decay_t<decltype(pressMode)>>(sound.pressMode);
        assigner.tasks.push_back(std::move(task));
    }
    if (assigner.tasks.empty() && marker != juce::File())
        (void) marker.deleteFile(); // nothing is missing
    assigner.NextTask();
}

/**
    The start-up load: a readable session file is applied (SetSessionData with fromFile true), then the pads
    saved with it are read (ReadPadsOfPair) and, when no device provides the pads, applied. When either file is not read the eight
    factory sounds are assigned instead; a session or pads file that is there but not applied is first kept
    aside (KeepAside), so no later save replaces it. Pads that were saved before their factory sounds were all
    in place (the marker beside the session file) get the missing ones. Returns whether the session was read.
*/
template <typename Session, typename Bank, typename Assigner>
bool LoadSessionFiles(Session& session, Bank& bank, Assigner& assigner, const juce::File& sessionFile,
                      const juce::File& padsFile, FactorySoundLookup lookup)
{
    // A save killed half-way left its temporary file; the file itself is whole (it is renamed into place).
    // The program's own files are never links, folders or FIFOs: what stands at their names is cleared
    // first, so nothing is read, created or deleted through it.
    (void) MakeRoomForOwnFile(PreviousPadsFile(padsFile));
    (void) MakeRoomForOwnFile(FactorySoundsMarker(sessionFile));
    RemoveLeftoverTemporaries(sessionFile);
    RemoveLeftoverTemporaries(padsFile);
    RemoveLeftoverTemporaries(PreviousPadsFile(padsFile));

    // The factory sounds are copied into the pads' folder; one that cannot be written is named once, by the
    // start-up's check of the folders, not again here nor by each copy that fails. The folder itself is
    // made by the first copy, not by this check.
    const auto assignFactorySounds = [&](bool onlyMissing) {
        if (const juce::String why = FolderWriteProblem(padsFile.getParentDirectory(), false); why.isNotEmpty())
        {
            std::cerr << "TALO Plexo: the factory sounds were not put on the pads: their folder cannot be written to ("
                      << why << ")." << std::endl;
            return;
        }
        AssignFactorySounds(bank, assigner, lookup, FactorySoundsMarker(sessionFile), onlyMissing);
    };

    SessionData data;
    uint64_t generation = 0;
    const bool sessionRead = ReadSessionFile(sessionFile, data, &generation);
    if (sessionRead)
    {
        session.SetSessionData(data, true);
        auto pads = std::make_unique<KadraPadsData>();
        // The pads saved with this session, also when the save that followed it stopped half-way.
        if (ReadPadsOfPair(generation, padsFile, *pads) != PadsOfPair::none)
        {
            if (PadsBelongToNoDevice(bank))
            {
                FindPadFilesAgain(*pads, padsFile.getParentDirectory());
                ApplyPadsData(bank, *pads);
                if (FactorySoundsMarker(sessionFile).existsAsFile())
                    assignFactorySounds(true);
            }
            return true;
        }
    }
    else
        KeepAside(sessionFile); // unreadable: the next save would replace what the user had
    // A pads file that is not applied, readable or not, would be replaced by the shut-down save.
    KeepAside(padsFile);
    assignFactorySounds(false);
    return sessionRead;
}

/**
    The shut-down save of the pads: only when no device provides them, to GetPadsFilePath() unless another
    file is given, creating the Sounds folder when it is missing.
*/
template <typename Bank>
bool SavePadsAtShutdown(Bank& bank, const juce::File& padsFile = GetPadsFilePath())
{
    if (!PadsBelongToNoDevice(bank))
        return false;
    if (!padsFile.getParentDirectory().createDirectory())
        return false;
    const auto records = std::make_unique<KadraPadsData>(SnapshotPads(bank));
    return SavePadsFile(*records, padsFile.getFullPathName().toStdString());
}

} // namespace plexo

/** The engine's start-up load, from the files in the user's Documents folder. */
template <typename Session, typename Bank, typename Assigner>
void LoadSessionFile(Session& session, Bank& bank, Assigner& assigner,
                     plexo::FactorySoundLookup lookup)
{
    plexo::LoadSessionFiles(session, bank, assigner, GetSessionFilePath(), GetPadsFilePath(), lookup);
}
