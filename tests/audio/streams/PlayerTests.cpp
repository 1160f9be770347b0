/*
 * Plays files and memory blocks without an audio device, each step called by hand: useTimeSlice
 * fills the stream's ring as the read-ahead would, Render takes a block, and timerCallback does
 * the tick. A path or buffer must be set before Play, which otherwise leaves the player stopped.
 * Rendering moves the position; after a pause, an end or a read error the tests run a tick before
 * they expect the player to have stopped. Constant signals make the output show the gain, and
 * indexed ones show which frame was played.
 */
#include "audio/streams/FilePlayer.h"
#include "audio/streams/MemoryPlayer.h"
#include "audio/formats/PlayableSound.h"

#include "AllocationCounter.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

using plexo::test::IndexSample;
using plexo::test::WriteWav;

constexpr float one = 1.0f;

// Hides the global Player inside this namespace, which is why the tests write ::Player for the
// class under test.
class Player : public ::testing::Test
{
protected:
    std::unique_ptr<FilePlayer> Make(int mixMode, uint64_t block = 128)
    {
        // mixMode 0 replaces the destination and 1 adds to it. In mix mode, block is also the
        // longest block that can be rendered.
        auto p = std::make_unique<FilePlayer>(env.thread, env.formats, mixMode);
        p->sampleRate.Set(48000.0);
        p->bufferSize.Set(block);
        return p;
    }
    juce::String Wav(const juce::String& name, int frames, std::function<float(int64_t, int)> value = {})
    {
        return WriteWav(env.folder[name], 48000, frames, 1, std::move(value)).getFullPathName();
    }
    static juce::String Constant(Player& t, const juce::String& name, int frames)
    {
        return t.Wav(name, frames, [](int64_t, int) { return one; });
    }

    // Fills the ring as the read-ahead thread would, then renders one block into out.
    static void Pump(FilePlayer& p, juce::AudioBuffer<float>& out)
    {
        // Stops early once a whole block is ready or the file has ended. The limit of 8 slices
        // keeps a stream that delivers nothing from looping for ever; Render then has to cope with
        // whatever is there.
        auto& s = p.GetFileStream();
        for (int i = 0; i < 8 && !plexo::HasReady(s.GetNumReady(), out.getNumSamples()) && !s.endReached.load(); ++i)
            s.useTimeSlice();
        p.Render(out);
    }

    // Renders frames samples in direct mode, block by block, into one long mono signal.
    static std::vector<float> RenderDirect(FilePlayer& p, int frames, int block)
    {
        std::vector<float> all;
        juce::AudioBuffer<float> out(1, block);
        while ((int) all.size() < frames)
        {
            // Cleared for each block, so frames the player leaves untouched read as 0 and not as
            // the previous block. Only whole blocks are added: asking for 1000 frames in blocks of
            // 128 returns 1024.
            out.clear();
            Pump(p, out);
            all.insert(all.end(), out.getReadPointer(0), out.getReadPointer(0) + block);
        }
        return all;
    }

    plexo::test::StreamEnvironment env;
};

TEST_F(Player, FadesInOverTheFirstAndOutOverTheLast10Ms)
{
    auto p = Make(0, 256);
    p->path.Set(Constant(*this, "dc.wav", 48000));
    ASSERT_EQ(p->GetLength(), 48000u);
    p->Play();
    const auto& f = p->GetFades();
    EXPECT_TRUE(f.enabled);
    // 10 ms at 48000 Hz are 480 frames, so the fade-out starts at 48000 - 480 = 47520.
    EXPECT_EQ(f.inEnd, 480u);
    EXPECT_EQ(f.outStart, 47520u);
    EXPECT_EQ(f.outEnd, 48000u);

    const auto out = RenderDirect(*p, 48128, 256); // 188 blocks: the last one runs 128 past the end
    for (int i = 0; i < 480; ++i)
        ASSERT_NEAR(out[(size_t) i], i / 480.0, 1e-6) << i;
    for (int i = 480; i < 47520; ++i)
        ASSERT_EQ(out[(size_t) i], 1.0f) << i;
    // Mirrors the fade-in but does not reach 0 inside the file: frame 47999 still has a gain of
    // 1/480, and silence begins one frame later.
    for (int i = 47520; i < 48000; ++i)
        ASSERT_NEAR(out[(size_t) i], 1.0 - (i - 47520) / 480.0, 1e-6) << i;
    for (int i = 48000; i < 48128; ++i)
        ASSERT_EQ(out[(size_t) i], 0.0f) << i;
}

