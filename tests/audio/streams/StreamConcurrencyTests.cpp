// Cross-thread tests; they also run under ThreadSanitizer (the tsan preset).

#include "audio/streams/CircularAudioBuffer.h"
#include "audio/streams/FileOutputAudioStream.h"
#include "audio/streams/FilePlayer.h"

#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

float Code(uint32_t counter, int channel)
{
    return static_cast<float>(counter & 0xFFFFFu) + (channel == 0 ? 0.0f : 0.5f);
}

TEST(RingConcurrency, AMillionBlocksArriveInOrder)
{
    constexpr int blocks = 1000000;
    CircularAudioBuffer ring(256, 2);
    std::atomic<bool> failed { false };

    std::thread producer([&] {
        juce::AudioBuffer<float> block(2, 32);
        uint32_t next = 0;
        for (int b = 0; b < blocks && !failed; ++b)
        {
            const int n = 1 + (b * 7) % 32;
            while (ring.GetFreeSpace() < n && !failed)
                std::this_thread::yield();
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample(ch, i, Code(next + (uint32_t) i, ch));
            juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), 2, n);
            ring.Write(view);
            next += (uint32_t) n;
        }
    });

    juce::AudioBuffer<float> out(2, 32);
    uint32_t expected = 0;
    uint64_t total = 0;
    for (int b = 0; b < blocks; ++b)
        total += (uint64_t) (1 + (b * 7) % 32);
    for (int b = 0; total > 0 && !failed; ++b)
    {
        const int n = (int) std::min<uint64_t>(total, 1 + (uint64_t) (b * 5) % 32);
        while (!plexo::HasReady(ring.GetNumReady(), n))
            std::this_thread::yield();
        juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), 2, n);
        ring.Read(view);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (view.getSample(ch, i) != Code(expected + (uint32_t) i, ch))
                    failed = true;
        expected += (uint32_t) n;
        total -= (uint64_t) n;
    }
    producer.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(ring.GetNumReady(), 0);
}

// Plays the audio thread's part until told to stop.
class AudioThread
{
public:
    template <typename F>
    explicit AudioThread(F&& perBlock)
        : worker([this, f = std::forward<F>(perBlock)]() mutable {
              while (!quit.load())
              {
                  f();
                  blocks.fetch_add(1);
              }
          })
    {
    }
    ~AudioThread()
    {
        quit = true;
        worker.join();
    }
    /** Waits (yielding, not sleeping on a timer) until the thread has run n more blocks. */
    void WaitBlocks(int n)
    {
        const auto target = blocks.load() + n;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> quit { false };
    std::atomic<int64_t> blocks { 0 };
    std::thread worker;
};

TEST(PlayerConcurrency, RenderRunsWhileSettingsChangeAndThePlayerSeeksAndStops)
{
    plexo::test::StreamEnvironment env;
    env.thread.startThread();
    FilePlayer player(env.thread, env.formats, 1);
    player.bufferSize.Set(128);
    player.path.Set(plexo::test::WriteWav(env.folder["a.wav"], 44100, 96000, 2).getFullPathName());
    player.loop.Set(true);
    plexo::test::WriteWav(env.folder["b.wav"], 48000, 20000, 1);

    juce::AudioBuffer<float> out(2, 128);
    AudioThread audio([&] {
        out.clear();
        player.Render(out);
    });

    const uint64_t sizes[] = { 128, 256, 64, 512 };
    const double rates[] = { 48000.0, 44100.0, 96000.0 };
    for (int i = 0; i < 60; ++i)
    {
        player.Play();
        audio.WaitBlocks(20);
        player.bufferSize.Set(sizes[i % 4]);
        player.sampleRate.Set(rates[i % 3]);
        audio.WaitBlocks(20);
        player.SetPosition((uint64_t) (i * 997) % (player.GetLength() + 1));
        player.timerCallback();
        audio.WaitBlocks(10);
        if (i % 3 == 0)
            player.Pause();
        else
            player.Stop();
        if (i % 5 == 0)
            player.path.Set(env.folder[i % 10 == 0 ? "b.wav" : "a.wav"].getFullPathName());
    }
    player.Stop();
    EXPECT_FALSE(player.IsPlayRequested());
    env.thread.stopThread(2000);
}

TEST(FileOutputStreamConcurrency, WriteRunsWhileFilesAreResetAndReplaced)
{
    plexo::test::StreamEnvironment env;
    env.thread.startThread();
    FileOutputAudioStream stream(env.thread, env.formats);
    stream.sampleRate.Set(48000.0);
    stream.numChannels.Set(2);
    stream.bufferSize.Set(256);

    juce::AudioBuffer<float> block(2, 256);
    block.clear();
    AudioThread audio([&] {
        if (stream.GetFreeSpace() >= block.getNumSamples())
            stream.Write(block);
        else
            stream.Write(block); // dropped: still counted
    });

    for (int i = 0; i < 40; ++i)
    {
        stream.path.Set(env.folder["take" + juce::String(i) + ".wav"].getFullPathName());
        audio.WaitBlocks(50);
        if (i % 2 == 0)
            stream.Reset();
    }
    stream.Reset();
    for (int i = 0; i < 40; ++i)
    {
        const auto data = plexo::test::ReadWav(env.folder["take" + juce::String(i) + ".wav"]);
        EXPECT_EQ(data.getNumChannels(), 2) << i;
        EXPECT_EQ(data.getNumSamples() % 256, 0) << i;
    }
    env.thread.stopThread(2000);
}

} // namespace
