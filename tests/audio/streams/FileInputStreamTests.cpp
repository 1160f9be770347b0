/*
 * Drives FileInputAudioStream by hand: no test here starts the environment's thread, so a step of
 * reading happens just where a test calls useTimeSlice, and its return value is the wait in
 * milliseconds the stream asks for. Setting paths opens the files, useTimeSlice moves blocks from
 * file to ring, and Read takes them out as the audio side would. Most test files hold IndexSample
 * values, which tell a sample's place in the file, so a dropped, repeated or stale sample shows up
 * as a wrong value.
 */
#include "audio/streams/FileInputAudioStream.h"

#include "AllocationCounter.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

namespace {

using plexo::test::IndexSample;
using plexo::test::WriteWav;

class FileInputStream : public ::testing::Test
{
protected:
    // Sets rate and block size before the caller sets paths, so the files are opened with the
    // engine's format already known. The consumer is marked active, which changes how much a step
    // fills and how long it asks to wait; tests of an unplayed stream turn it off again.
    std::unique_ptr<FileInputAudioStream> Make(double engineRate, uint64_t block, bool immediate = false)
    {
        auto s = std::make_unique<FileInputAudioStream>(env.thread, env.formats, immediate);
        s->sampleRate.Set(engineRate);
        s->bufferSize.Set(block);
        s->SetConsumerActive(true); // as a playing player's stream
        return s;
    }
    // Writes a file whose frame i holds IndexSample(first + i) and returns its full path. A
    // nonzero first lets a second file carry on the numbering of the one before it, or makes its
    // samples differ from those of an earlier file.
    juce::String Wav(const juce::String& name, double rate, int frames, int channels = 1, int64_t first = 0)
    {
        return WriteWav(env.folder[name], rate, frames, channels, {}, first).getFullPathName();
    }

