#pragma once
// A stream over a block of samples held in memory, optionally looping.

#include "audio/streams/AudioBufferEquality.h"
#include "audio/streams/AudioStream.h"
#include "core/Property.h"

#include <atomic>

/**
    Reads the held block from `position`. A looping stream wraps as often as a block needs and is never
    short (GetNumReady -1); one that does not loop copies up to the end of the held block and then returns
    to 0. Read runs on the audio thread; `buffer` may be replaced only while no Read runs.
*/
class MemoryInputAudioStream : public AudioStream
{
public:
    explicit MemoryInputAudioStream(bool loop = false) : loop(loop) {}

    int64_t GetFreeSpace() override { return 0; }
    void Write(const juce::AudioBuffer<float>&) override {}
    int64_t GetNumReady() override;
    void Read(juce::AudioBuffer<float>& block) override;
    void Reset() override { position.exchange(0); }

    Property<juce::AudioBuffer<float>> buffer;
    std::atomic<int32_t> position { 0 };
    bool loop;
};
