#include "audio/streams/MemoryInputAudioStream.h"

int64_t MemoryInputAudioStream::GetNumReady()
{
    if (loop)
        return -1;
    const auto& held = buffer.Get();
    const int size = held.getNumChannels() > 0 ? held.getNumSamples() : 0;
    return juce::jmax<int64_t>(0, static_cast<int64_t>(size) - position.load());
}

void MemoryInputAudioStream::Read(juce::AudioBuffer<float>& block)
{
    const auto& held = buffer.Get();
    const int heldChannels = held.getNumChannels();
    const int size = heldChannels > 0 ? held.getNumSamples() : 0;
    if (size <= 0)
        return; // nothing to copy; the position stays where it is (0 for a block that never had samples)

    int p = position.load();
    if (p < 0 || p >= size)
        p = 0; // the held block was replaced by a shorter one
    int wanted = block.getNumSamples();
    int done = 0;
    while (wanted > 0)
    {
        const int k = juce::jmin(size - p, wanted);
        if (block.getNumChannels() > 0 && k > 0)
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                block.copyFrom(ch, done, held.getReadPointer(juce::jmin(ch, heldChannels - 1), p), k);
        p = (p + k) % size;
        wanted -= k;
        done += k;
        if (!loop)
            break;
    }
    position.exchange(p);
}
