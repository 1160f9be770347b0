#pragma once
// The engine played in real time: its device's blocks paced as a sound card paces them (a block each period,
// from the card's callback thread) or by the program's own software block clock with its quiet bursts, and the 64
// pads loaded with real sound files (the factory sounds, and dropped WAV and MP3 files at 44.1 and 48 kHz).

#include "EngineTestSupport.h"

#include "MessageLoop.h"
#include "PacedPlayers.h"
#include "TestAudioFiles.h"

#include "audio/formats/ProgramFormats.h"
#include "platform/audio/AggregateAudioIODevice.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace plexo::test {

/** Builds the engine at that latency with its sounds channel, so that the pads play into the mix; its device, or
    null when the channel or the device did not come. */
inline FakeAudioIODevice* BuildWithSoundsChannel(EngineRig& rig, ApplicationSettings::LatencyType latency)
{
    rig.settings.latency.Set(latency);
    auto& engine = rig.Build();
    engine.session->AddChannel(ChannelUID { { 8, 0 }, 1 });
    if (!RunMessageLoopUntil([&] { return engine.HasSoundsChannel(); }))
        return nullptr;
    return rig.Device();
}

/** Drives a fake device's blocks in real time until destroyed, on a thread of normal priority as a card's
    driver makes it (or the software clock's own). */
class BlockPacer : private juce::Thread
{
public:
    /** software: the program's software block clock, bursts while the outputs are quiet; else a steady card. */
    BlockPacer(FakeAudioIODevice& d, bool software) : juce::Thread("Card clock"), device(d)
    {
        const int outputs = d.getActiveOutputChannels().countNumberOfSetBits();
        const int inputs = d.getActiveInputChannels().countNumberOfSetBits();
        block = d.getCurrentBufferSizeSamples();
        rate = d.getCurrentSampleRate();
        outputBuffer.setSize(std::max(1, outputs), block);
        inputBuffer.setSize(std::max(1, inputs), block);
        inputBuffer.clear();
        std::vector<const float*> in;
        std::vector<float*> out;
        for (int i = 0; i < inputs; ++i)
            in.push_back(inputBuffer.getReadPointer(i));
        for (int i = 0; i < outputs; ++i)
            out.push_back(outputBuffer.getWritePointer(i));
        device.SetBlockPointers(std::move(in), std::move(out));
        if (software)
        {
            clock = plexo::MakeSoftwareBlockClock();
            clock->Start([this](int blocks) { return Tick(blocks); }, rate, block);
        }
        else
        {
            // A card's callback thread starts at normal priority, as the ALSA driver's does; the engine's
            // callback gives it the mixing role on its first block.
            startThread(juce::Thread::Priority::normal);
        }
    }

    ~BlockPacer() override
    {
        if (clock != nullptr)
            clock->Stop();
        stopThread(2000);
        device.SetBlockPointers({}, {});
    }

    int64_t Blocks() const noexcept { return blocks.load(); }
    int64_t QuietBursts() const noexcept { return bursts.load(); }

private:
    void run() override
    {
        RunAtCardPace(*this, block, rate, [this] {
            device.DriveBlock();
            ++blocks;
        });
    }

    /** The software clock's tick: the blocks due, and whether the outputs stayed silent (as the aggregate's). */
    bool Tick(int numBlocks)
    {
        bool quiet = true;
        for (int b = 0; b < numBlocks; ++b)
        {
            device.DriveBlock();
            ++blocks;
            for (int ch = 0; ch < outputBuffer.getNumChannels(); ++ch)
                quiet = quiet && outputBuffer.getMagnitude(ch, 0, block) <= 1.0e-5f;
        }
        if (numBlocks > 1)
            ++bursts;
        return quiet;
    }

    FakeAudioIODevice& device;
    int block = 0;
    double rate = 0.0;
    juce::AudioBuffer<float> inputBuffer, outputBuffer;
    std::unique_ptr<plexo::AggregateBlockClock> clock;
    std::atomic<int64_t> blocks { 0 }, bursts { 0 };
};

