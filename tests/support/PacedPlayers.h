#pragma once
// Players rendered in real time as the engine's audio callback renders them: a block each period from a
// real-time thread (a sound card), or by the program's software block clock with its quiet bursts. Each
// player's sound is kept, block after block, so a test can hold it against the file it plays.

#include "audio/streams/FilePlayer.h"
#include "platform/audio/AggregateAudioIODevice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace plexo::test {

/** A card's pace on the calling thread: a block each period until the thread is asked to exit; a thread that
    came late runs the missed blocks back to back. */
template <typename RenderOne>
void RunAtCardPace(juce::Thread& thread, int block, double rate, RenderOne&& renderOne)
{
    const auto period = std::chrono::duration<double>(block / rate);
    auto due = std::chrono::steady_clock::now();
    while (!thread.threadShouldExit())
    {
        due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        std::this_thread::sleep_until(due);
        renderOne();
    }
}

/** What one player gave, channel 0, from the first block on. */
struct KeptSound
{
    explicit KeptSound(double seconds, double rate = 48000.0)
        : samples(static_cast<size_t>(seconds * rate) + 1)
    {
    }
    std::vector<float> samples;
    std::atomic<size_t> count { 0 };
};

/** Renders the given players, each into a block of its own (stereo, as the pad buffer), at the block pace of
    a card or of the software clock, until destroyed. */
class PlayerPacer : private juce::Thread
{
public:
    struct Entry
    {
        Player* player;
        KeptSound* kept;
    };

    PlayerPacer(std::vector<Entry> entries, int blockSize, double sampleRate, bool software)
        : juce::Thread("Card clock"), players(std::move(entries)), block(blockSize), rate(sampleRate),
          scratch(2, blockSize)
    {
        if (software)
        {
            clock = plexo::MakeSoftwareBlockClock();
            clock->Start([this](int blocks) { return Tick(blocks); }, rate, block);
        }
        else
        {
            juce::Thread::RealtimeOptions options;
            options.priority = 8;
            if (!startRealtimeThread(options))
                startThread();
        }
    }

    ~PlayerPacer() override { Stop(); }

    /** The card stops: no block is rendered after this returns. */
    void Stop()
    {
        if (clock != nullptr)
            clock->Stop();
        clock.reset();
        stopThread(2000);
    }

    int64_t Blocks() const noexcept { return blocks.load(); }

private:
    void run() override { RunAtCardPace(*this, block, rate, [this] { RenderBlock(); }); }

    bool Tick(int numBlocks)
    {
        bool quiet = true;
        for (int b = 0; b < numBlocks; ++b)
            quiet = RenderBlock() && quiet;
        return quiet;
    }

    /** Renders one block of every player; true when all were silent. */
    bool RenderBlock()
    {
        bool quiet = true;
        for (auto& e : players)
        {
            scratch.clear();
            e.player->Render(scratch);
            quiet = quiet && scratch.getMagnitude(0, 0, block) <= 1.0e-5f;
            const size_t at = e.kept->count.load(std::memory_order_relaxed);
            const size_t n = std::min(static_cast<size_t>(block), e.kept->samples.size() - at);
            std::copy_n(scratch.getReadPointer(0), n, e.kept->samples.begin() + static_cast<std::ptrdiff_t>(at));
            e.kept->count.store(at + n, std::memory_order_release);
        }
        blocks.fetch_add(1);
        return quiet;
    }

    std::vector<Entry> players;
    const int block;
    const double rate;
    juce::AudioBuffer<float> scratch;
    std::unique_ptr<plexo::AggregateBlockClock> clock;
    std::atomic<int64_t> blocks { 0 };
};

/** A thread of the program's own read-ahead kind (as the engine starts them) for one player's stream. */
inline std::unique_ptr<juce::TimeSliceThread> StartedReadAhead(const juce::String& name)
{
    auto t = std::make_unique<juce::TimeSliceThread>(name);
    FileInputAudioStream::StartReadAheadThread(*t);
    return t;
}

/** A file's samples, channel 0, as the program's readers give them. */
inline std::vector<float> FileSamples(juce::AudioFormatManager& formats, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> data(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&data, 0, data.getNumSamples(), 0, true, true);
    return { data.getReadPointer(0), data.getReadPointer(0) + data.getNumSamples() };
}

} // namespace plexo::test