    // Supplies the thread and formats the streams are made with. Streams are locals of the test
    // bodies, so they are destroyed before this member is.
    plexo::test::StreamEnvironment env;
};

// One row of rates and block size with the sizes expected from them: capacity and outBlock count
// engine samples, readSize counts file samples, and blockMs and wait are milliseconds.
struct SizeCase
{
    double fileRate, engineRate;
    uint64_t block;
    int capacity, outBlock, readSize, blockMs, wait;
};

TEST_F(FileInputStream, SizesFollowBlockSizeAndRates)
{
    // In these rows the ring is whole blocks, at least four and at least 1024 samples: 100 needs
    // 11 blocks (1100), 255 needs 5 (1275). outBlock is half of that, rounded down, so 1275 gives
    // 637. readSize scales outBlock by the rates: 1024 * 44100 / 48000 = 940.8, hence 941. blockMs
    // drops the fraction (512 at 48 kHz is 10.67 ms, so 10), and wait is half of blockMs, also
    // cut.
    const SizeCase cases[] = {
        { 48000, 48000, 512, 2048, 1024, 1024, 10, 5 },
        { 44100, 48000, 512, 2048, 1024, 941, 10, 5 },
        { 48000, 44100, 512, 2048, 1024, 1115, 11, 5 },
        { 48000, 48000, 100, 1100, 550, 550, 2, 1 },
        { 48000, 48000, 255, 1275, 637, 637, 5, 2 },
        { 48000, 48000, 256, 1024, 512, 512, 5, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fileRate << " Hz file, " << c.engineRate << " Hz, block " << c.block);
        auto s = Make(c.engineRate, c.block);
        s->paths.Set(juce::StringArray(Wav("sizes.wav", c.fileRate, 4000)));
        EXPECT_EQ(s->GetCapacity(), c.capacity);
        EXPECT_EQ(s->GetOutBlock(), c.outBlock);
        EXPECT_EQ(s->GetReadSize(), c.readSize);
        EXPECT_EQ(s->GetBlockMs(), c.blockMs);
        EXPECT_DOUBLE_EQ(s->rateRatio.load(), c.fileRate / c.engineRate);
        EXPECT_EQ(s->useTimeSlice(), c.wait);
        EXPECT_EQ(s->GetNumReady(), c.outBlock); // each step hands one outBlock to the ring
        const auto first = s->readPosition.load();
        // Only without conversion is the first step's reading exact, as no filter has to be
        // primed.
        if (c.fileRate == c.engineRate)
        {
            EXPECT_EQ(first, c.readSize);
        }
        // Converting, the first step also reads what the filter looks ahead; every later one reads what its
        // outputs need, readSize give or take a sample.
        juce::AudioBuffer<float> drain(1, c.outBlock);
        // Emptying the ring makes room, so the following step has to read a further block and its
        // advance can be measured.
        s->Read(drain);
        s->useTimeSlice();
        EXPECT_NEAR(s->readPosition.load() - first, c.readSize, 1);
    }
}

TEST_F(FileInputStream, ImmediateStreamAsksToBeCalledAgainAtOnce)
{
    auto s = Make(48000, 512, true);
    s->paths.Set(juce::StringArray(Wav("a.wav", 48000, 4000)));
    // Zero asks the time slice thread for another call without a pause, where the same stream made
    // with immediate off asks for 5 ms.
    EXPECT_EQ(s->useTimeSlice(), 0);
}

TEST_F(FileInputStream, JoinsFilesAndEndsWithASilentTail)
{
    auto s = Make(48000, 512);
    s->paths.Set(juce::StringArray(Wav("one.wav", 48000, 1000), Wav("two.wav", 48000, 500, 1, 1000)));
    EXPECT_EQ(s->totalLength.load(), 1500u);
    EXPECT_EQ(s->GetLength(), 1500u);
    EXPECT_TRUE(s->IsRegistered());

    // Leaves 1024 samples in a ring of 2048. One slot of the ring stays unused, so 1023 are free,
    // one too few for the next block of 1024.
    EXPECT_EQ(s->useTimeSlice(), 5); // 1000 from the first file and 24 from the second
    EXPECT_EQ(s->useTimeSlice(), 5); // the last 476, waiting for room
    // The files are read to the end, but the last block has not entered the ring yet, so the end
    // is not reported: a consumer that trusted it now would lose 476 samples.
    EXPECT_FALSE(s->endReached.load());

    juce::AudioBuffer<float> out(1, 1024);
    s->Read(out);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(out.getSample(0, i), IndexSample(i)) << i;

    EXPECT_EQ(s->useTimeSlice(), 5); // the pending block goes in
    EXPECT_TRUE(s->endReached.load());
    EXPECT_EQ(s->useTimeSlice(), FileInputAudioStream::idleWaitMs); // all read: nothing to do until a seek
    EXPECT_EQ(s->useTimeSlice(), FileInputAudioStream::idleWaitMs);
    // The last block is a full 1024 samples: 476 from the second file, then 548 of silence.
    s->Read(out);
    for (int i = 0; i < 476; ++i)
        ASSERT_EQ(out.getSample(0, i), IndexSample(1024 + i)) << i;
    for (int i = 476; i < 1024; ++i)
        ASSERT_EQ(out.getSample(0, i), 0.0f) << i;
    EXPECT_EQ(s->GetNumReady(), 0);
}

TEST_F(FileInputStream, AFullRingNobodyTakesFromIsLeftAloneAndAConsumerKeepsThePaceHoweverOftenCalled)
{
    auto s = Make(48000, 512); // the block pace is 5 ms
    s->SetConsumerActive(false);
    s->paths.Set(juce::StringArray(Wav("idle.wav", 48000, 48000)));
    EXPECT_EQ(s->useTimeSlice(), 5);
    EXPECT_EQ(s->useTimeSlice(), FileInputAudioStream::idleWaitMs); // full, and nobody takes from it
    EXPECT_EQ(s->useTimeSlice(), FileInputAudioStream::idleWaitMs);

    // A consumer keeps the pace however often the thread calls (calls are not milliseconds), until it goes.
    s->SetConsumerActive(true);
    // Many calls without a single Read must not make the stream conclude that its consumer has
    // gone; only SetConsumerActive(false) may do that.
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(s->useTimeSlice(), 5) << i;
    juce::AudioBuffer<float> out(1, 512);
    s->Read(out);
    EXPECT_EQ(s->useTimeSlice(), 5);
    s->SetConsumerActive(false);
    // After the step above the ring holds 1536 samples. These two reads leave 512, which is room
    // for one more block and no second one.
    s->Read(out);
    s->Read(out);
    EXPECT_EQ(s->useTimeSlice(), 5); // room for a block: it is filled first
    EXPECT_EQ(s->useTimeSlice(), FileInputAudioStream::idleWaitMs);
    s->SetPosition(100, true); // a seek refills
    EXPECT_EQ(s->useTimeSlice(), 5);
    EXPECT_EQ(s->GetNumReady(), 1024);
}

// One row for a stream with read-ahead on, at an engine rate of 48 kHz: the capacity follows the
// read-ahead time, while outBlock stays what the block size alone would give.
struct AheadCase
{
    double fileRate;
    uint64_t block;
    int capacity, outBlock;
};

TEST_F(FileInputStream, AReadAheadFillsTheWholeRingEachStepWhilePlayedAndABlockAStepWhileNot)
{
    // 400 ms at 48 kHz is 19200 samples, in whole blocks; steps still hand over half the four-block ring.
    const AheadCase cases[] = { { 48000, 64, 19200, 512 }, { 44100, 128, 19200, 512 }, { 48000, 512, 19456, 1024 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fileRate << " Hz file, block " << c.block);
        auto s = Make(48000, c.block);
        s->SetConsumerActive(false);
        s->readAheadMs.Set(FileInputAudioStream::playbackReadAheadMs);
        s->paths.Set(juce::StringArray(Wav("ahead.wav", c.fileRate, 96000)));
        EXPECT_EQ(s->GetCapacity(), c.capacity);
        EXPECT_EQ(s->GetOutBlock(), c.outBlock);

        // Not played: a block a step, each step yielding at once to the others on the thread.
        EXPECT_EQ(s->useTimeSlice(), 1);
        EXPECT_EQ(s->GetNumReady(), c.outBlock);
        // 100 ms is 4800 samples here, and one step has brought in 512 or 1024.
        EXPECT_FALSE(s->ReadyToStart((int) c.block)) << "a start waits for 100 ms in the ring";
        int steps = 1;
        // A return of 1 means a block went in and more may follow; the first other value ends the
        // count. The limit of 1000 keeps a stream that never fills from hanging the test.
        while (s->useTimeSlice() == 1 && steps < 1000)
            ++steps;
        // The one unused slot lowers the count: (19200 - 1) / 512 = 37 blocks, and (19456 - 1) /
        // 1024 = 18.
        EXPECT_EQ(steps, (c.capacity - 1) / c.outBlock);
        EXPECT_TRUE(s->ReadyToStart((int) c.block));
        EXPECT_EQ(s->useTimeSlice(), FileInputAudioStream::idleWaitMs);

        // Played: whatever was taken comes back in one step.
        s->SetConsumerActive(true);
        juce::AudioBuffer<float> out(1, (int) c.block);
        // Takes 6400 samples at a block of 64, and more than the ring holds at 512, so the refill
        // is tested from a partly and from a wholly emptied ring.
        for (int i = 0; i < 100; ++i)
            s->Read(out);
        EXPECT_EQ(s->useTimeSlice(), FileInputAudioStream::leadPollMs);
        // The ring is filled until no whole outBlock fits, so less than two blocks can be missing.
        EXPECT_GT(s->GetNumReady(), c.capacity - 2 * c.outBlock);
    }
}

TEST_F(FileInputStream, ASoundShorterThanTheStartLeadStartsOnceItIsAllInTheRing)
{
    auto s = Make(48000, 64);
    s->readAheadMs.Set(FileInputAudioStream::playbackReadAheadMs);
    // 700 samples are far below the 4800 of the start lead, so waiting for the lead alone would
    // keep such a sound from ever starting. With the consumer active, one step reads it all.
    s->paths.Set(juce::StringArray(Wav("short.wav", 48000, 700)));
    EXPECT_FALSE(s->ReadyToStart(64));
    s->useTimeSlice();
    EXPECT_TRUE(s->endReached.load());
    EXPECT_TRUE(s->ReadyToStart(64));
}

TEST_F(FileInputStream, FirstSampleOfANewStreamOrNewFileIsFileSampleZero)
{
    auto s = Make(48000, 256);
    s->paths.Set(juce::StringArray(Wav("a.wav", 48000, 3000, 2)));
    s->useTimeSlice();
    juce::AudioBuffer<float> out(2, 256);
    s->Read(out);
    EXPECT_EQ(out.getSample(0, 0), IndexSample(0, 0));
    EXPECT_EQ(out.getSample(1, 0), IndexSample(0, 1));

    // The ring still holds samples of the first file. Numbering the new one from 5000 shows that
    // they are discarded and not played first.
    s->paths.Set(juce::StringArray(Wav("b.wav", 48000, 3000, 2, 5000)));
    s->useTimeSlice();
    s->Read(out);
    EXPECT_EQ(out.getSample(0, 0), IndexSample(5000, 0));
    EXPECT_EQ(out.getSample(0, 255), IndexSample(5255, 0));
}

TEST_F(FileInputStream, SeekConvertsToFileSamples)
{
    auto s = Make(48000, 512);
    s->paths.Set(juce::StringArray(Wav("slow.wav", 44100, 48000)));
    // Positions are given in engine samples: 48000 at 48 kHz is one second, which is sample 44100
    // of the file. No step runs between the seek and the checks, so the position is the seek's
    // own.
    s->SetPosition(48000, true);
    EXPECT_EQ(s->readPosition.load(), 44100);
    EXPECT_FALSE(s->endReached.load());
    EXPECT_EQ(s->GetNumReady(), 0);

    s->SetPosition(1u << 30, true); // beyond the end: clamped, nothing left to read
    EXPECT_EQ(s->readPosition.load(), 48000);
}

TEST_F(FileInputStream, ResamplesContinuouslyToTheEngineRate)
{
    auto s = Make(48000, 512);
    // A constant signal makes continuity easy to check: a gap or a filter restarted between steps
    // would show as a departure from 0.5. The 44100 frames last one second, hence the length of
    // 48000.
    s->paths.Set(juce::StringArray(
        WriteWav(env.folder["dc.wav"], 44100, 44100, 1, [](int64_t, int) { return 0.5f; }).getFullPathName()));
    EXPECT_EQ(s->GetLength(), 48000u);
    juce::AudioBuffer<float> out(1, 1024);
    for (int block = 0; block < 3; ++block)
    {
        s->useTimeSlice();
        s->Read(out);
        for (int i = (block == 0 ? 80 : 0); i < 1024; ++i) // the start rings as a step from silence does
            ASSERT_NEAR(out.getSample(0, i), 0.5f, 1e-5f) << block << ":" << i;
    }
}

TEST_F(FileInputStream, RemovedFileFailsTheStepAndResetResumesOnceItIsBack)
{
    auto s = Make(48000, 256);
    const auto path = Wav("gone.wav", 48000, 5000);
    s->paths.Set(juce::StringArray(path));
    EXPECT_EQ(s->useTimeSlice(), 2);
    ASSERT_TRUE(juce::File(path).deleteFile());
    juce::AudioBuffer<float> out(1, 512);
    s->Read(out); // make room so the next step must read
    // A negative return tells the time slice thread to drop the stream, so Reset has to register
    // it again as well as clear the error and rewind to the start.
    EXPECT_EQ(s->useTimeSlice(), -1);
    EXPECT_TRUE(s->readError.load());

    Wav("gone.wav", 48000, 5000);
    s->Reset();
    EXPECT_FALSE(s->readError.load());
    EXPECT_TRUE(s->IsRegistered());
    EXPECT_EQ(s->readPosition.load(), 0);
    EXPECT_EQ(s->useTimeSlice(), 2);
    s->Read(out);
    EXPECT_EQ(out.getSample(0, 0), IndexSample(0));
}

TEST_F(FileInputStream, UnopenablePathsLeaveAnEmptyUnregisteredStream)
{
    env.folder["notes.wav"].replaceWithText("not a sound file");
    const juce::String bad[] = { env.folder["missing.wav"].getFullPathName(), env.folder.Get().getFullPathName(),
                                 "", "relative.wav", env.folder["notes.wav"].getFullPathName() };
    for (const auto& path : bad)
    {
        SCOPED_TRACE(path);
        auto s = Make(48000, 256);
        s->paths.Set(juce::StringArray(Wav("good.wav", 48000, 5000)));
        s->useTimeSlice();
        ASSERT_GT(s->GetNumReady(), 0);

        // The good file comes first and its samples are already in the ring, so this shows that
        // one bad path empties the whole stream instead of leaving the part that could be opened.
        s->paths.Set(juce::StringArray(Wav("good.wav", 48000, 5000), path));
        EXPECT_EQ(s->totalLength.load(), 0u);
        EXPECT_EQ(s->GetLength(), 0u);
        EXPECT_FALSE(s->IsRegistered());
        EXPECT_EQ(s->readPosition.load(), 0);
        EXPECT_EQ(s->GetNumReady(), 0);
        EXPECT_FALSE(s->endReached.load());
        EXPECT_EQ(s->useTimeSlice(), 100);
    }
}

TEST_F(FileInputStream, EmptyListUnregisters)
{
    auto s = Make(48000, 256);
    s->paths.Set(juce::StringArray(Wav("a.wav", 48000, 5000)));
    EXPECT_TRUE(s->IsRegistered());
    s->paths.Set(juce::StringArray());
    EXPECT_EQ(s->totalLength.load(), 0u);
    EXPECT_FALSE(s->IsRegistered());
}

TEST_F(FileInputStream, ConsumerSideAllocatesNothing)
{
    auto s = Make(48000, 256);
    s->paths.Set(juce::StringArray(Wav("a.wav", 48000, 48000, 2)));
    juce::AudioBuffer<float> out(2, 256);
    for (int i = 0; i < 20; ++i)
    {
        s->useTimeSlice();
        // Only the check and the Read are held to this, since they run on the audio side; the step
        // above reads files and may allocate. The output buffer is made before the loop for the
        // same reason.
        PLEXO_EXPECT_NO_ALLOCATION({
            if (plexo::HasReady(s->GetNumReady(), 256))
                s->Read(out);
        });
    }
}

// Files are read bounded to +-maxSampleMagnitude; folding their channels into a narrower block (a pad's
// stereo, a mono output) and converting their rate keep that bound, and the folded channel still reaches it.
TEST_F(FileInputStream, DownMixStaysBounded)
{
    constexpr float bound = plexo::maxSampleMagnitude;
    for (const int channels : { 3, 4, 6, 64 })
        for (const double fileRate : { 48000.0, 96000.0 })
            for (const int outputChannels : { 2, 1 })
            {
                SCOPED_TRACE(testing::Message() << channels << " channels at " << fileRate << " into " << outputChannels);
                auto s = Make(48000, 512);
                // Every channel beyond the bound, in a square wave whose edges make an interpolator overshoot.
                const auto name = juce::String(channels) + "-" + juce::String((int) fileRate) + ".wav";
                // All channels carry the same value, so they add up instead of cancelling when
                // folded. At 96 kHz the 9600 frames give 4800 engine samples, enough for the 4096
                // taken below without reaching the silent tail.
                s->paths.Set(juce::StringArray(WriteWav(env.folder[name], fileRate, 9600, channels, [](int64_t i, int) {
                                                   return (i / 37) % 2 == 0 ? 50.0f : -50.0f;
                                               }).getFullPathName()));
                juce::AudioBuffer<float> out(outputChannels, 512);
                float peak = 0.0f;
                for (int block = 0; block < 8; ++block)
                {
                    // A step can bring in more than one block, so steps run only while a block is
                    // lacking; the limit of 4 turns a stalled stream into a failed assertion, not
                    // an endless loop.
                    for (int k = 0; k < 4 && !plexo::HasReady(s->GetNumReady(), 512); ++k)
                        s->useTimeSlice();
                    ASSERT_TRUE(plexo::HasReady(s->GetNumReady(), 512));
                    s->Read(out);
                    for (int ch = 0; ch < outputChannels; ++ch)
                        peak = juce::jmax(peak, out.getMagnitude(ch, 0, 512));
                }
                EXPECT_LE(peak, bound);
                // The lower limit rules out passing by silence or by scaling the channels down too
                // far.
                EXPECT_GE(peak, 0.99f * bound);
            }
}

} // namespace