TEST_F(Player, MixModeAddsAtMinus12DbAndDirectModeReplaces)
{
    uint32_t bits = 0;
    const float g = ::Player::defaultGain;
    std::memcpy(&bits, &g, sizeof bits);
    EXPECT_EQ(bits, 0x3E809BD8u);

    juce::AudioBuffer<float> held(1, 4800);
    for (int i = 0; i < 4800; ++i)
        held.setSample(0, i, one);
    struct Case
    {
        const char* name;
        bool file;
        int mixMode;
        float before, expected;
    };
    const Case cases[] = {
        { "file player, mix", true, 1, 0.25f, 0.25f + g },
        { "file player, direct", true, 0, 0.25f, 1.0f },
        { "memory player, direct", false, 0, 0.25f, 1.0f },
        { "memory player, mix", false, 1, 0.25f, 0.25f + g },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FilePlayer> filePlayer;
        std::unique_ptr<MemoryPlayer> memoryPlayer;
        ::Player* player = nullptr;
        if (c.file)
        {
            filePlayer = Make(c.mixMode);
            filePlayer->path.Set(Constant(*this, "dc.wav", 48000));
            filePlayer->SetPosition(1000); // past the fade-in
            player = filePlayer.get();
        }
        else
        {
            // No seek here: a memory block plays at full level from frame 0, so its position ends
            // at 128 and the file player's at 1128.
            memoryPlayer = std::make_unique<MemoryPlayer>(c.mixMode);
            memoryPlayer->bufferSize.Set(128);
            memoryPlayer->buffer.Set(held);
            player = memoryPlayer.get();
        }
        player->Play();
        // The sources are mono, so both output channels have to receive the same signal.
        // getWritePointer also drops the buffer's cleared flag, which is what makes mix mode add.
        juce::AudioBuffer<float> out(2, 128);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(out.getWritePointer(ch), c.before, 128);
        if (filePlayer)
            Pump(*filePlayer, out);
        else
            player->Render(out);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ(out.getSample(ch, i), c.expected) << ch << ":" << i;
        EXPECT_EQ(player->position.load(), c.file ? 1128u : 128u);

        if (c.mixMode != 0) // a destination flagged clear is overwritten, not added to
        {
            out.clear();
            if (filePlayer)
                Pump(*filePlayer, out);
            else
                player->Render(out);
            EXPECT_EQ(out.getSample(0, 5), g);
        }
    }
}

TEST_F(Player, MixModeSkipsBlocksTheScratchCannotHold)
{
    auto p = Make(1, 128);
    p->path.Set(Constant(*this, "dc.wav", 48000));
    p->Play();
    // One case has too many channels, the other twice the block size. A refused block must leave
    // the cleared flag set and the position at 0, so skipping it loses no audio.
    for (auto [channels, samples] : { std::pair<int, int> { 3, 128 }, { 2, 256 } })
    {
        juce::AudioBuffer<float> out(channels, samples);
        out.clear();
        Pump(*p, out);
        EXPECT_TRUE(out.hasBeenCleared());
        EXPECT_EQ(p->position.load(), 0u);
    }
}

TEST_F(Player, PlayWhilePlayingRestartsAtZeroWithFreshFades)
{
    auto p = Make(0);
    p->path.Set(Wav("index.wav", 48000));
    p->Play();
    // 1280 frames run well past the fade-in, so a gain below 1 after the restart can only come
    // from new fades: frame 100 must have 100/480, about 0.21.
    RenderDirect(*p, 1280, 128);
    EXPECT_EQ(p->position.load(), 1280u);
    p->Play();
    EXPECT_EQ(p->position.load(), 0u);
    EXPECT_TRUE(p->IsPlayRequested());
    const auto out = RenderDirect(*p, 128, 128);
    EXPECT_NEAR(out[100], IndexSample(100) * (100 / 480.0), 1e-9);
}

