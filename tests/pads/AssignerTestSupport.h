#pragma once
// Shared pieces of the sound-assigner tests: a bank with a temporary Sounds folder, an assigner whose thread
// is not started (tests drive useTimeSlice and drain the posted calls), a log of its signals, and streams
// that fail or count on demand.

#include "MessageLoop.h"
#include "pads/PadTestSupport.h"
#include "pads/SoundPadAssigner.h"

#include <gtest/gtest.h>

#include <vector>

namespace plexo::test {

/** Bytes 0, 1, 2 … of a given length, generated on the fly; can fail (0 or -1 bytes) at a position. */
class PatternStream : public juce::InputStream
{
public:
    explicit PatternStream(juce::int64 length, juce::int64 failAt = -1, bool failWithMinusOne = false)
        : length(length), failAt(failAt), minusOne(failWithMinusOne)
    {
    }
    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 p) override
    {
        position = juce::jlimit<juce::int64>(0, length, p);
        return true;
    }
    int read(void* dest, int n) override
    {
        largestRead = juce::jmax(largestRead, n);
        if (failAt >= 0 && position >= failAt)
            return minusOne ? -1 : 0;
        const int count = static_cast<int>(juce::jmin<juce::int64>(n, length - position));
        auto* bytes = static_cast<unsigned char*>(dest);
        for (int i = 0; i < count; ++i)
            bytes[i] = static_cast<unsigned char>((position + i) & 0xff);
        position += count;
        return count;
    }

    static inline int largestRead = 0;

private:
    juce::int64 length, failAt;
    bool minusOne;
    juce::int64 position = 0;
};

/** A file of n pseudo-random bytes. */
inline juce::File WriteBytes(const juce::File& file, int n, int seed = 1)
{
    juce::MemoryBlock block(static_cast<size_t>(n));
    juce::Random random(seed);
    for (int i = 0; i < n; ++i)
        static_cast<char*>(block.getData())[i] = static_cast<char>(random.nextInt(256));
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE(file.replaceWithData(block.getData(), block.getSize()));
    return file;
}

inline bool SameBytes(const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    return a.loadFileAsData(x) && b.loadFileAsData(y) && x == y;
}

/** Every file below folder, hidden ones included. */
inline juce::Array<juce::File> FilesIn(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFiles, true, "*");
}

/** Started and Finished in order: Started(s) is logged as s, Finished(s) as 100 + s. */
struct AssignerEnvironment : PadBankEnvironment
{
    AssignerEnvironment()
    {
        formats.registerBasicFormats();
        started = assigner.Started.connect([this](SoundPadAssigner::State s) { events.push_back(s); });
        finished = assigner.Finished.connect([this](SoundPadAssigner::State s) { events.push_back(100 + s); });
    }

    /** Runs the job's slices to the end and delivers what they posted. */
    void RunJob(int maxSlices = 100000)
    {
        for (int i = 0; i < maxSlices && assigner.step.load() != SoundPadAssigner::Idle; ++i)
            assigner.useTimeSlice();
        RunMessageLoopUntil([this] { return !assigner.IsBusy(); });
    }

    KadraPad& SoundPad(int index)
    {
        auto& pad = bank.GetPad(index);
        pad.mode.Set(KadraPad::ModeType::Sound);
        return pad;
    }

    juce::File PadFolder(int padNumber, const juce::String& kind = "Sound") const
    {
        return sounds.getChildFile(juce::String(padNumber)).getChildFile(kind);
    }

    juce::AudioFormatManager formats;
    SoundPadAssigner assigner { bank, nullptr, formats, sounds };
    std::vector<int> events;
    sigslot::scoped_connection started, finished;
};

} // namespace plexo::test