TEST_F(FileInputStream, AChangeOfBlockSizeGoesOnFromWhereTheConsumerStandsNotFromWhereTheReadingDoes)
{
    // A loaded pad's ring holds the start of its sound; a latency change must not drop that start, nor what
    // a playing sound's ring held.
    for (const int taken : { 0, 1000 })
    {
        SCOPED_TRACE(testing::Message() << taken << " samples taken before the change");
        auto s = Make(48000, 128);
        s->readAheadMs.Set(FileInputAudioStream::playbackReadAheadMs);
        s->paths.Set(juce::StringArray(Wav("latency.wav", 48000, 48000)));
        s->useTimeSlice();
        // The file has now been read more than 10000 samples past the consumer, so going on from
        // the reading position would give plainly different values below.
        ASSERT_GT(s->GetNumReady(), 10000);
        juce::AudioBuffer<float> out(1, taken > 0 ? taken : 1);
        if (taken > 0)
            s->Read(out);
        // The change comes with samples still untaken. With 1000 taken, the next block must hold
        // samples 1000 to 1063.
        s->bufferSize.Set(64);
        s->useTimeSlice();
        juce::AudioBuffer<float> next(1, 64);
        s->Read(next);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(next.getSample(0, i), IndexSample(taken + i)) << i;
    }
}
