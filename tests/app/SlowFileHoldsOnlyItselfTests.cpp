// One pad's file reads slowly: its reader gives 100 KB/s, then stops for 5 s. The engine plays in real time
// with its 64 loaded pads; the other pads are pressed meanwhile, and the slow one is pressed, stopped and
// pressed again. Every other pad must play whole, no press, stop or re-press may hold the window more than
// 20 ms, and the program must quit within 1 s with the slow read still stuck; so too with the recordings
// player's read stuck.

#include "RealTimePadsSupport.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <thread>

namespace plexo::test {
namespace {

/** How the slow file reads: bytes a second, and a time before which every read waits. */
struct Throttle
{
    std::atomic<int> bytesPerSecond { 100 * 1000 };
    std::atomic<int64_t> stoppedUntilMs { 0 };
    std::atomic<int> readsInside { 0 };
};

/** A stream that reads as a slow disk does: each read waits its share of the rate, and while stopped, waits. */
class SlowStream : public juce::InputStream
{
public:
    SlowStream(std::unique_ptr<juce::InputStream> s, std::shared_ptr<Throttle> t) : source(std::move(s)), throttle(std::move(t)) {}
    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 p) override { return source->setPosition(p); }
    int read(void* dest, int bytes) override
    {
        throttle->readsInside.fetch_add(1);
        while (juce::Time::currentTimeMillis() < throttle->stoppedUntilMs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(bytes) * 1000000
                                                              / std::max(1, throttle->bytesPerSecond.load())));
        const int got = source->read(dest, bytes);
        throttle->readsInside.fetch_sub(1);
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    std::shared_ptr<Throttle> throttle;
};

/** Files named *.slow: four bytes "SLOW", then a WAV file read through a SlowStream. */
class SlowWavFormat : public juce::AudioFormat
{
public:
    explicit SlowWavFormat(std::shared_ptr<Throttle> t) : juce::AudioFormat("Slow WAV", ".slow"), throttle(std::move(t)) {}
    juce::Array<int> getPossibleSampleRates() override { return { 44100, 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool deleteOnFailure) override
    {
        std::unique_ptr<juce::InputStream> owned(in);
        char magic[4] {};
        if (in->read(magic, 4) != 4 || std::memcmp(magic, "SLOW", 4) != 0)
        {
            if (!deleteOnFailure)
                (void) owned.release();
            return nullptr;
        }
        auto wav = std::make_unique<juce::SubregionStream>(owned.release(), 4, -1, true);
        juce::WavAudioFormat format;
        return format.createReaderFor(new SlowStream(std::move(wav), throttle), true);
    }
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    std::shared_ptr<Throttle> throttle;
};

juce::File SlowFile(const juce::File& folder)
{
    const auto wav = folder.getChildFile("slow source.wav");
    EXPECT_TRUE(WriteTestWav(wav, 48000.0, 2, 48000 * 3, [](int ch, juce::int64 i) { return PadToneSample(ch, i, 48000.0, 330.0); }));
    juce::MemoryBlock bytes("SLOW", 4);
    juce::MemoryBlock body;
    wav.loadFileAsData(body);
    bytes.append(body.getData(), body.getSize());
    const auto slow = folder.getChildFile("pad sound.slow");
    EXPECT_TRUE(slow.replaceWithData(bytes.getData(), bytes.getSize()));
    return slow;
}

/** Runs a command of the window and says how long it held it. */
template <typename F>
double HeldMs(F&& command)
{
    const auto start = std::chrono::steady_clock::now();
    command();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST(SlowFileHoldsOnlyItself, OtherPadsPlayWholeThePadsCommandsNeverWaitAndQuitIsPrompt)
{
    const int block = 128;
    EngineRig rig;
    auto* device = BuildWithSoundsChannel(rig, ApplicationSettings::low);
    ASSERT_NE(device, nullptr);
    auto& engine = *rig.engine;
    ASSERT_EQ(device->getCurrentBufferSizeSamples(), block);

    TempFolder files;
    LoadedPads loaded(engine, files.Get());
    auto throttle = std::make_shared<Throttle>();
    engine.formatManager->registerFormat(new SlowWavFormat(throttle), false);
    constexpr int slowPad = 5;
    auto& slow = engine.kadraPads->GetPad(slowPad);
    slow.pressMode.Set(KadraPad::PressModeType::Toggle);
    slow.replay.Set(true);
    slow.soundPath.Set(SlowFile(files.Get()).getFullPathName());
    ASSERT_GT(engine.soundPads->GetPlayer(slowPad).GetLength(), 0u) << "the slow file opens";
    ASSERT_TRUE(RunMessageLoopUntil([&] {
        for (int i = 0; i < SoundPads::numPlayers; ++i)
            if (i != slowPad && !engine.soundPads->GetPlayer(i).GetFileStream().ReadyToStart(block))
                return false;
        return true;
    }));

    auto pacer = std::make_unique<BlockPacer>(*device, false);
    double longestHold = 0.0;
    const auto command = [&](auto&& f) { longestHold = std::max(longestHold, HeldMs(f)); };
    std::vector<int> played;
    int next = 8;
    /** Presses eight other pads and waits for them to end; each must be whole. */
    const auto playOthers = [&](const char* while_) {
        std::vector<int> pads;
        for (int k = 0; k < 8; ++k, next = (next + 7) % KadraPads::numPads)
            pads.push_back(next == slowPad ? (next + 1) % KadraPads::numPads : next);
        for (int p : pads)
            engine.soundPads->GetPlayer(p).ClearDeliveryCounts();
        for (int p : pads)
            command([&] { engine.kadraPads->GetPad(p).active.Set(true); });
        EXPECT_TRUE(RunMessageLoopUntil([&] {
            for (int p : pads)
                if (engine.kadraPads->GetPad(p).active.Get())
                    return false;
            return true;
        })) << while_;
        for (int p : pads)
        {
            const auto& player = engine.soundPads->GetPlayer(p);
            EXPECT_EQ(player.GetDelivery().holes.load(), 0u) << while_ << ": pad " << p;
            EXPECT_GE(player.GetDelivery().rendered.load(), player.GetLength()) << while_ << ": pad " << p << " whole";
            played.push_back(p);
        }
    };

    // At 100 KB/s: the slow pad plays (starving on its own), the others are pressed beside it.
    command([&] { slow.active.Set(true); });
    playOthers("beside a pad read at 100 KB/s");
    command([&] { slow.active.Set(false); }); // stop
    command([&] { slow.active.Set(true); });  // press again
    RunMessageLoopFor(200);

    // Its reader stops for 5 s, inside a read.
    throttle->stoppedUntilMs = juce::Time::currentTimeMillis() + 5000;
    ASSERT_TRUE(RunMessageLoopUntil([&] { return throttle->readsInside.load() > 0; })) << "the slow pad's read is stuck";
    command([&] { slow.active.Set(false); });
    command([&] { slow.active.Set(true); });
    command([&] { slow.active.Set(false); });
    command([&] { slow.active.Set(true); });
    playOthers("beside a pad whose read stopped");
    std::printf("[ slow file ] %zu other pads whole beside it; longest press, stop or re-press held the window "
                "%.2f ms\n", played.size(), longestHold);
    EXPECT_LT(longestHold, 20.0) << "a command held the window";

    // Quit with the read still stuck.
    ASSERT_GT(throttle->readsInside.load(), 0);
    pacer.reset(); // the card stops first, as the device closes before the engine goes
    const auto quit = HeldMs([&] { rig.engine.reset(); });
    std::printf("[ slow file ] quit with the slow read stuck took %.1f ms\n", quit);
    EXPECT_LT(quit, 1000.0);
}

TEST(SlowFileHoldsOnlyItself, QuitIsPromptWithTheRecordingsPlayersReadStuck)
{
    EngineRig rig;
    auto* device = BuildWithSoundsChannel(rig, ApplicationSettings::low);
    ASSERT_NE(device, nullptr);
    auto& engine = *rig.engine;
    TempFolder files;
    auto throttle = std::make_shared<Throttle>();
    engine.formatManager->registerFormat(new SlowWavFormat(throttle), false);
    auto& player = *engine.filePlayer;
    player.path.Set(SlowFile(files.Get()).getFullPathName());
    ASSERT_GT(player.GetLength(), 0u) << "the slow file opens";

    auto pacer = std::make_unique<BlockPacer>(*device, false);
    engine.StartPlayer();
    RunMessageLoopFor(200);
    throttle->stoppedUntilMs = juce::Time::currentTimeMillis() + 5000;
    ASSERT_TRUE(RunMessageLoopUntil([&] { return throttle->readsInside.load() > 0; })) << "the player's read is stuck";

    pacer.reset();
    const auto quit = HeldMs([&] { rig.engine.reset(); });
    std::printf("[ slow file ] quit with the recordings player's read stuck took %.1f ms\n", quit);
    EXPECT_LT(quit, 1000.0);
}

} // namespace
} // namespace plexo::test
