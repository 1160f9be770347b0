/*
 * Tests the ring buffer that carries audio blocks from a writer to a reader, and the stream that
 * plays from a buffer held in memory. Most tests write samples whose value tells their index and
 * channel, then read them back, so a lost, repeated or swapped sample shows up as a wrong number.
 * Block sizes and start positions are chosen to make the indices run past the end of the storage.
 * Other tests cover channel mapping, adding straight into an output, and the absence of
 * allocations.
 */
#include "audio/streams/CircularAudioBuffer.h"
#include "audio/streams/MemoryInputAudioStream.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sample i of channel ch is start + i + 1000 x ch: with start 0, sample 5 of channel 1 is 1005.
// Blocks of up to 1000 samples therefore share no value between channels, and a mix-up of channels
// cannot pass.
juce::AudioBuffer<float> Ramp(int channels, int n, float start = 0.0f)
{
    juce::AudioBuffer<float> b(channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample(ch, i, start + (float) i + 1000.0f * (float) ch);
    return b;
}

TEST(Ring, NewRingHasNothingReadyAndAllButOneSlotFree)
{
    CircularAudioBuffer ring(1024, 2);
    EXPECT_EQ(ring.GetNumReady(), 0);
    EXPECT_EQ(ring.GetFreeSpace(), 1023);
}

// Write neither waits nor overwrites: of 1024 samples it takes the first 1023, values 0 to 1022,
// and drops the last. Read is then one sample short and fills that place with silence, hence the 0
// at index 1023.
TEST(Ring, KeepsOneSlotFreeSoTheLastSampleOfAFullBlockIsLost)
{
    CircularAudioBuffer ring(1024, 1);
    ring.Write(Ramp(1, 1024));
    EXPECT_EQ(ring.GetNumReady(), 1023);
    EXPECT_EQ(ring.GetFreeSpace(), 0);
    juce::AudioBuffer<float> out(1, 1024);
    ring.Read(out);
    EXPECT_EQ(out.getSample(0, 1022), 1022.0f);
    EXPECT_EQ(out.getSample(0, 1023), 0.0f);
}

TEST(Ring, WrappedWriteAndReadReturnTheBlockUnchanged)
{
    CircularAudioBuffer ring(1000, 2);
    juce::AudioBuffer<float> out(2, 700);
    ring.Write(Ramp(2, 700));
    ring.Read(out); // indices now at 700, so the next 700 wrap after 300
    // Starts at 5000 so that no value equals one of the first block; stale slots would be noticed.
    // The samples go to slots 700-999 and then 0-399.
    const auto block = Ramp(2, 700, 5000.0f);
    ring.Write(block);
    EXPECT_EQ(ring.GetNumReady(), 700);
    ring.Read(out);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ(out.getSample(ch, i), block.getSample(ch, i)) << ch << "," << i;
    EXPECT_EQ(ring.GetNumReady(), 0);
}

TEST(Ring, EveryChannelKeepsItsOwnSamplesThroughManyWrapsWhateverTheCapacity)
{
    // Capacities that are and are not a whole number of cache lines; blocks that straddle the wrap.
    for (const int capacity : { 2, 17, 300, 1000, 1024, 19200 })
        for (const int channels : { 1, 2, 3, 8 })
        {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", channels " + std::to_string(channels));
            CircularAudioBuffer ring(capacity, channels);
            // A little over a third of the capacity, so the wrap falls inside a block: with 300
            // the block is 101, and the third one covers slots 202-299 and then 0-2. Twelve rounds
            // make 1212 samples, four times round.
            const int block = juce::jmax(1, capacity / 3 + 1);
            juce::AudioBuffer<float> in(channels, block), out(channels, block);
            int64_t written = 0, read = 0;
            for (int round = 0; round < 12; ++round)
            {
                // Write drops what does not fit, so the block is cut to the free space first.
                // Capacity 2 has one usable slot and moves one sample a round.
                const int n = static_cast<int>(juce::jmin<int64_t>(block, ring.GetFreeSpace()));
                // The whole part counts samples over all rounds and the quarters tell the channel.
                // The largest count, 12 x 6401 = 76812, still leaves a float room for exact
                // quarters, so equality can be asked for.
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        in.setSample(ch, i, static_cast<float>(written + i) + 0.25f * static_cast<float>(ch));
                ring.WriteFrom(in.getArrayOfReadPointers(), channels, n);
                written += n;
                const int m = static_cast<int>(ring.GetNumReady());
                // Refers to the memory of out without copying, with a length of just what is
                // ready, so Read has no silence to add.
                juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), channels, m);
                ring.Read(view);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < m; ++i)
                        ASSERT_EQ(view.getSample(ch, i), static_cast<float>(read + i) + 0.25f * static_cast<float>(ch))
                            << "channel " << ch << ", sample " << read + i;
                read += m;
            }
            EXPECT_EQ(read, written);
            EXPECT_GT(read, static_cast<int64_t>(capacity)); // it went round at least once
        }
}