TEST_F(Player, PauseKeepsThePositionAndPlayContinues)
{
    auto p = Make(0);
    p->path.Set(Wav("index.wav", 48000));
    p->Play();
    RenderDirect(*p, 1024, 128);
    p->Pause();
    p->timerCallback();
    EXPECT_FALSE(p->isPlaying.Get());
    EXPECT_FALSE(p->IsTimerRunning());

    juce::AudioBuffer<float> out(1, 128);
    out.clear();
    Pump(*p, out); // paused: nothing rendered
    EXPECT_TRUE(out.hasBeenCleared());

    // While paused the read-ahead falls idle; playing again wakes it before the first block is taken.
    auto& stream = p->GetFileStream();
    // The slice runs in the loop's condition and reads ahead until the stream reports its idle
    // wait. The count only bounds the loop, so the assertion after it checks that idling was
    // really reached.
    for (int i = 0; i < 1000 && stream.useTimeSlice() != FileInputAudioStream::idleWaitMs; ++i)
    {
    }
    ASSERT_EQ(stream.useTimeSlice(), FileInputAudioStream::idleWaitMs);
    p->Play();
    EXPECT_NE(stream.useTimeSlice(), FileInputAudioStream::idleWaitMs);
    EXPECT_TRUE(p->isPlaying.Get());
    EXPECT_TRUE(p->IsTimerRunning());
    const auto more = RenderDirect(*p, 128, 128);
    // Exact, with no gain applied: the fade-in belongs to the first 480 frames of the file, and
    // resuming at 1024 does not start another.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(more[(size_t) i], IndexSample(1024 + i)) << i;
    // The position is already 1152 after the last block, but no tick has run since, so progress
    // still shows where playback resumed.
    EXPECT_NEAR(p->progress.Get(), 1024.0f / 48000.0f, 1e-7f);
}

TEST_F(Player, SeekWhileStoppedAppliesAtPlayAndBeyondTheLengthIsIgnored)
{
    auto p = Make(0);
    p->path.Set(Wav("index.wav", 48000));
    p->SetPosition(10000);
    EXPECT_EQ(p->GetPendingSeek(), 10000);
    EXPECT_EQ(p->position.load(), 10000u);
    // One frame past the length. The request is dropped, and the earlier seek to 10000 survives
    // it.
    p->SetPosition(48001);
    EXPECT_EQ(p->GetPendingSeek(), 10000);
    EXPECT_EQ(p->position.load(), 10000u);

    p->Play();
    EXPECT_EQ(p->GetPendingSeek(), -1);
    const auto out = RenderDirect(*p, 128, 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out[(size_t) i], IndexSample(10000 + i)) << i;

    p->SetPosition(20000); // while playing: the stream moves at once
    EXPECT_TRUE(p->IsPlayRequested());
    EXPECT_EQ(p->GetFileStream().readPosition.load(), 20000);
    p->Stop();
    EXPECT_EQ(p->position.load(), 0u);
    EXPECT_EQ(p->progress.Get(), 0.0f);
}

