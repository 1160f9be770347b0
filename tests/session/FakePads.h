/*
 * Lets tests run load and save code without the live engine, then look at what it did. Pads and
 * session write to one log owned by the test, so the log shows the order of events across both,
 * while the assigner just holds tasks and counts calls. Pads log nothing until LogChangesTo has
 * been called, so a test can set up its starting state first. The log is held by reference and
 * must outlive the objects writing to it.
 */
#pragma once
// Stand-ins for the live pads, the pad bank, the factory-sound assigner and the session, with the members the
// start-up load and the shut-down save use. Every property change is logged by name, in order.

#include "core/Property.h"
#include "devices/hid/BaseSessionInfo.h"
#include "session/SessionData.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace plexo::test {

using ChangeLog = std::vector<std::string>;

struct FakePad
{
    enum PressModeType : int32_t { Toggle = 0, Hold = 1, OneShot = 2 };
    enum ModeType : int32_t { Empty = 0, Sound = 1, Effects = 2, Mixer = 3, Midi = 4 };
    enum TriggerModeType : int32_t { Momentary = 0, Latching = 1 };
    enum MixerActionType : int32_t { Censor = 0, TrashTalk = 1, BackChannel = 2, FadeInOut = 3, Ducking = 4 };

    Property<juce::String> name;
    Property<juce::Colour> colour;
    Property<juce::String> soundPath;
    Property<PressModeType> pressMode{ Toggle };
    Property<ModeType> mode{ Empty };
    Property<bool> loop{ false };
    Property<bool> replay{ true };
    Property<TriggerModeType> triggerMode{ Momentary };
    Property<MixerActionType> mixerAction{ Censor };
    Property<bool> censorCustom{ false };
    Property<juce::String> censorPath;
    Property<float> fadeInSeconds{ 0.0f };
    Property<float> fadeOutSeconds{ 0.0f };
    Property<bool> fadeExcludeHost{ false };
    Property<int> fxInput1{ -1 };
    Property<int> fxInput2{ -1 };
    Property<int> fxInput3{ -1 };
    Property<int> fxInput4{ -1 };
    Property<bool> reverbOn{ false };
    Property<float> reverbMix{ 0.5f };
    Property<float> reverbLowCut{ 233.0f };
    Property<float> reverbHighCut{ 3111.0f };
    Property<float> reverbModel{ 0.6f };
    Property<bool> echoOn{ false };
    Property<float> echoLowCut{ 140.0f };
    Property<float> echoHighCut{ 5750.0f };
    Property<float> echoDelay{ 0.165f };
    Property<float> echoMix{ 0.5f };
    Property<float> echoDecay{ 0.5f };
    Property<bool> pitchShiftOn{ false };
    Property<float> pitchShiftSemitones{ 7.0f };
    Property<bool> distortionOn{ false };
    Property<float> distortionIntensity{ 0.7f };
    Property<bool> robotOn{ false };
    Property<float> robotMix{ 1.0f / 3.0f };
    Property<bool> voiceDisguiseOn{ false };
    Property<bool> supported{ true };