TEST(Ring, ShortReadDeliversWhatIsThereThenSilence)
{
    CircularAudioBuffer ring(1024, 1);
    // The ramp starts at 1, so no written sample can be mistaken for the silence that follows.
    ring.Write(Ramp(1, 100, 1.0f));
    juce::AudioBuffer<float> out(1, 512);
    for (int i = 0; i < 512; ++i)
        out.setSample(0, i, -7.0f); // stale content must not survive
    ring.Read(out);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out.getSample(0, i), 1.0f + (float) i);
    for (int i = 100; i < 512; ++i)
        ASSERT_EQ(out.getSample(0, i), 0.0f);
    EXPECT_EQ(ring.GetNumReady(), 0);
}

// One channel mapping, made on one side of the ring only; the other side has as many channels as
// the ring and passes samples through. Constants are enough, since a mapping mixes channels and
// not neighbouring samples.
struct MappingCase
{
    const char* name;
    bool write;        // map on Write (block -> ring) or on Read (ring -> output)
    int ringChannels;
    int blockChannels; // channels of the written block or of the output block
    std::vector<float> in;       // one constant per source channel
    std::vector<float> expected; // one constant per destination channel
    float bound = 0.0f;          // the ring's sample bound (0: none)
};

// In the stereo down-mix a side takes its front channel at 1 and its centre and surrounds at
// 0.7071, divided by the sum of those shares. For 5.1 that sum is 1 + 2 x 0.7071 = 2.4142, so a
// centre of 1 gives 0.2929 on both sides; for 7.1 it is 1 + 3 x 0.7071 = 3.1213. The bound applies
// after the averaging: three channels of 9 average to 9 and are clipped to 5.
TEST(Ring, MapsChannelsWithTheirGain)
{
    const std::vector<MappingCase> cases = {
        { "write 1 -> 2 at half level", true, 2, 1, { 1.0f }, { 0.5f, 0.5f } },
        { "write 2 -> 1 averaged", true, 1, 2, { 1.0f, 3.0f }, { 2.0f } },
        { "write 2 -> 2 as is", true, 2, 2, { 1.0f, 2.0f }, { 1.0f, 2.0f } },
        { "read 1 -> 2 at full level", false, 1, 2, { 3.0f }, { 3.0f, 3.0f } },
        { "read 2 -> 1 averaged", false, 2, 1, { 1.0f, 3.0f }, { 2.0f } },
        // More than two channels into two: the stereo down-mix, each side's shares summing to 1.
        { "write 4 (L R Ls Rs) -> 2", true, 2, 4, { 1.0f, 2.0f, 4.0f, 8.0f },
          { (1.0f + 0.70710678f * 4.0f) / 1.70710678f, (2.0f + 0.70710678f * 8.0f) / 1.70710678f } },
        { "read 5.1, centre only -> 2", false, 6, 2, { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f },
          { 0.70710678f / 2.41421356f, 0.70710678f / 2.41421356f } },
        { "write 5.1, LFE left out", true, 2, 6, { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f }, { 0.0f, 0.0f } },
        { "read 7.1, left surround only -> 2", false, 8, 2, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f },
          { 0.70710678f / 3.12132034f, 0.0f } },
        { "read 4 -> 1 averaged", false, 4, 1, { 1.0f, 2.0f, 4.0f, 9.0f }, { 4.0f } },
        // A bounded ring clips the channels a fold or a down-mix sums into, and only those.
        { "write 3 -> 1 bounded", true, 1, 3, { 9.0f, 9.0f, 9.0f }, { 5.0f }, 5.0f },
        { "read 3 -> 2 bounded", false, 3, 2, { 20.0f, 20.0f, 20.0f }, { 10.0f, 10.0f }, 10.0f },
        { "read 2 -> 2 bounded, no fold", false, 2, 2, { 12.0f, -12.0f }, { 12.0f, -12.0f }, 10.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CircularAudioBuffer ring(256, c.ringChannels, c.bound);
        // The source matches the ring when the mapping is on Read, and the output matches it when
        // the mapping is on Write, so each case measures a single mapping.
        const int sourceChannels = c.write ? c.blockChannels : c.ringChannels;
        juce::AudioBuffer<float> source(sourceChannels, 64);
        for (int ch = 0; ch < sourceChannels; ++ch)
            juce::FloatVectorOperations::fill(source.getWritePointer(ch), c.in[(size_t) ch], 64);
        ring.Write(source);
        juce::AudioBuffer<float> out(c.write ? c.ringChannels : c.blockChannels, 64);
        ring.Read(out);
        // Checked first, because the loop below indexes expected by output channel.
        ASSERT_EQ((size_t) out.getNumChannels(), c.expected.size());
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_FLOAT_EQ(out.getSample(ch, i), c.expected[(size_t) ch]) << "channel " << ch;
    }
}

