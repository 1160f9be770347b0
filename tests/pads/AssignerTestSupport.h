#pragma once
// Shared pieces of the sound-assigner tests: a bank with a temporary Sounds folder, an assigner whose thread
// is not started (tests drive useTimeSlice and drain the posted calls), a log of its signals, and streams
// that fail or count on demand.

#include "FileTree.h"
#include "MessageLoop.h"
#include "audio/formats/ProgramFormats.h"
#include "pads/PadTestSupport.h"
#include "pads/SoundPadAssigner.h"

#include <gtest/gtest.h>

#include <vector>

namespace plexo::test {

/** The 44-byte header of an 8-bit mono 48 kHz PCM WAV file of fileSize bytes in all (an odd data size is
    followed by its pad byte, which the size leaves room for). */
inline juce::MemoryBlock WaveHeader(juce::int64 fileSize)
{
    const auto data = static_cast<juce::uint32>(juce::jmax<juce::int64>(0, fileSize - 44) & ~juce::int64(1));
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    out.writeInt(static_cast<int>(juce::jmax<juce::int64>(36, fileSize - 8)));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1);       // PCM
    out.writeShort(1);       // mono
    out.writeInt(48000);     // frames per second
    out.writeInt(48000);     // bytes per second
    out.writeShort(1);       // block align
    out.writeShort(8);       // bits
    out.write("data", 4);
    out.writeInt(static_cast<int>(data));
    return out.getMemoryBlock();
}

/** A sound file of a given length generated on the fly: a WAV header, then bytes 44, 45, 46 … (mod 256) as
    its samples. Can fail (0 or -1 bytes) at a position. */
class PatternStream : public juce::InputStream
{
public:
    explicit PatternStream(juce::int64 length, juce::int64 failAt = -1, bool failWithMinusOne = false)
        : length(length), failAt(failAt), minusOne(failWithMinusOne), header(WaveHeader(length))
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
        {
            const auto at = position + i;
            bytes[i] = at < 44 ? static_cast<unsigned char>(header[static_cast<size_t>(at)])
                               : static_cast<unsigned char>(at & 0xff);
        }
        position += count;
        return count;
    }

    static inline int largestRead = 0;

private:
    juce::int64 length, failAt;
    bool minusOne;
    juce::MemoryBlock header;
    juce::int64 position = 0;
};

/** A file of n bytes: from 46 bytes on a WAV file of pseudo-random samples (a sound the program plays, under
    whatever name), below that pseudo-random bytes. */
inline juce::File WriteBytes(const juce::File& file, int n, int seed = 1)
{
    juce::MemoryBlock block(static_cast<size_t>(n));
    juce::Random random(seed);
    for (int i = 0; i < n; ++i)
        static_cast<char*>(block.getData())[i] = static_cast<char>(random.nextInt(256));
    if (n >= 46)
        block.copyFrom(WaveHeader(n).getData(), 0, 44);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE(file.replaceWithData(block.getData(), block.getSize()));
    return file;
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
        plexo::RegisterProgramFormats(formats);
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