/** A sound that holds no exact zero from its first sample to its last: a tone over an offset. */
inline float PadToneSample(int channel, juce::int64 i, double rate, double hz)
{
    return 0.05f + 0.2f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate))
           + 0.01f * static_cast<float>(channel);
}

/** The 64 pads as a user fills them: the factory sounds the first start put on its pads, and dropped files of
    each kind (WAV and MP3, 44.1 and 48 kHz, mono and stereo) on the rest. */
struct LoadedPads
{
    LoadedPads(TaloPlexoEngine& engine, const juce::File& folder, double seconds = 0.6)
    {
        // The first start's factory sounds are in place first.
        EXPECT_TRUE(RunMessageLoopUntil([&] { return !engine.factorySoundsAssigner->running.Get(); }));
        auto& bank = *engine.kadraPads;
        juce::AudioFormatManager formats;
        plexo::RegisterProgramFormats(formats);
        auto* mp3 = formats.findFormatForFileExtension(".mp3");
        struct Kind
        {
            const char* extension;
            double rate;
            int channels;
        };
        const Kind kinds[] = { { ".wav", 48000.0, 2 }, { ".mp3", 44100.0, 2 }, { ".wav", 44100.0, 1 },
                               { ".mp3", 48000.0, 1 } };
        juce::StringArray dropped;
        for (int k = 0; k < 8; ++k)
        {
            const auto& kind = kinds[k % 4];
            const auto file = folder.getChildFile("dropped " + juce::String(k) + kind.extension);
            const auto samples = static_cast<juce::int64>(seconds * kind.rate) + 997 * k;
            const double hz = 220.0 + 55.0 * k;
            const auto tone = [&](int ch, juce::int64 i) { return PadToneSample(ch, i, kind.rate, hz); };
            if (juce::String(kind.extension) == ".wav")
            {
                juce::WavAudioFormat wav;
                auto out = file.createOutputStream();
                std::unique_ptr<juce::AudioFormatWriter> writer(
                    wav.createWriterFor(out.get(), kind.rate, (unsigned) kind.channels, 16, {}, 0));
                out.release();
                juce::AudioBuffer<float> data(kind.channels, (int) samples);
                for (int ch = 0; ch < kind.channels; ++ch)
                    for (int i = 0; i < (int) samples; ++i)
                        data.setSample(ch, i, tone(ch, i));
                writer->writeFromAudioSampleBuffer(data, 0, (int) samples);
            }
            else
            {
                EXPECT_TRUE(WriteTestMp3(*mp3, file, kind.rate, kind.channels, samples, tone));
            }
            dropped.add(file.getFullPathName());
        }
        for (int i = 0; i < KadraPads::numPads; ++i)
        {
            auto& pad = bank.GetPad(i);
            const bool factory = pad.mode.Get() == KadraPad::ModeType::Sound && pad.soundPath.Get().isNotEmpty()
                                 && i % 2 == 0;
            if (factory)
                ++factorySounds;
            else
            {
                pad.mode.Set(KadraPad::ModeType::Sound);
                pad.soundPath.Set(dropped[i % dropped.size()]);
            }
            pad.pressMode.Set(KadraPad::PressModeType::OneShot);
            pad.loop.Set(false);
        }
    }

    int factorySounds = 0;
};

/** Runs the message loop until every pad player's read-ahead is ready to start a sound (or the hang bound). */
inline bool WaitForPadsPrimed(TaloPlexoEngine& engine, int block)
{
    return RunMessageLoopUntil([&] {
        for (int i = 0; i < SoundPads::numPlayers; ++i)
            if (!engine.soundPads->GetPlayer(i).GetFileStream().ReadyToStart(block))
                return false;
        return true;
    });
}

} // namespace plexo::test