    /** Logs every change of every property as "<pad index>.<member>". */
    void LogChangesTo(ChangeLog& log, int index)
    {
        // A generic lambda, since the properties have different value types. The entry text is
        // built once and captured by value, because the handler runs long after this call has
        // returned; the log is captured by reference.
        auto watch = [&](auto& property, const char* member) {
            const std::string entry = std::to_string(index) + "." + member;
            connections.emplace_back(property.Changed.connect([&log, entry](const auto&) { log.push_back(entry); }));
        };
// The log text is made from the member's own name, so the two cannot drift apart: reverbMix on pad
// 3 logs "3.reverbMix". A property added to the pad must be added to this list too, or its changes
// go unlogged.
#define PLEXO_WATCH(member) watch(member, #member)
        PLEXO_WATCH(name); PLEXO_WATCH(colour); PLEXO_WATCH(soundPath); PLEXO_WATCH(pressMode); PLEXO_WATCH(mode);
        PLEXO_WATCH(loop); PLEXO_WATCH(replay); PLEXO_WATCH(triggerMode); PLEXO_WATCH(mixerAction);
        PLEXO_WATCH(censorCustom); PLEXO_WATCH(censorPath); PLEXO_WATCH(fadeInSeconds); PLEXO_WATCH(fadeOutSeconds);
        PLEXO_WATCH(fadeExcludeHost); PLEXO_WATCH(fxInput1); PLEXO_WATCH(fxInput2); PLEXO_WATCH(fxInput3);
        PLEXO_WATCH(fxInput4); PLEXO_WATCH(reverbOn); PLEXO_WATCH(reverbMix); PLEXO_WATCH(reverbLowCut);
        PLEXO_WATCH(reverbHighCut); PLEXO_WATCH(reverbModel); PLEXO_WATCH(echoOn); PLEXO_WATCH(echoLowCut);
        PLEXO_WATCH(echoHighCut); PLEXO_WATCH(echoDelay); PLEXO_WATCH(echoMix); PLEXO_WATCH(echoDecay);
        PLEXO_WATCH(pitchShiftOn); PLEXO_WATCH(pitchShiftSemitones); PLEXO_WATCH(distortionOn);
        PLEXO_WATCH(distortionIntensity); PLEXO_WATCH(robotOn); PLEXO_WATCH(robotMix); PLEXO_WATCH(voiceDisguiseOn);
        PLEXO_WATCH(supported);
#undef PLEXO_WATCH
    }

    // Declared after the properties so that it is destroyed before them, which disconnects the
    // handlers while the signals still exist. Calling LogChangesTo twice would add a second set
    // and log each change twice.
    std::vector<sigslot::scoped_connection> connections;
};

struct FakeBank
{
    // The values belong together: 64 pads at 8 per bank make 8 banks, numbered 0 to 7.
    struct RangeInfo
    {
        int32_t padCount = 64;
        int32_t padsPerBank = 8;
        int32_t firstBank = 0;
        int32_t lastBank = 7;
    };

    Property<BaseSessionInfo::UID> deviceUID;
    RangeInfo range;
    std::array<FakePad, 64> pads;

    FakePad& GetPad(int index)
    {
        // Out-of-range indexes, such as -1 or 64, share this one pad. It is static, so a value
        // written to it stays for later calls and other banks, and its changes are not logged.
        static FakePad defaultPad;
        // The limit is padCount, not the array size, so a test may lower it but must not raise it
        // above 64.
        return index >= 0 && index < range.padCount ? pads[static_cast<size_t>(index)] : defaultPad;
    }

    void LogChangesTo(ChangeLog& log)
    {
        // Covers the whole array whatever padCount says, so a write to a pad outside a lowered
        // range still shows in the log.
        for (int i = 0; i < 64; ++i)
            pads[static_cast<size_t>(i)].LogChangesTo(log, i);
    }
};

struct FakeAssigner
{
    // The data pointer is not owned; the bytes must stay alive for as long as a test reads the
    // task.
    struct Task
    {
        int padIndex;
        const char* data;
        size_t size;
        juce::String fileName;
        FakePad::PressModeType pressMode;
    };

    Property<bool> running{ false };
    std::vector<Task> tasks;
    juce::File pendingMarker;
    int nextTaskCalls = 0;
    // Counts the call and does nothing else: no task is taken from the list and running keeps its
    // value.
    void NextTask() { ++nextTaskCalls; }
};

struct FakeSession
{
    explicit FakeSession(ChangeLog& log) : log(log) {}

    void SetSessionData(SessionData& data, bool fromFile)
    {
        // Stores a copy, so what the caller does to its data afterwards does not change what a
        // test finds here. The pointer is null until the first call, and a later call replaces the
        // copy.
        applied = std::make_unique<SessionData>(data);
        log.push_back(std::string("SetSessionData(") + (fromFile ? "true" : "false") + ")");
    }

    ChangeLog& log;
    std::unique_ptr<SessionData> applied;
};

} // namespace plexo::test
