// Cross-thread tests; they also run under ThreadSanitizer (the tsan preset).

#include "support/HangBound.h"
#include "audio/streams/CircularAudioBuffer.h"
#include "audio/streams/FileOutputAudioStream.h"
#include "audio/streams/FilePlayer.h"

#include "StreamTestSupport.h"
#include "support/ThreadWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The low 20 bits of the counter, plus a half for channels other than 0. The largest value,
// 1048575.5, needs 21 bits and fits a float exactly, so the reader can compare with !=. The code
// repeats after 1048576 samples.
float Code(uint32_t counter, int channel)
{
    return static_cast<float>(counter & 0xFFFFFu) + (channel == 0 ? 0.0f : 0.5f);
}

// Writer and reader step through sizes 1 to 32 in different orders, so their block edges keep
// shifting against each other and against the wrap at 256.
TEST(RingConcurrency, AMillionBlocksArriveInOrder)
{
    constexpr int blocks = 1000000;
    CircularAudioBuffer ring(256, 2);
    // Stops both sides: the reader sets it on a wrong sample, and the writer tests it while
    // waiting too, or it would wait for ever for space nobody frees and join would hang.
    std::atomic<bool> failed { false };

    std::thread producer([&] {
        juce::AudioBuffer<float> block(2, 32);
        uint32_t next = 0;
        for (int b = 0; b < blocks && !failed; ++b)
        {
            const int n = 1 + (b * 7) % 32;
            // Write would drop what does not fit, so the writer waits for room for the whole
            // block. At most 32 are needed and an empty ring has 255 free.
            plexo::test::WaitWithoutSpinning([&] { return ring.GetFreeSpace() >= n || failed; });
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
    // Adds up the writer's sizes beforehand, so the reader knows when it is done without a signal:
    // every 32 blocks make 528 samples, 16500000 in all.
    for (int b = 0; b < blocks; ++b)
        total += (uint64_t) (1 + (b * 7) % 32);
    for (int b = 0; total > 0 && !failed; ++b)
    {
        // The last read is cut to what remains; waiting for more would never end.
        const int n = (int) std::min<uint64_t>(total, 1 + (uint64_t) (b * 5) % 32);
        // A Read with fewer than n ready would pad with silence, which the comparison would take
        // for wrong samples.
        plexo::test::WaitWithoutSpinning([&] { return plexo::HasReady(ring.GetNumReady(), n); });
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
                  // Counted after the call, so a counted block is a finished one.
                  blocks.fetch_add(1);
              }
          })
    {
    }
    ~AudioThread()
    {
        // Set before the join, as the loop ends only on this flag; a call already running is
        // completed first.
        quit = true;
        worker.join();
    }
    /** Waits (yielding, not sleeping on a timer) until the thread has run n more blocks. */
    void WaitBlocks(int n)
    {
        // A block already under way counts as the first of the n, so only n - 1 are certain to
        // start after this call.
        const auto target = blocks.load() + n;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> quit { false };
    std::atomic<int64_t> blocks { 0 };
    // Declared last because members are built in this order: the thread reads quit and blocks as
    // soon as it starts.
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
    // Declared after the player and out, so it is destroyed, and its thread joined, before either
    // of them goes away. It keeps rendering 128 samples whatever block size is set below.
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
        // The + 1 lets the position be the very end of the file, and keeps the modulus above zero
        // when the length is 0.
        player.SetPosition((uint64_t) (i * 997) % (player.GetLength() + 1));
        // Called by hand, so the timer's work runs on this thread while the other one renders.
        player.timerCallback();
        audio.WaitBlocks(10);
        if (i % 3 == 0)
            player.Pause();
        else
            player.Stop();
        // Changes the file on every fifth round, to b.wav at 0, 10, 20 and a.wav at 5, 15, 25. The
        // two differ in rate, length and channels.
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
        // Even takes are closed by Reset, odd ones by the next path; the Reset after the loop
        // closes the last, number 39.
        if (i % 2 == 0)
            stream.Reset();
    }
    stream.Reset();
    for (int i = 0; i < 40; ++i)
    {
        const auto data = plexo::test::ReadWav(env.folder["take" + juce::String(i) + ".wav"]);
        EXPECT_EQ(data.getNumChannels(), 2) << i;
        // How many blocks reach a file depends on timing, so the length is not fixed. A block is
        // written whole or dropped whole, which leaves a multiple of 256.
        EXPECT_EQ(data.getNumSamples() % 256, 0) << i;
    }
    env.thread.stopThread(2000);
}

} // namespace

// ---- The player's hand-over with an audio thread stalled inside Render ----

namespace {

/** What the stalled stream and the hand-over report, kept outside both so it outlives them. */
struct Stall
{
    std::atomic<bool> entered { false }, release { false }, reading { false }, finished { false };
    std::atomic<int> pauses { 0 };          // the hand-over's pauses while Render ran
    std::atomic<int> touchedInRead { 0 };   // Reset or destruction of the stream while a Read was running

