// Players read ahead on threads of their own, started as the program starts them. At quit every one must end
// within the bound and be freed as usual, idle or not; a read stuck in a slow file is the only one left behind,
// still whole while its read goes on.

#include "audio/streams/ReadAheadQuit.h"

#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

using plexo::test::WriteWav;

/** Files named *.stuck: a second of silence whose sample reads wait at the gate while it is closed. */
struct Gate
{
    juce::WaitableEvent opened { true };
    std::atomic<int> readsWaiting { 0 };
};

class StuckReader : public juce::AudioFormatReader
{
public:
    StuckReader(juce::InputStream* in, Gate& g) : juce::AudioFormatReader(in, "Stuck"), gate(g)
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = 1;
        lengthInSamples = 48000;
    }
    bool readSamples(int* const* dest, int numDest, int startOffset, juce::int64, int numSamples) override
    {
        ++gate.readsWaiting;
        gate.opened.wait();
        --gate.readsWaiting;
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr)
                std::fill(dest[ch] + startOffset, dest[ch] + startOffset + numSamples, 0);
        return true;
    }

private:
    Gate& gate;
};

class StuckFormat : public juce::AudioFormat
{
public:
    explicit StuckFormat(Gate& g) : juce::AudioFormat("Stuck", ".stuck"), gate(g) {}
    juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool deleteOnFailure) override
    {
        char magic[5] {};
        if (in->read(magic, 5) != 5 || juce::String(magic, 5) != "STUCK")
        {
            if (deleteOnFailure)
                delete in;
            return nullptr;
        }
        return new StuckReader(in, gate);
    }
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    Gate& gate;
};

/** Players with a read-ahead thread each, started as the program starts them. */
struct ReadAheads
{
    explicit ReadAheads(int count)
    {
        formats.registerBasicFormats();
        formats.registerFormat(new StuckFormat(gate), false);
        for (int i = 0; i < count; ++i)
        {
            threads.push_back(std::make_unique<juce::TimeSliceThread>("read-ahead " + juce::String(i)));
            players.push_back(std::make_unique<FilePlayer>(*threads.back(), formats, 1));
            players.back()->sampleRate.Set(48000.0);
            players.back()->bufferSize.Set(128);
        }
        for (auto& t : threads)
            FileInputAudioStream::StartReadAheadThread(*t);
    }
    ~ReadAheads() { gate.opened.signal(); }

    void Quit(ReadAheadQuit& quit)
    {
        for (size_t i = 0; i < players.size(); ++i)
            quit.Add(players[i], threads[i]);
    }

    Gate gate;
    juce::AudioFormatManager formats;
    plexo::test::TempFolder folder;
    std::vector<std::unique_ptr<juce::TimeSliceThread>> threads;
    std::vector<std::unique_ptr<FilePlayer>> players;
};

bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep(2);
    }
    return true;
}

TEST(ReadAheadQuit, EveryIdleReadAheadEndsWithinTheBoundAndStaysWithItsOwner)
{
    // Half the players have no file (their threads sleep between empty rounds), half a short sound read ahead
    // whole (their streams wait to be woken); one of those plays on.
    ReadAheads r(16);
    const auto sound = WriteWav(r.folder["sound.wav"], 48000.0, 4800).getFullPathName();
    for (size_t i = 0; i < r.players.size(); i += 2)
        r.players[i]->path.Set(sound);
    r.players[0]->Play();
    ASSERT_TRUE(WaitFor([&] {
        for (size_t i = 0; i < r.players.size(); i += 2)
            if (!r.players[i]->GetFileStream().AtEnd())
                return false;
        return true;
    }));

    ReadAheadQuit quit;
    r.Quit(quit);
    EXPECT_EQ(quit.Run(), 0);
    for (size_t i = 0; i < r.players.size(); ++i)
    {
        ASSERT_NE(r.players[i], nullptr) << "player " << i << " is freed by its owner";
        ASSERT_NE(r.threads[i], nullptr);
        EXPECT_FALSE(r.threads[i]->isThreadRunning()) << "thread " << i;
    }
}

TEST(ReadAheadQuit, OnlyAReadStuckInASlowFileIsLeftBehindAndItsReadEndsOnWholeObjects)
{
    ReadAheads r(4);
    const auto stuck = r.folder["pad.stuck"];
    ASSERT_TRUE(stuck.replaceWithText("STUCK"));
    const auto sound = WriteWav(r.folder["sound.wav"], 48000.0, 4800).getFullPathName();
    r.gate.opened.reset();
    r.players[1]->path.Set(stuck.getFullPathName());
    r.players[2]->path.Set(sound);
    ASSERT_GT(r.players[1]->GetLength(), 0u);
    ASSERT_TRUE(WaitFor([&] { return r.gate.readsWaiting.load() == 1; })) << "the read is stuck";
    auto* stuckThread = r.threads[1].get();
    const int before = ReadAheadQuit::LeftBehindSoFar();

    // Returns while the read is still stuck: the quit never waits for it.
    ReadAheadQuit quit;
    r.Quit(quit);
    EXPECT_EQ(quit.Run(), 1);
    EXPECT_EQ(ReadAheadQuit::LeftBehindSoFar(), before + 1);
    EXPECT_EQ(r.gate.readsWaiting.load(), 1);
    EXPECT_EQ(r.players[1], nullptr);
    EXPECT_EQ(r.threads[1], nullptr);
    for (size_t i : { 0u, 2u, 3u })
    {
        ASSERT_NE(r.players[i], nullptr);
        EXPECT_FALSE(r.threads[i]->isThreadRunning()) << "thread " << i;
    }

    // Once the disk answers, the read ends on the stream and thread that were kept for it.
    r.gate.opened.signal();
    EXPECT_TRUE(WaitFor([&] { return !stuckThread->isThreadRunning(); }));
    EXPECT_EQ(r.gate.readsWaiting.load(), 0);
}

} // namespace
