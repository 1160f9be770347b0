/*
 * Drives a file output stream from both ends by hand: blocks of a known signal go in through
 * Write, and useTimeSlice is called where the disk thread would run, so free space and frame
 * counts have exact values at each step. Setting the path opens the file; Reset, or a further
 * path, writes out what is queued and completes it. The finished file is then read back and
 * compared with the signal, whose values depend on frame and channel.
 */
#include "audio/streams/FileOutputAudioStream.h"

#include "AllocationCounter.h"
#include "StreamTestSupport.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

namespace {

using plexo::test::IndexSample;
using plexo::test::ReadWav;

class FileOutputStream : public ::testing::Test
{
protected:
    std::unique_ptr<FileOutputAudioStream> Open(const juce::String& name, double rate = 48000, uint64_t channels = 2,
                                                uint64_t block = 512)
    {
        auto s = std::make_unique<FileOutputAudioStream>(env.thread, env.formats);
        s->sampleRate.Set(rate);
        s->numChannels.Set(channels);
        s->bufferSize.Set(block);
        // Set last, because this opens the file and the rate, channels and block size must be in
        // place by then; with 0 channels the stream stays closed.
        s->path.Set(env.folder[name].getFullPathName());
        return s;
    }

    // Writes frames [first, first + n) of the indexed signal.
    static juce::AudioBuffer<float> Block(int channels, int n, int64_t first)
    {
        // A new buffer's samples are undefined, so the loops must set every one. Passing i * 512
        // as first joins the blocks into one unbroken signal: block 3 starts at frame 1536.
        juce::AudioBuffer<float> b(channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample(ch, i, IndexSample(first + i, ch));
        return b;
    }

    plexo::test::StreamEnvironment env;
};

TEST_F(FileOutputStream, FifoCoversAtLeastFourBlocksAndTwoSeconds)
{
    // Two seconds at 48000 Hz are 96000 frames. Four blocks of 512 are only 2048, so the seconds
    // decide and the size is the next power of two, 131072; four blocks of 65536 are 262144, which
    // decides the second case.
    const std::pair<uint64_t, int> cases[] = { { 512, 131072 }, { 65536, 262144 } };
    for (const auto& [block, size] : cases)
    {
        auto s = Open("fifo" + juce::String((int) block) + ".wav", 48000, 2, block);
        ASSERT_TRUE(s->IsOpen());
        EXPECT_EQ(s->fifoSize.load(), size);
        EXPECT_EQ(s->GetFreeSpace(), size);
    }
}

TEST_F(FileOutputStream, FreeSpaceFallsWithWritesAndRecoversAsTheDiskThreadWrites)
{
    auto s = Open("free.wav");
    for (int i = 0; i < 10; ++i)
        s->Write(Block(2, 512, i * 512));
    EXPECT_EQ(s->GetFreeSpace(), 131072 - 5120);
    EXPECT_EQ(s->samplesSubmitted.load(), 5120);
    s->useTimeSlice();
    EXPECT_EQ(s->GetFreeSpace(), 131072);
    EXPECT_EQ(s->GetSamplesWritten(), 5120);
    EXPECT_EQ(s->useTimeSlice(), 10); // nothing queued: poll again in 10 ms
}

TEST_F(FileOutputStream, BlocksThatCannotBeStoredAreDroppedWholeButCounted)
{
    auto s = Open("drop.wav");
    s->Write(Block(2, 131073, 0)); // larger than the FIFO
    EXPECT_EQ(s->GetFreeSpace(), 131072);
    EXPECT_EQ(s->samplesSubmitted.load(), 131073);
    s->Write(Block(1, 256, 0)); // fewer channels than the file
    EXPECT_EQ(s->GetFreeSpace(), 131072);
    EXPECT_EQ(s->samplesSubmitted.load(), 131073 + 256);
    s->useTimeSlice();
    EXPECT_EQ(s->GetSamplesWritten(), 0);

    // Without a path there is no FIFO to store into, yet the 100 frames still count as submitted.
    FileOutputAudioStream closed(env.thread, env.formats);
    closed.Write(Block(2, 100, 0));
    EXPECT_EQ(closed.samplesSubmitted.load(), 100);
    EXPECT_EQ(closed.GetFreeSpace(), 0);
}

TEST_F(FileOutputStream, ResetWritesEverythingOutAndCompletesTheFile)
{
    auto s = Open("whole.wav", 44100.7, 2);
    for (int i = 0; i < 20; ++i)
        s->Write(Block(2, 512, i * 512));
    // No slice has been called here, so Reset itself has to get all 10240 queued frames into the
    // file.
    s->Reset();
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(s->path.Get(), juce::String());
    EXPECT_EQ(s->samplesSubmitted.load(), 0);
    EXPECT_EQ(s->GetFreeSpace(), 0);
    EXPECT_EQ(s->fifoSize.load(), 0);

    double rate = 0;
    const auto data = ReadWav(env.folder["whole.wav"], &rate);
    EXPECT_EQ(rate, 44100.0); // the rate is truncated for the header
    ASSERT_EQ(data.getNumSamples(), 20 * 512);
    ASSERT_EQ(data.getNumChannels(), 2);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < data.getNumSamples(); ++i)
            ASSERT_NEAR(data.getSample(ch, i), IndexSample(i, ch), 1e-6) << ch << ":" << i; // 24-bit

