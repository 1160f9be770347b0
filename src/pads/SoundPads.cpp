/*
 * Turns a pad's settings into commands for the file player of the same index. While enabled, a
 * pad's mode slots stay connected, and entering Sound mode adds slots that pass its path, loop,
 * press mode, replay and active state to the player. News flows back too: a player that stops
 * makes its pad inactive, and a timer copies play progress to the bank on show. Slots report
 * changes only, so present values are applied by hand after connecting. Leaving Sound mode or
 * disabling drops the setting slots before the player is stopped.
 */
#include "pads/SoundPads.h"

#include "audio/streams/ReadAheadQuit.h"

#include <algorithm>
#include <cstdio>

namespace {

std::array<std::unique_ptr<juce::TimeSliceThread>, SoundPads::numPlayers> MakeReadAheadThreads()
{
    std::array<std::unique_ptr<juce::TimeSliceThread>, SoundPads::numPlayers> made;
    // Names count from 1 with the first left bare: index 0 is "SoundPads", index 1 is "SoundPads
    // 2".
    for (size_t i = 0; i < made.size(); ++i)
        made[i] = std::make_unique<juce::TimeSliceThread>(i == 0 ? juce::String("SoundPads")
                                                                 : "SoundPads " + juce::String(i + 1));
    return made;
}

} // namespace

// `thread` refers to the first entry of `threads`, so `threads` must stay declared before it.
SoundPads::SoundPads(KadraPads& bank, juce::AudioFormatManager& formats, AudioSettings& audioSettings)
    : pads(bank), threads(MakeReadAheadThreads()), thread(*threads[0])
{
    for (int i = 0; i < numPlayers; ++i)
    {
        auto& player = players[static_cast<size_t>(i)];
        player = std::make_unique<FilePlayer>(ThreadOf(i), formats, 1);
        player->CountPlayRequestsIn(playRequests);
    }

    rateConnection = audioSettings.sampleRate.Changed.connect(&SoundPads::SetSampleRate, this);
    sizeConnection = audioSettings.blockSize.Changed.connect(&SoundPads::SetBufferSize, this);
    // The slots above fire only on a later change, so the players get the current rate and size
    // here.
    SetSampleRate(audioSettings.sampleRate.Get());
    SetBufferSize(audioSettings.blockSize.Get());

    bankConnection = pads.bankIndex.Changed.connect([this] {
        if (enabled.Get())
            timerCallback(); // the newly shown bank gets its progress at once
    });
    enabledConnection = enabled.Changed.connect(&SoundPads::OnEnabledChanged, this);
    OnEnabledChanged(enabled.Get());

    // The threads start last, once the players exist and hold a rate and a block size.
    for (int i = 0; i < numPlayers; ++i)
        FileInputAudioStream::StartReadAheadThread(ThreadOf(i));
}

SoundPads::~SoundPads()
{
    // The timer and the slots reach into the players, so they end before the players are handed to
    // the quit below.
    stopTimer();
    enabledConnection.disconnect();
    bankConnection.disconnect();
    sizeConnection.disconnect();
    rateConnection.disconnect();
    for (int i = 0; i < numPlayers; ++i)
    {
        DisconnectModeSlots(i);
        DisconnectSettingSlots(i);
    }
    // Every read-ahead is asked to end and woken at once; one still inside a read that does not return (a file
    // on a stalled disk) is left behind with its pad rather than holding the quit. The others go with this.
    ReadAheadQuit quit;
    for (int i = 0; i < numPlayers; ++i)
        quit.Add(players[static_cast<size_t>(i)], threads[static_cast<size_t>(i)]);
    if (const int leftBehind = quit.Run(); leftBehind > 0)
        std::fprintf(stderr, "TALO Plexo: %d sound pad file(s) still being read at quit were left behind\n", leftBehind);
}

void SoundPads::SetSampleRate(double rate)
{
    for (auto& player : players)
        player->sampleRate.Set(rate);
}

void SoundPads::SetBufferSize(unsigned long size)
{
    for (auto& player : players)
        player->bufferSize.Set(size);
}

void SoundPads::OnEnabledChanged(bool isEnabled)
{
    stopTimer();
    // The player slots go before the stops below, so disabling ends the sounds without writing to
    // the pads' active state.
    for (int i = 0; i < numPlayers; ++i)
        DisconnectModeSlots(i);
    if (!isEnabled)
    {
        for (int i = 0; i < numPlayers; ++i)
            ReleasePad(i);
        return;
    }
    for (int i = 0; i < numPlayers; ++i)
    {
        const auto k = static_cast<size_t>(i);
        auto& pad = pads.GetPad(i);
        playerConnections[k] = players[k]->isPlaying.Changed.connect([this, i](const bool& playing) {
            // The range can hold fewer pads than there are players; a player beyond it changes no
            // pad.
            if (i < pads.range.Get().padCount)
                pads.GetPad(i).active.Set(playing); // a sound that ends by itself makes its pad inactive
        });
        // Changing comes before the new mode is set and Changed after it, so the player is let go
        // under the old mode before Sound mode can connect it afresh.
        modeChangingConnections[k] = pad.mode.Changing.connect([this, i] { ReleasePad(i); });
        modeChangedConnections[k] = pad.mode.Changed.connect(
            [this, i](const KadraPad::ModeType& m) { OnModeChanged(i, m); });
        OnModeChanged(i, pad.mode.Get());
    }
    FollowProgress();
}

