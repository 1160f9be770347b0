#pragma once
// Plays a block of samples held in memory (the censor beep), looping by default.

#include "audio/streams/MemoryInputAudioStream.h"
#include "audio/streams/Player.h"

/** Setting `buffer` stops the player and hands the block to its stream. */
class MemoryPlayer : public Player
{
public:
    explicit MemoryPlayer(int mixMode, bool loop = true);
    ~MemoryPlayer() override;

    void timerCallback() override;

    MemoryInputAudioStream& GetMemoryStream() const noexcept { return *memoryStream; }

    Property<juce::AudioBuffer<float>> buffer;

private:
    MemoryInputAudioStream* memoryStream = nullptr;
    sigslot::scoped_connection stopConnection, bufferConnection;
};