TEST(Ring, ReadAddingGivesTheBitsOfReadThenAddFrom)
{
    // Both ways over the same samples: -0 among them (adding into a cleared block makes it +0), spans that
    // wrap, output blocks that are cleared or not, mono and stereo rings, and gains of 1, 0 and others.
    auto samples = [](int channels, int n, int seed) {
        // The same seed gives the same samples, so both ways start from equal ring contents and
        // equal outputs. Seeds 2 and 3 keep the ring's samples apart from the output's.
        juce::AudioBuffer<float> b(channels, n);
        juce::Random r(seed);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample(ch, i, i % 3 == 0 ? -0.0f : r.nextFloat() - 0.5f);
        return b;
    };
    // Equality of floats treats -0 and +0 as the same, which would hide the very difference looked
    // for here. Copying the bytes into integers keeps the sign of zero.
    auto bits = [](const juce::AudioBuffer<float>& b) {
        std::vector<std::uint32_t> v;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                std::uint32_t u;
                const float x = b.getSample(ch, i);
                std::memcpy(&u, &x, sizeof u);
                v.push_back(u);
            }
        return v;
    };
    // skip samples are written and read first to move the indices. With 256 slots and a skip of
    // 230, 26 slots remain before the end, so a block of 64 is split into 26 and 38.
    struct Case
    {
        int ringChannels, skip, n;
        bool outputCleared;
        float gain;
    };
    const Case cases[] = {
        { 2, 0, 64, true, 0.251189f },  { 2, 0, 64, false, 0.251189f }, { 2, 230, 64, true, 0.251189f },
        { 2, 230, 67, false, 0.251189f }, { 1, 230, 64, true, 0.5f },      { 1, 0, 37, false, 1.0f },
        { 2, 230, 64, true, 1.0f },     { 2, 0, 64, false, 0.0f },      { 1, 230, 128, true, -0.75f },
    };
    for (const auto& c : cases)
    {
        std::vector<std::uint32_t> results[2];
        for (int way = 0; way < 2; ++way)
        {
            CircularAudioBuffer ring(256, c.ringChannels);
            // At least one sample long, so that a skip of 0 still gives a valid buffer, which is
            // then not used.
            juce::AudioBuffer<float> skipped(c.ringChannels, std::max(1, c.skip));
            if (c.skip > 0)
            {
                ring.Write(samples(c.ringChannels, c.skip, 1));
                ring.Read(skipped);
            }
            ring.Write(samples(c.ringChannels, c.n, 2));
            auto output = samples(2, c.n, 3);
            if (c.outputCleared)
                output.clear();
            if (way == 0)
            {
                ASSERT_TRUE(ring.ReadAdding(output, c.gain));
            }
            else
            {
                // Needs no clearing: the ring holds c.n samples, so Read fills the whole block
                // before it is added.
                juce::AudioBuffer<float> block(2, c.n);
                ring.Read(block);
                for (int ch = 0; ch < 2; ++ch)
                    output.addFrom(ch, 0, block, ch, 0, c.n, c.gain);
            }
            EXPECT_EQ(ring.GetNumReady(), 0);
            results[way] = bits(output);
        }
        EXPECT_EQ(results[0], results[1]) << c.ringChannels << " channels after " << c.skip << ", " << c.n
                                          << " samples, gain " << c.gain << (c.outputCleared ? ", cleared" : "");
    }

    // Where one pass cannot give the same, nothing is taken.
    CircularAudioBuffer wide(256, 4);
    wide.Write(samples(4, 64, 2));
    juce::AudioBuffer<float> stereo(2, 64);
    EXPECT_FALSE(wide.ReadAdding(stereo, 1.0f)) << "two ring channels into one output channel";
    juce::AudioBuffer<float> longer(4, 65);
    EXPECT_FALSE(wide.ReadAdding(longer, 1.0f)) << "fewer samples ready than the block";
    EXPECT_EQ(wide.GetNumReady(), 64);
}

