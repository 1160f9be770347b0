#pragma once
// Runs the Mixer pads: censor (beep or a custom file), trash talk, back channel, ducking and the fade envelope.

#include "audio/dsp/AudioSettings.h"
#include "audio/streams/FilePlayer.h"
#include "audio/streams/MemoryPlayer.h"
#include "pads/ExpRamp.h"
#include "pads/KadraPads.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/**
    Keeps, per mixer action, the active pads holding it (last activated at the back) and calls the action's
    handler whenever that list changes. Slots and handlers run on the message thread.

    The audio callback renders the censor players (RenderCensor) and takes one envelope gain per sample
    (ProcessEnvelope). ProcessEnvelope also stores whether the envelope holds the sound down; while a fade
    moves, a 30 ms message-thread timer copies that into `fading`, so no signal is ever emitted on the audio thread.
*/
class MixerPads
{
public:
    static constexpr int numActions = 5;
    static constexpr int beepLength = 48;
    static constexpr int fadingTimerMs = 30;
    /** The level of the censor sounds in the mix: 10^-0.65 (about -13 dB). */
    static constexpr float censorLevel = 0.22387211f;

    MixerPads(KadraPads& pads, juce::AudioFormatManager& formats, AudioSettings& audioSettings);
    ~MixerPads();
    MixerPads(const MixerPads&) = delete;
    MixerPads& operator=(const MixerPads&) = delete;

    void SetSampleRate(double rate);
    void SetBufferSize(unsigned long size);
    void OnModeChanged(int index, KadraPad::ModeType mode);
    void OnActiveChanged(int index, bool isActive);

    void UpdateCensor(std::vector<std::int32_t>& list);
    void UpdateTrashTalk(std::vector<std::int32_t>& list);
    void UpdateBackChannel(std::vector<std::int32_t>& list);
    void UpdateFade(std::vector<std::int32_t>& list);
    void UpdateDucking(std::vector<std::int32_t>& list);

    /** The fading timer's tick: copies the audio thread's fading state into `fading`. The timer runs from
        a fade action until the envelope has settled. */
    void timerCallback();
    bool IsFollowingFade() const { return fadingTimer.isTimerRunning(); }

    /** Audio thread: the beep and then the censor file into censorBuffer (cleared first). */
    void RenderCensor(juce::AudioBuffer<float>& censorBuffer) noexcept
    {
        censorBuffer.clear();
        beepPlayer->Render(censorBuffer);
        censorPlayer->Render(censorBuffer);
    }

    /** Audio thread: one envelope gain per sample into gains, then notes whether the envelope holds the
        sound down. */
    void ProcessEnvelope(float* gains, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            gains[i] = ramp->processFn();
        fadingFromAudio.store(ramp->IsFading(), std::memory_order_release);
    }

    /** Audio thread: no censor sound plays and the envelope holds still (no fade under way), so
        RenderCensor writes silence and ProcessEnvelope the same gains as before. */
    bool IsAtRest() const noexcept
    {
        const ExpRamp::Mode mode = ramp->GetMode();
        return !beepPlayer->IsPlayRequested() && !censorPlayer->IsPlayRequested() && mode != ExpRamp::Mode::Attack
               && mode != ExpRamp::Mode::Release;
    }

    /** The 48 samples of one cycle of the beep, full scale. */
    static const std::array<float, beepLength>& BeepTable();

    struct ActionEntry
    {
        void (MixerPads::*handler)(std::vector<std::int32_t>&) = nullptr;
        std::vector<std::int32_t> activePads;
    };

    Property<bool> trashTalk { false };
    Property<bool> censor { false };
    Property<bool> ducking { false };
    Property<bool> excludeHost { false };
    Property<bool> backChannel { false };
    Property<bool> fading { false };
    KadraPads& pads;
    AudioSettings& audioSettings;
    juce::TimeSliceThread thread { "MixerPads" };
    std::unique_ptr<FilePlayer> censorPlayer;
    std::unique_ptr<MemoryPlayer> beepPlayer;
    std::array<ActionEntry, numActions> actions;
    std::unique_ptr<ExpRamp> ramp;

private:
    class FadingTimer : public juce::Timer
    {
    public:
        explicit FadingTimer(MixerPads& owner) : owner(owner) {}
        void timerCallback() override { owner.timerCallback(); }

    private:
        MixerPads& owner;
    };

    void ReleasePad(int index);
    void LeaveAction(int index);
    void RunHandler(int action);
    static bool IsAction(KadraPad::MixerActionType action) noexcept;

    std::atomic<bool> fadingFromAudio { false };
    FadingTimer fadingTimer { *this };
    std::array<sigslot::scoped_connection, KadraPads::numPads> actionChangingConnections, actionChangedConnections,
        activeConnections;
    std::array<sigslot::scoped_connection, KadraPads::numPads> modeChangingConnections, modeChangedConnections;
    sigslot::scoped_connection rateConnection, sizeConnection;
};
