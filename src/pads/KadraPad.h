#pragma once
// One of the 64 KADRA pads: what it does, what the user sees, and its press logic.

#include "core/Property.h"
#include "core/Signals.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/**
    A plain model made of properties. The pad turns `pressed` into `active` by its own press logic; the pad
    engines watch the properties and act. Everything runs on the message thread.

    The 18 voice-effect members keep the robot group before voice disguise. Groups of them are reachable as
    ReverbGroup, EchoGroup … (references to the pad's own members) with the same field names as the channel
    records, so code that pairs a pad with a channel record works on both shapes.
*/
class KadraPad
{
public:
    enum class ModeType : std::int32_t { Empty = 0, Sound = 1, Effects = 2, Mixer = 3, Midi = 4 };
    enum class PressModeType : std::int32_t { Toggle = 0, Hold = 1, OneShot = 2 };
    enum class TriggerModeType : std::int32_t { Momentary = 0, Latching = 1 };
    enum class MixerActionType : std::int32_t { CENSOR = 0, TRASH_TALK = 1, BACK_CHANNEL = 2, FADE_IN_OUT = 3, DUCKING = 4 };
    enum class MidiModeType : std::int32_t { Control = 0, Note = 1 };
    enum class MidiSendType : std::int32_t { On = 0, Off = 1, OnOff = 2 };

    static constexpr float defaultRobotMix = 1.0f / 3.0f;

    KadraPad();
    ~KadraPad();
    KadraPad(const KadraPad&) = delete;
    KadraPad& operator=(const KadraPad&) = delete;

    /** Returns the pad to an empty pad. Unless keepFiles, the sound and censor files it stored in its own folder
        go too, then that folder once it is empty (plexo::DeletePadFiles), and Cleared is emitted last. */
    void Clear(bool keepFiles);

    /** The folder that holds the pads' folders, and this pad's number (from 1), which names its own folder
        there: Clear deletes nothing outside that folder. Without them (the default pad) it deletes nothing. */
    void SetSoundsFolder(const juce::File& folder, int padNumber)
    {
        soundsFolder = folder;
        number = padNumber;
    }
    const juce::File& GetSoundsFolder() const noexcept { return soundsFolder; }

    // Stored in the pads file.
    Property<juce::String> name;
    Property<juce::Colour> colour { juce::Colour(0x00000000u) };
    Property<juce::String> soundPath;
    Property<PressModeType> pressMode { PressModeType::Toggle };
    Property<ModeType> mode { ModeType::Empty };
    Property<bool> loop { false };
    Property<bool> replay { true };
    Property<TriggerModeType> triggerMode { TriggerModeType::Momentary };
    Property<MixerActionType> mixerAction { MixerActionType::CENSOR };
    Property<bool> censorCustom { false };
    Property<juce::String> censorPath;
    Property<float> fadeInSeconds { 0.0f };
    Property<float> fadeOutSeconds { 0.0f };
    Property<bool> fadeExcludeHost { false };
    Property<std::int32_t> fxInput1 { -1 };
    Property<std::int32_t> fxInput2 { -1 };
    Property<std::int32_t> fxInput3 { -1 };
    Property<std::int32_t> fxInput4 { -1 };

    // Not stored.
    Property<std::int32_t> fxInputMask { 0 };

    // Stored: the voice-effect settings.
    Property<bool> reverbOn { false };
    Property<float> reverbMix { 0.5f };
    Property<float> reverbLowCut { 233.0f };
    Property<float> reverbHighCut { 3111.0f };
    Property<float> reverbModel { 0.6f };
    Property<bool> echoOn { false };
    Property<float> echoLowCut { 140.0f };
    Property<float> echoHighCut { 5750.0f };
    Property<float> echoDelay { 0.165f };
    Property<float> echoMix { 0.5f };
    Property<float> echoDecay { 0.5f };
    Property<bool> pitchShiftOn { false };
    Property<float> pitchShiftSemitones { 7.0f };
    Property<bool> distortionOn { false };
    Property<float> distortionIntensity { 0.7f };
    Property<bool> robotOn { false };
    Property<float> robotMix { defaultRobotMix };
    Property<bool> voiceDisguiseOn { false };

    // Not stored.
    Property<MidiModeType> midiMode { MidiModeType::Control };
    Property<MidiSendType> midiSend { MidiSendType::OnOff };
    Property<bool> midiCustomValues { false };
    Property<std::int32_t> midiNumber { 0 };
    Property<std::int32_t> midiChannel { 1 };
    Property<std::int32_t> midiOnValue { 127 };
    Property<std::int32_t> midiOffValue { 0 };
    Property<bool> reservedFlag { false };
    Property<bool> active { false };
    Property<bool> pressed { false };
    Property<float> progress { 0.0f };
    Property<bool> supported { true };

    /** Emitted by Clear when the pad's files were deleted. */
    sigslot::signal_st<> Cleared;
    /** Emitted by the pad engines, on the message thread, when the pad's file (the path given) could not be
        opened to play it: missing, or not a sound the program reads. */
    sigslot::signal_st<juce::String> FileError;

    // The effect members in groups, named like the channel records' fields.
    struct ReverbGroup
    {
        Property<bool>& on;
        Property<float>& mix;
        Property<float>& lowCut;
        Property<float>& highCut;
        Property<float>& model;
    };
    struct EchoGroup
    {
        Property<bool>& on;
        Property<float>& lowCut;
        Property<float>& highCut;
        Property<float>& delay;
        Property<float>& mix;
        Property<float>& decay;
    };
    struct PitchShiftGroup
    {
        Property<bool>& on;
        Property<float>& semitones;
    };
    struct DistortionGroup
    {
        Property<bool>& on;
        Property<float>& intensity;
    };
    struct RobotGroup
    {
        Property<bool>& on;
        Property<float>& mix;
    };
    struct VoiceDisguiseGroup
    {
        Property<bool>& on;
    };

    ReverbGroup Reverb() noexcept { return { reverbOn, reverbMix, reverbLowCut, reverbHighCut, reverbModel }; }
    EchoGroup Echo() noexcept { return { echoOn, echoLowCut, echoHighCut, echoDelay, echoMix, echoDecay }; }
    PitchShiftGroup PitchShift() noexcept { return { pitchShiftOn, pitchShiftSemitones }; }
    DistortionGroup Distortion() noexcept { return { distortionOn, distortionIntensity }; }
    RobotGroup Robot() noexcept { return { robotOn, robotMix }; }
    VoiceDisguiseGroup VoiceDisguise() noexcept { return { voiceDisguiseOn }; }

    /** Calls f(groupKey, key, property) for the 18 effect members in pads-file order (robot before voice
        disguise). The keys are the pads file's. */
    template <typename F>
    void ForEachEffectField(F&& f)
    {
        f("reverb", "on", reverbOn);
        f("reverb", "mix", reverbMix);
        f("reverb", "lowCut", reverbLowCut);
        f("reverb", "highCut", reverbHighCut);
        f("reverb", "model", reverbModel);
        f("echo", "on", echoOn);
        f("echo", "lowCut", echoLowCut);
        f("echo", "highCut", echoHighCut);
        f("echo", "delay", echoDelay);
        f("echo", "mix", echoMix);
        f("echo", "decay", echoDecay);
        f("pitchShift", "on", pitchShiftOn);
        f("pitchShift", "semitones", pitchShiftSemitones);
        f("distortion", "on", distortionOn);
        f("distortion", "intensity", distortionIntensity);
        f("robot", "on", robotOn);
        f("robot", "mix", robotMix);
        f("voiceDisguise", "on", voiceDisguiseOn);
    }

    // The pad's own reactions (connected by the constructor).
    void OnPressed(const bool& isPressed);
    void OnRobotChanging(const bool& on);
    void OnVoiceDisguiseChanging(const bool& on);
    void OnPitchShiftChanging(const bool& on);
    void OnPressModeChanged(const PressModeType& newMode);

private:
    void ResetEffects();

    juce::File soundsFolder;
    int number = 0;
    sigslot::scoped_connection pressedConnection, robotConnection, voiceDisguiseConnection, pitchShiftConnection,
        pressModeConnection;
};
