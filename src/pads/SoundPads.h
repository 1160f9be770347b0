#pragma once
// Plays the Sound pads: one mix-mode file player per pad, read ahead on "SoundPads", with progress.

#include "audio/dsp/AudioSettings.h"
#include "audio/streams/FilePlayer.h"
#include "pads/KadraPads.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>

/**
    Follows each Sound pad's file, loop, replay, press mode and `active` (play, pause, stop) while `enabled`.
    The audio callback renders the 64 players with Render; everything else runs on the message thread.
*/
class SoundPads : private juce::Timer
{
public:
    static constexpr int numPlayers = KadraPads::numPads;
    static constexpr int progressTimerMs = 200;

    SoundPads(KadraPads& pads, juce::AudioFormatManager& formats, AudioSettings& audioSettings);
    ~SoundPads() override;

    void SetSampleRate(double rate);
    void SetBufferSize(unsigned long size);
    void OnEnabledChanged(bool isEnabled);
    void ReleasePad(int index);
    void OnModeChanged(int index, KadraPad::ModeType mode);
    void OnActiveChanged(bool isActive, int index);

    /** Progress of the shown bank's Sound pads. The timer runs only while a pad is active. */
    void timerCallback() override;
    bool IsFollowingProgress() const { return isTimerRunning(); }

    FilePlayer& GetPlayer(int index) const { return *players[static_cast<size_t>(index)]; }

    /** Audio thread: adds every playing pad's next block into the stereo pad buffer. No lock, no allocation. */
    void Render(juce::AudioBuffer<float>& padBuffer) noexcept
    {
        for (auto& player : players)
            player->Render(padBuffer);
    }

    /** Audio thread: no pad plays, so Render adds nothing and changes nothing. One load: the players keep
        the count of those asked to play. */
    bool IsSilent() const noexcept { return playRequests.load() == 0; }

    /** Pad i's read-ahead thread: each pad reads its file on a thread of its own, so a file that reads slowly
        (or not at all for a while) holds only its own pad. Pad 0's is `thread`. */
    juce::TimeSliceThread& ThreadOf(int index) const { return *threads[static_cast<size_t>(index)]; }

    Property<bool> enabled { false };
    KadraPads& pads;
private:
    std::array<std::unique_ptr<juce::TimeSliceThread>, numPlayers> threads;

public:
    juce::TimeSliceThread& thread;
    std::array<std::unique_ptr<FilePlayer>, numPlayers> players;

private:
    void ApplyLoop(int index);
    /** Runs the progress timer while any pad is active, and stops it once none is. */
    void FollowProgress();
    void DisconnectSettingSlots(int index);
    void DisconnectModeSlots(int index);

    std::array<sigslot::scoped_connection, numPlayers> loopConnections, pressModeConnections, activeConnections,
        replayConnections, soundPathConnections;
    std::array<sigslot::scoped_connection, numPlayers> playerConnections;
    std::array<sigslot::scoped_connection, numPlayers> modeChangingConnections, modeChangedConnections;
    sigslot::scoped_connection rateConnection, sizeConnection, bankConnection, enabledConnection;
    std::atomic<int> playRequests { 0 }; // the players asked to play; the destructor releases them first
};