    s->Reset(); // on a closed stream: only counters and path
    EXPECT_EQ(ReadWav(env.folder["whole.wav"]).getNumSamples(), 20 * 512);
}

TEST_F(FileOutputStream, AFloatWaveGetsTheFormatChunkOtherProgramsExpect)
{
    auto s = std::make_unique<FileOutputAudioStream>(env.thread, env.formats);
    s->sampleRate.Set(48000.0);
    s->numChannels.Set(2);
    s->bufferSize.Set(512);
    s->bitsPerSample.Set(32);
    const auto file = env.folder["float.wav"];
    s->path.Set(file.getFullPathName());
    for (int i = 0; i < 20; ++i)
        s->Write(Block(2, 512, i * 512));
    s->Reset();

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto* b = static_cast<const std::uint8_t*>(bytes.getData());
    const auto u32 = [&](int at) { return std::uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
    // The header is read through a raw pointer below, up to byte 95, so a shorter file has to end
    // the test here.
    ASSERT_GT(bytes.getSize(), 96u);
    // The chunk id at 58 and its size at 62 put the body at 66; its 18 bytes end at 84, where fact
    // begins, with its own size at 88 and the frame count at 92.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 58), 4), "fmt ");
    EXPECT_EQ(u32(62), 18u) << "fmt chunk with cbSize";
    EXPECT_EQ(b[66] | b[67] << 8, 3) << "IEEE float";
    EXPECT_EQ(b[82] | b[83] << 8, 0) << "cbSize 0";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 84), 4), "fact");
    EXPECT_EQ(u32(92), 20u * 512u) << "frames";

    const auto data = ReadWav(file);
    ASSERT_EQ(data.getNumSamples(), 20 * 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < data.getNumSamples(); ++i)
            ASSERT_EQ(data.getSample(ch, i), IndexSample(i, ch)) << ch << ":" << i;

    // An independent reader takes it without a warning (it warns about the header JUCE writes).
    const auto sox = plexo::test::RunTool({ "sox", "-V2", file.getFullPathName(), "-n", "stat" });
    ASSERT_TRUE(sox.started) << "sox is installed by scripts/install-deps";
    const auto said = sox.Text();
    EXPECT_TRUE(sox.succeeded) << sox.ending << ": " << said;
    EXPECT_FALSE(said.contains("WARN")) << said;
}

TEST_F(FileOutputStream, StillOpenFileIsValidUpToTheLastFlush)
{
    auto s = Open("open.wav", 48000, 1);
    for (int64_t done = 0; done < 120000; done += 500)
    {
        s->Write(Block(1, 500, done));
        if (done % 10000 == 0)
            s->useTimeSlice();
    }
    s->useTimeSlice();
    ASSERT_EQ(s->GetSamplesWritten(), 120000);

    const auto copy = env.folder["copy.wav"];
    ASSERT_TRUE(env.folder["open.wav"].copyFileTo(copy));
    const auto data = ReadWav(copy);
    // The stream is still open, so the copy may lack the newest frames: up to 24000, half a second
    // at 48000 Hz, are allowed to be missing.
    ASSERT_GE(data.getNumSamples(), 96000);
    for (int i = 0; i < 96000; ++i)
        ASSERT_NEAR(data.getSample(0, i), IndexSample(i), 1e-6) << i;
}

TEST_F(FileOutputStream, NeverAppendsToAnExistingFileNorLeavesOneBehind)
{
    const auto existing = env.folder["taken.wav"];
    existing.replaceWithText("keep me");
    auto s = Open("taken.wav");
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(s->GetFreeSpace(), 0);
    EXPECT_EQ(existing.loadFileAsString(), "keep me");

    auto unknown = Open("take.xyz");
    EXPECT_FALSE(unknown->IsOpen());
    EXPECT_FALSE(env.folder["take.xyz"].exists());

    auto noChannels = Open("none.wav", 48000, 0);
    EXPECT_FALSE(noChannels->IsOpen());
}

TEST_F(FileOutputStream, NewPathClosesTheOpenFileFirst)
{
    auto s = Open("first.wav", 48000, 1);
    s->Write(Block(1, 1000, 0));
    // The 1000 frames are still queued at this point. They must go into the first file before the
    // second one opens; the 0 frames read below show that none carried over.
    s->path.Set(env.folder["second.wav"].getFullPathName());
    EXPECT_TRUE(s->IsOpen());
    EXPECT_EQ(ReadWav(env.folder["first.wav"]).getNumSamples(), 1000);
    s->Reset();
    EXPECT_EQ(ReadWav(env.folder["second.wav"]).getNumSamples(), 0);
}

TEST_F(FileOutputStream, WriteAllocatesNothing)
{
    auto s = Open("alloc.wav");
    const auto block = Block(2, 512, 0);
    s->Write(block);
    // With the write above, 51 blocks of 512 make 26112 frames, which fit the FIFO of 131072
    // without draining, so each counted call stores its block rather than dropping it.
    PLEXO_EXPECT_NO_ALLOCATION(for (int i = 0; i < 50; ++i) s->Write(block));
}

} // namespace