TEST_F(Player, EndOfFileStopsUnlessLooping)
{
    for (bool loop : { false, true })
    {
        SCOPED_TRACE(loop ? "looping" : "not looping");
        auto p = Make(0);
        p->path.Set(Wav("short.wav", 2000));
        p->loop.Set(loop);
        p->Play();
        // Without a loop the stream runs dry after the end and the position jumps to the length; a loop goes
        // on at the start with no gap, its position with it.
        const auto out = RenderDirect(*p, 128 * 20, 128);
        // 20 blocks of 128 are 2560 frames: the looping player is 560 frames into its second
        // round, whereas the other one stands at the length, 2000.
        EXPECT_EQ(p->position.load(), loop ? 2560u - 2000u : 2000u);
        p->timerCallback();
        EXPECT_EQ(p->IsPlayRequested(), loop);
        EXPECT_EQ(p->isPlaying.Get(), loop);
        EXPECT_EQ(p->IsTimerRunning(), loop);
        if (loop)
        {
            EXPECT_EQ(out[1000], IndexSample(1000));
            // The fade-out covers frames 1520 to 2000, so frame 1999 has a gain of 1/480, about
            // 0.002, well under the 0.01 allowed.
            EXPECT_LT(std::abs(out[1999]), std::abs(IndexSample(1999)) * 0.01f); // the end's fade-out
            EXPECT_EQ(out[2000], 0.0f);                                          // the next fade-in's start
            EXPECT_EQ(out[2000 + 500], IndexSample(500));                        // past it: the file again
        }
        else
        {
            EXPECT_EQ(p->progress.Get(), 0.0f);
        }
    }
}

TEST_F(Player, WithoutAFilePlayReturnsStoppedWithItsTimerOff)
{
    auto p = Make(1);
    p->Play();
    EXPECT_FALSE(p->IsPlayRequested());
    EXPECT_FALSE(p->isPlaying.Get());
    EXPECT_FALSE(p->IsTimerRunning());
    EXPECT_FALSE(p->GetFades().enabled);

    p->path.Set(env.folder["missing.wav"].getFullPathName());
    p->Play();
    EXPECT_FALSE(p->IsPlayRequested());
    EXPECT_EQ(p->GetLength(), 0u);
}

TEST_F(Player, ReadErrorStopsAtTheNextTickAndANewPathStops)
{
    auto p = Make(0);
    const auto path = Wav("gone.wav", 48000);
    p->path.Set(path);
    p->Play();
    RenderDirect(*p, 1024, 128);
    // Removed under a running player, so the slices that follow fail to read. The error is a flag
    // on the stream until the tick, which stops and rewinds the player.
    juce::File(path).deleteFile();
    for (int i = 0; i < 4; ++i)
        p->GetFileStream().useTimeSlice();
    ASSERT_TRUE(p->GetFileStream().readError.load());
    p->timerCallback();
    EXPECT_FALSE(p->IsPlayRequested());
    EXPECT_EQ(p->position.load(), 0u);

    p->path.Set(Wav("other.wav", 4800));
    p->Play();
    p->paths.Set(juce::StringArray(Wav("third.wav", 4800)));
    EXPECT_FALSE(p->IsPlayRequested());
    EXPECT_EQ(p->GetFileStream().paths.Get(), p->paths.Get());
}

TEST_F(Player, MemoryPlayerStopsWhenItsBlockChanges)
{
    MemoryPlayer p(0);
    juce::AudioBuffer<float> held(1, 100);
    held.clear();
    p.buffer.Set(held);
    p.Play();
    juce::AudioBuffer<float> out(1, 64);
    p.Render(out);
    EXPECT_EQ(p.position.load(), 64u);
    held.setSample(0, 0, 1.0f);
    // The size is the same and one sample differs, yet this counts as a new block: playback stops,
    // the position returns to 0 and the stream holds the new content.
    p.buffer.Set(held);
    EXPECT_FALSE(p.IsPlayRequested());
    EXPECT_EQ(p.position.load(), 0u);
    EXPECT_EQ(p.GetMemoryStream().buffer.Get().getSample(0, 0), 1.0f);
    p.timerCallback();
    EXPECT_FALSE(p.IsTimerRunning());
}