    /** Waits (yielding) until flag is set; a generous wall-time bound keeps a broken player from hanging. */
    static bool WaitFor(const std::atomic<bool>& flag)
    {
        const auto giveUp = std::chrono::steady_clock::now() + plexo::test::hangBound;
        while (!flag.load())
        {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
};

/** A stream whose Read stalls until released, then writes every sample of the block from its own memory. */
class StalledStream : public AudioStream
{
public:
    explicit StalledStream(Stall& s) : stall(s) {}
    ~StalledStream() override { Touch(); }
    int64_t GetFreeSpace() override { return 0; }
    void Write(const juce::AudioBuffer<float>&) override {}
    int64_t GetNumReady() override { return -1; }
    void Read(juce::AudioBuffer<float>& block) override
    {
        // Set before entered: the test begins the hand-over once it sees entered, and from then on
        // Touch must find reading true.
        stall.reading = true;
        stall.entered = true;
        // The result is ignored: if the bound runs out, Read carries on, so the audio thread can
        // still be joined.
        Stall::WaitFor(stall.release);
        // Uses the stream's own memory after the stall, so freeing the stream too early would be a
        // read of freed memory here.
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample(ch, i, own[static_cast<size_t>(i) % own.size()]);
        stall.reading = false;
        stall.finished = true;
    }
    void Reset() override { Touch(); }

private:
    // Shared by Reset and the destructor, the two things that must not happen during a Read. It
    // counts in Stall, which is still there once the stream is gone.
    void Touch()
    {
        if (stall.reading.load())
            stall.touchedInRead.fetch_add(1);
    }
    Stall& stall;
    std::vector<float> own = std::vector<float>(64, 0.5f);
};

/** A mix-mode player over the stalled stream; its hand-over releases the stall after 150 pauses, well past
    the second a hand-over used to wait before going on regardless. */
class HandOverPlayer : public ::Player
{
public:
    static constexpr int releaseAfterPauses = 150;

    explicit HandOverPlayer(Stall& s) : ::Player(1), stall(s) { stream = std::make_unique<StalledStream>(s); }
    // Halts while this class is still whole. In the base destructor a virtual call would no longer
    // reach the PauseForRender below, and the stall would not be released by it.
    ~HandOverPlayer() override { Halt(); }
    void timerCallback() override {}
    void StartRendering() { playRequested.store(true); }

protected:
    void PauseForRender() override
    {
        // fetch_add returns the count before this pause, hence the + 1; the release comes on pause
        // 150 exactly.
        if (stall.pauses.fetch_add(1) + 1 == releaseAfterPauses)
            stall.release = true;
        std::this_thread::yield();
    }

private:
    Stall& stall;
};

} // namespace

// Render is stalled on a second thread while this one makes a change that needs the audio thread
// out of the way. The change can only finish by pausing until the 150th pause releases the Read,
// so one that does not wait returns with too few pauses and finished still false.
TEST(PlayerHandOver, AStalledAudioThreadNeverSeesWhatItReadsFreedOrRewound)
{
    struct Case
    {
        const char* name;
        std::function<void(std::unique_ptr<HandOverPlayer>&)> handOver;
    };
    const Case cases[] = {
        { "a block-size change (the scratch block is reallocated)", [](auto& p) { p->bufferSize.Set(880); } },
        { "a stop (the stream is rewound)", [](auto& p) { p->Stop(); } },
        { "the player's destruction (the stream is freed)", [](auto& p) { p.reset(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the player, so it outlives the player and its stream.
        Stall stall;
        auto player = std::make_unique<HandOverPlayer>(stall);
        player->StartRendering();
        juce::AudioBuffer<float> out(2, 440);
        out.clear();
        std::thread audio([&] { player->Render(out); });
        ASSERT_TRUE(Stall::WaitFor(stall.entered));

        c.handOver(player);
        // Taken before the join, after which it would be true whether or not the hand-over had
        // waited.
        const bool finishedFirst = stall.finished.load();
        audio.join();

        EXPECT_TRUE(finishedFirst) << "the hand-over went on before the audio thread left Render";
        EXPECT_GE(stall.pauses.load(), HandOverPlayer::releaseAfterPauses);
        EXPECT_EQ(stall.touchedInRead.load(), 0);
        EXPECT_FLOAT_EQ(out.getSample(1, 439), 0.5f * ::Player::defaultGain) << "the stalled block was rendered whole";
        if (player != nullptr)
        {
            // Acknowledged: the change took place, and a block of the size in force goes through.
            const int n = static_cast<int>(player->bufferSize.Get());
            juce::AudioBuffer<float> next(2, n);
            next.clear();
            // Asks for rendering again, since a stop withdraws the request. The release flag is
            // still set, so this Read does not stall.
            player->StartRendering();
            player->Render(next);
            EXPECT_FLOAT_EQ(next.getSample(0, n - 1), 0.5f * ::Player::defaultGain);
        }
    }
}
