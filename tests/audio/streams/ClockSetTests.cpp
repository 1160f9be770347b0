#include "audio/streams/ClockSetWake.h"
#include "audio/streams/FileInputAudioStream.h"
#include "audio/streams/FileOutputAudioStream.h"

#include "SetTheClock.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/time.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using plexo::test::IndexSample;

// How far the calendar clock this program reads stands behind the machine's.
std::atomic<int64_t> calendarBehindUs { 0 };

} // namespace

// The toolkit reads the calendar clock through gettimeofday. This program's own stands in for the C library's,
// so a test sets the clock back for this program alone and the machine's clock stays where it is.
extern "C" int gettimeofday(struct timeval* __restrict tv, void* __restrict) noexcept
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t us = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000 - calendarBehindUs.load();
    tv->tv_sec = static_cast<time_t>(us / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(us % 1000000);
    return 0;
}

namespace {

constexpr int64_t hourUs = int64_t { 3600 } * 1000000;

/** Sets the calendar clock back an hour, and lets the streams be told as the system tells them: where this
    process may set the machine's clock, by setting it to where it stands, so the watch itself is told; else
    by doing what the watch does when told. */
void SetTheClockBackAnHour()
{
    calendarBehindUs += hourUs;
    if (!plexo::test::SetTheClockToItself())
        ClockSetWake::ClockWasSet();
}

/** Takes a block from a stream every 128 samples at 48 kHz, by the steady clock, as a sound card does;
    counts the blocks the ring did not hold and checks that what it held runs on from the file. */
class PacedConsumer
{
public:
    explicit PacedConsumer(FileInputAudioStream& s) : stream(s), worker([this] { Run(); }) {}
    ~PacedConsumer()
    {
        stop = true;
        worker.join();
    }

    std::atomic<int> holes { 0 }, blocks { 0 }, outOfOrder { 0 };

private:
    void Run()
    {
        juce::AudioBuffer<float> block(1, 128);
        auto due = std::chrono::steady_clock::now();
        int64_t next = 0;
        while (!stop)
        {
            due += std::chrono::microseconds(128 * 1000000 / 48000);
            std::this_thread::sleep_until(due);
            if (stream.GetNumReady() < 128)
            {
                ++holes;
                continue;
            }
            stream.Read(block);
            for (int i = 0; i < 128; ++i)
                if (block.getSample(0, i) != IndexSample(next + i))
                {
                    ++outOfOrder;
                    break;
                }
            next += 128;
            ++blocks;
        }
    }

    FileInputAudioStream& stream;
    std::atomic<bool> stop { false };
    std::thread worker;
};

} // namespace

// A pad or the recordings player reads ahead on a thread of its own that waits in its step between reads, and
// the thread takes the next step's time from the calendar clock. Set back an hour while a sound plays, that
// clock would hold the read-ahead for an hour and the sound would go silent within the ring's 400 ms.
TEST(ClockSet, ASoundReadAheadPlaysOnWhenTheClockIsSetBack)
{
    plexo::test::StreamEnvironment env;
    const auto file = plexo::test::WriteWav(env.folder["ten.wav"], 48000, 48000 * 10);
    FileInputAudioStream stream(env.thread, env.formats, false);
    stream.sampleRate.Set(48000.0);
    stream.bufferSize.Set(128);
    stream.readAheadMs.Set(FileInputAudioStream::playbackReadAheadMs);
    FileInputAudioStream::StartReadAheadThread(env.thread);
    stream.paths.Set(juce::StringArray(file.getFullPathName()));
    stream.SetConsumerActive(true);
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (!stream.ReadyToStart(128) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(stream.ReadyToStart(128));

    PacedConsumer consumer(stream);
    std::this_thread::sleep_for(500ms);
    SetTheClockBackAnHour();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(consumer.holes.load(), 0) << "the sound went silent when the clock was set back";
    EXPECT_EQ(consumer.outOfOrder.load(), 0);
    EXPECT_GT(consumer.blocks.load(), 600);

    // What the test sets back is what the read-ahead's thread reads: set back untold, the sound goes silent.
    calendarBehindUs += hourUs;
    std::this_thread::sleep_for(1000ms);
    EXPECT_GT(consumer.holes.load(), 0) << "the read-ahead went on untold: the test sets back no clock it reads";
    ClockSetWake::ClockWasSet();
    const int heldBefore = consumer.blocks.load();
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(consumer.blocks.load() - heldBefore, 150) << "told at last, the read-ahead went on";
    EXPECT_EQ(consumer.outOfOrder.load(), 0);
    calendarBehindUs = 0;
    env.thread.stopThread(2000);
}

// A recording's tracks and an export share a thread that writes to disk by turns, each turn timed by the
// calendar clock. Set back an hour, that clock would stop the writing, and the track's two seconds of queue
// would overflow and drop what was recorded.
TEST(ClockSet, ARecordingKeepsEverySampleWhenTheClockIsSetBack)
{
    plexo::test::StreamEnvironment env;
    env.thread.startThread();
    const auto target = env.folder["track.wav"];
    FileOutputAudioStream track(env.thread, env.formats);
    track.sampleRate.Set(48000.0);
    track.numChannels.Set(1);
    track.bufferSize.Set(128);
    track.bitsPerSample.Set(32);
    track.path.Set(target.getFullPathName());
    ASSERT_TRUE(track.IsOpen());
    FileOutputAudioStream other(env.thread, env.formats); // another track on the same thread
    other.sampleRate.Set(48000.0);
    other.numChannels.Set(1);
    other.bufferSize.Set(128);
    other.path.Set(env.folder["other.wav"].getFullPathName());

    // Four seconds at the card's pace, the clock set back after the first half second: far longer than the
    // queue holds.
    juce::AudioBuffer<float> block(1, 128);
    const int total = 4 * 48000 / 128;
    auto due = std::chrono::steady_clock::now();
    for (int b = 0; b < total; ++b)
    {
        if (b == 48000 / 256)
            SetTheClockBackAnHour();
        for (int i = 0; i < 128; ++i)
            block.setSample(0, i, IndexSample(int64_t { b } * 128 + i));
        track.Write(block);
        other.Write(block);
        due += std::chrono::microseconds(128 * 1000000 / 48000);
        std::this_thread::sleep_until(due);
    }
    EXPECT_GE(track.GetFreeSpace(), FileOutputAudioStream::minFifoSize / 2)
        << "the queue filled: the writing stood still";
    track.Reset();
    calendarBehindUs = 0;
    env.thread.stopThread(2000);

    const auto read = plexo::test::ReadWav(target);
    ASSERT_EQ(read.getNumSamples(), total * 128) << "samples dropped";
    int wrong = 0;
    for (int i = 0; i < read.getNumSamples(); ++i)
        wrong += read.getSample(0, i) != IndexSample(i) ? 1 : 0;
    EXPECT_EQ(wrong, 0);
}
