/*
 * Feeds the base player's Render from a memory stream and polls the play request into isPlaying.
 */
#include "audio/streams/MemoryPlayer.h"

MemoryPlayer::MemoryPlayer(int mode, bool loop) : Player(mode)
{
    auto owned = std::make_unique<MemoryInputAudioStream>(loop);
    memoryStream = owned.get();
    stream = std::move(owned);
    memoryStream->buffer.Set(buffer.Get());
    stopConnection = buffer.Changed.connect([this](const juce::AudioBuffer<float>&) { Stop(); });
    bufferConnection = buffer.Changed.connect(
        [this](const juce::AudioBuffer<float>& b) { memoryStream->buffer.Set(b); });
}

MemoryPlayer::~MemoryPlayer()
{
    // timerCallback is pure virtual in Player, so ticks must end before the base destructor runs.
    StopTimer();
    Halt();
}

void MemoryPlayer::timerCallback()
{
    // A Pause shows here only at the next 50 ms tick, which also ends the timer.
    isPlaying.Set(playRequested.load());
    if (!isPlaying.Get())
        StopTimer();
}