TEST_F(Player, RenderAllocatesNothing)
{
    for (int mode : { 0, 1 })
    {
        auto p = Make(mode);
        p->path.Set(Wav("index.wav", 48000));
        p->Play();
        juce::AudioBuffer<float> out(2, 128);
        for (int i = 0; i < 40; ++i)
        {
            // Reading ahead stays outside the counted region, since only Render has to be free of
            // allocations. The 40 blocks are 5120 frames, so both the fade-in and the level part
            // are covered.
            for (int k = 0; k < 2; ++k)
                p->GetFileStream().useTimeSlice();
            PLEXO_EXPECT_NO_ALLOCATION(p->Render(out));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------

/** A 32-bit float WAV written byte by byte: 44 bytes of header, then the frames as given. */
juce::File WriteFloatWav(const juce::File& file, int channels, const std::vector<float>& samples)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = static_cast<int>(samples.size() * 4);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes of id and length: 44 - 8 = 36, plus the data.
    out.writeInt(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(3); // IEEE float
    out.writeShort(static_cast<short>(channels));
    out.writeInt(48000);
    out.writeInt(48000 * 4 * channels);
    out.writeShort(static_cast<short>(4 * channels));
    out.writeShort(32);
    out.write("data", 4);
    out.writeInt(dataBytes);
    // Samples are interleaved, one per channel for each frame, and their bits are stored
    // unchanged, NaN and infinities included.
    for (float v : samples)
        out.writeFloat(v);
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

class HugeSamplesBounded : public Player
{
};

// Float files may hold any value up to 3.4e38. What a player gives the mix is bounded as the file is read:
// NaN and infinities are silence, anything past +20 dBFS is +20 dBFS, so no gain or sum downstream overflows.
TEST_F(HugeSamplesBounded, PlayersGiveTheMixBoundedSamples)
{
    const float huge = 3.0e38f, nan = std::numeric_limits<float>::quiet_NaN(),
                inf = std::numeric_limits<float>::infinity(), bound = plexo::maxSampleMagnitude;

    // 76 bytes: four channels whose first frame is 3e38, down-mixed to stereo by the player.
    const auto quad = WriteFloatWav(env.folder["quad.wav"], 4, { huge, huge, huge, huge, 0.5f, 0.5f, 0.5f, 0.5f });
    ASSERT_EQ(quad.getSize(), 76);
    for (int mixMode : { 0, 1 })
    {
        SCOPED_TRACE(mixMode == 0 ? "direct" : "mix");
        auto p = Make(mixMode, 128);
        p->path.Set(quad.getFullPathName());
        ASSERT_EQ(p->GetLength(), 2u);
        p->Play();
        juce::AudioBuffer<float> out(2, 128);
        out.clear();
        Pump(*p, out);
        // Four channels at 3e38 would sum to 1.2e39, beyond a float's range. With each one bounded
        // first, a sum at full gain stays within 4 * bound.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE(std::isfinite(out.getSample(ch, i)) && std::abs(out.getSample(ch, i)) <= 4 * bound) << ch << ":" << i;
    }

    // In a stereo file, past the fade-in, each value arrives as the bound makes it.
    struct Case
    {
        float stored, played;
    };
    const Case cases[] = { { huge, bound }, { -huge, -bound }, { 1.0e30f, bound }, { 10.5f, bound },
                           { nan, 0.0f },   { -inf, 0.0f },    { 0.5f, 0.5f },     { -9.5f, -9.5f } };
    std::vector<float> samples;
    for (int i = 0; i < 4800; ++i)
    {
        // Each value holds for 8 frames and the 8 values repeat every 64. Frame 1024 is 16 full
        // rounds in, so the block checked below starts at the first case and meets each one twice.
        const auto& c = cases[(size_t) (i / 8) % std::size(cases)];
        samples.push_back(c.stored);
        samples.push_back(c.stored);
    }
    const auto stereo = WriteFloatWav(env.folder["stereo.wav"], 2, samples);
    auto p = Make(0, 128);
    p->path.Set(stereo.getFullPathName());
    p->SetPosition(1024); // past the fade-in
    p->Play();
    juce::AudioBuffer<float> out(2, 128);
    out.clear();
    Pump(*p, out);
    for (int i = 0; i < 128; ++i)
    {
        const auto& c = cases[(size_t) ((1024 + i) / 8) % std::size(cases)];
        ASSERT_EQ(out.getSample(0, i), c.played) << i;
        ASSERT_EQ(out.getSample(1, i), c.played) << i;
    }
}

} // namespace