TEST(Ring, WriteAndReadAllocateNothing)
{
    CircularAudioBuffer ring(2048, 2);
    auto block = Ramp(2, 128);
    juce::AudioBuffer<float> out(2, 128);
    // Each round empties the ring again. The 100 rounds move 12800 samples through 2048 slots, so
    // going round the end is part of what must not allocate.
    for (int i = 0; i < 100; ++i)
    {
        PLEXO_EXPECT_NO_ALLOCATION(ring.Write(block));
        PLEXO_EXPECT_NO_ALLOCATION(ring.Read(out));
    }
}

// Every sample equals its index, so a value read back is the position it came from.
juce::AudioBuffer<float> Indexed(int n)
{
    juce::AudioBuffer<float> b(1, n);
    for (int i = 0; i < n; ++i)
        b.setSample(0, i, (float) i);
    return b;
}

TEST(MemoryStream, LoopingStreamWrapsAsOftenAsABlockNeeds)
{
    MemoryInputAudioStream stream(true);
    stream.buffer.Set(Indexed(1000));
    juce::AudioBuffer<float> out(2, 384);
    // Each block starts where the one before stopped, modulo 1000: 768 + 384 = 1152, so the fourth
    // starts at 152.
    std::vector<float> expectedStarts = { 0.0f, 384.0f, 768.0f, 152.0f };
    for (float start : expectedStarts)
    {
        // A looping stream that holds samples has no end to count towards and reports -1 in place
        // of a number.
        EXPECT_EQ(stream.GetNumReady(), -1);
        stream.Read(out);
        for (int i = 0; i < 384; ++i)
        {
            const float want = std::fmod(start + (float) i, 1000.0f);
            ASSERT_EQ(out.getSample(0, i), want) << "block from " << start << ", sample " << i;
            ASSERT_EQ(out.getSample(1, i), want); // a mono block feeds every output channel
        }
    }
    // The third block ended on 768-999 then 0-151.
    EXPECT_EQ(stream.position.load(), (152 + 384) % 1000);
}

TEST(MemoryStream, NonLoopingStreamCopiesToTheEndAndLeavesTheRest)
{
    MemoryInputAudioStream stream(false);
    stream.buffer.Set(Indexed(1000));
    stream.position = 900;
    EXPECT_EQ(stream.GetNumReady(), 100);
    juce::AudioBuffer<float> out(1, 256);
    // A marker the stream cannot produce, to show that samples past the end are left alone. The
    // ring's Read differs: it writes silence there.
    juce::FloatVectorOperations::fill(out.getWritePointer(0), -1.0f, 256);
    stream.Read(out);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out.getSample(0, i), 900.0f + (float) i);
    for (int i = 100; i < 256; ++i)
        ASSERT_EQ(out.getSample(0, i), -1.0f);
    // Reaching the end puts the position back to 0.
    EXPECT_EQ(stream.position.load(), 0);
}

TEST(MemoryStream, EmptyOrShrunkBlockIsSafe)
{
    MemoryInputAudioStream stream(true);
    juce::AudioBuffer<float> out(1, 64);
    out.clear();
    stream.Read(out); // nothing held: nothing copied, no endless wrap
    EXPECT_EQ(stream.position.load(), 0);

    stream.buffer.Set(Indexed(100));
    stream.position = 90;
    stream.buffer.Set(Indexed(50)); // shorter than the position: starts again at 0
    stream.Read(out);
    EXPECT_EQ(out.getSample(0, 0), 0.0f);
    // The read starts at 0 and uses up the 50 samples, then wraps: output 50 is sample 0 again and
    // output 63 is sample 13.
    EXPECT_EQ(out.getSample(0, 63), 13.0f);
}

TEST(MemoryStream, ReadAllocatesNothing)
{
    MemoryInputAudioStream stream(true);
    stream.buffer.Set(Indexed(1000));
    juce::AudioBuffer<float> out(2, 128);
    // 12800 samples out of a buffer of 1000, so the loop point is passed many times while
    // allocations are watched. Setting the buffer stays outside.
    PLEXO_EXPECT_NO_ALLOCATION(for (int i = 0; i < 100; ++i) stream.Read(out));
}

TEST(MemoryStream, BufferPropertyComparesContent)
{
    Property<juce::AudioBuffer<float>> p;
    int changes = 0;
    sigslot::scoped_connection c = p.Changed.connect([&](const juce::AudioBuffer<float>&) { ++changes; });
    p.Set(Indexed(10));
    p.Set(Indexed(10)); // same samples: no change
    auto other = Indexed(10);
    other.setSample(0, 9, 0.5f);
    p.Set(other);
    p.Set(Indexed(11));
    // The first block, the one with sample 9 altered and the longer one count; the repeated block
    // does not.
    EXPECT_EQ(changes, 3);
}

} // namespace