void SoundPads::ReleasePad(int index)
{
    if (index < 0 || index >= numPlayers)
        return;
    // Setting slots go first: the stop can make the pad inactive through the player slot, and that
    // change must not come back to OnActiveChanged.
    DisconnectSettingSlots(index);
    players[static_cast<size_t>(index)]->Stop();
}

void SoundPads::DisconnectSettingSlots(int index)
{
    const auto k = static_cast<size_t>(index);
    loopConnections[k].disconnect();
    pressModeConnections[k].disconnect();
    activeConnections[k].disconnect();
    replayConnections[k].disconnect();
    soundPathConnections[k].disconnect();
}

void SoundPads::DisconnectModeSlots(int index)
{
    const auto k = static_cast<size_t>(index);
    playerConnections[k].disconnect();
    modeChangingConnections[k].disconnect();
    modeChangedConnections[k].disconnect();
}

void SoundPads::ApplyLoop(int index)
{
    auto& pad = pads.GetPad(index);
    // OneShot masks the pad's loop setting without changing it: loop on with OneShot gives false,
    // and another press mode brings the loop back. Both settings therefore call this when they
    // change.
    players[static_cast<size_t>(index)]->loop.Set(pad.loop.Get()
                                                  && pad.pressMode.Get() != KadraPad::PressModeType::OneShot);
}

void SoundPads::OnModeChanged(int index, KadraPad::ModeType mode)
{
    if (mode != KadraPad::ModeType::Sound || index < 0 || index >= numPlayers)
        return;
    const auto k = static_cast<size_t>(index);
    auto& pad = pads.GetPad(index);
    auto& player = *players[k];

    loopConnections[k] = pad.loop.Changed.connect([this, index] { ApplyLoop(index); });
    pressModeConnections[k] = pad.pressMode.Changed.connect([this, index] {
        ApplyLoop(index);
        players[static_cast<size_t>(index)]->Stop();
    });
    activeConnections[k] = pad.active.Changed.connect(
        [this, index](const bool& isActive) { OnActiveChanged(isActive, index); });
    replayConnections[k] = pad.replay.Changed.connect([this, index] { players[static_cast<size_t>(index)]->Stop(); });
    soundPathConnections[k] = pad.soundPath.Changed.connect(
        [this, index](const juce::String& p) { players[static_cast<size_t>(index)]->path.Set(p); });

    player.path.Set(pad.soundPath.Get());
    ApplyLoop(index);
}

void SoundPads::OnActiveChanged(bool isActive, int index)
{
    if (index >= pads.range.Get().padCount || index < 0 || index >= numPlayers)
        return;
    auto& pad = pads.GetPad(index);
    if (pad.soundPath.Get().isEmpty())
        return;

    auto& player = *players[static_cast<size_t>(index)];
    if (isActive)
    {
        player.Play();
        if (player.GetLength() == 0)
        {
            // Nothing to play (a file that cannot be opened, or holds no sound): the play ends at once
            // instead of leaving the pad active and silent.
            player.Stop();
            pad.active.Set(false);
            pad.progress.Set(0.0f);
            if (player.OpenFailed())
                pad.FileError(pad.soundPath.Get());
            return;
        }
    }
    else if (pad.replay.Get() || pad.pressMode.Get() == KadraPad::PressModeType::OneShot)
        player.Stop();
    else
        player.Pause();

    // The pad's state is read again instead of trusting isActive, since a slot may have changed it
    // during Play or Stop. A paused pad shows 0.
    if (pad.mode.Get() == KadraPad::ModeType::Sound)
        pad.progress.Set(pad.active.Get() ? player.progress.Get() : 0.0f);
    FollowProgress();
}

void SoundPads::FollowProgress()
{
    const int count = std::min(pads.range.Get().padCount, numPlayers);
    for (int i = 0; i < count; ++i)
        if (pads.GetPad(i).active.Get())
        {
            // Starting a running timer would begin its wait again, so frequent pad changes could
            // hold the progress back.
            if (!isTimerRunning())
                startTimer(progressTimerMs);
            return;
        }
    stopTimer();
}

void SoundPads::timerCallback()
{
    const auto r = pads.range.Get();
    for (int i = 0; i < r.padsPerBank; ++i)
    {
        // With 16 pads per bank, bank 2 and i = 3 give pad 35.
        const int p = pads.bankIndex.Get() * r.padsPerBank + i;
        auto& pad = pads.GetPad(p);
        if (pad.mode.Get() != KadraPad::ModeType::Sound)
            continue;
        const bool hasPlayer = p >= 0 && p < numPlayers;
        pad.progress.Set(pad.active.Get() && hasPlayer ? players[static_cast<size_t>(p)]->progress.Get() : 0.0f);
    }
    // Comes after the progress is written, so the last tick sets ended pads to 0 before the timer
    // stops.
    if (enabled.Get())
        FollowProgress();
}
