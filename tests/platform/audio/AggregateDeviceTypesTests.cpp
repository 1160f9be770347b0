// The Linux aggregate device (the virtual driver's pairs, block clock) and the drift-compensated link under it.

#include "ManualBlockClock.h"
#include "platform/audio/DriftLink.h"
#include "platform/audio/FakeAudioIODeviceType.h"
#include "platform/audio/LinuxAggregateDeviceType.h"
#include "platform/audio/VirtualAudioDriver.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

namespace plexo {
namespace {

// Writes a constant per output channel that names both block and channel, so channel 4 of block 3
// carries 304, and keeps the last sample of each input. A sample that turns up elsewhere can thus
// be traced to where it was written.
struct LoopbackProbe : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext&) override
    {
        lastInputs.clear();
        for (int c = 0; c < numIn; ++c)
            lastInputs.push_back(in[c][n - 1]);
        for (int c = 0; c < numOut; ++c)
            juce::FloatVectorOperations::fill(out[c], float(block * 100 + c), n);
        ++block;
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override {}

    std::vector<float> lastInputs;
    int block = 0;
    int starts = 0;
};

/** Applications at the far side of one virtual pair: they play a constant per channel and keep the last
    sample of each channel the console wrote. */
struct TestApplications : VirtualAudioApplications
{
    explicit TestApplications(std::vector<float> p) : played(std::move(p)) {}
    void Play(float* const* channels, int numChannels, int n) noexcept override
    {
        // A shorter list repeats over the channels, so { 0.75f } plays on both. The list must not
        // be empty, as its size is the divisor.
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill(channels[c], played[(size_t) c % played.size()], n);
    }
    void Record(const float* const* channels, int numChannels, int n) noexcept override
    {
        recorded.assign((size_t) numChannels, 0.0f);
        for (int c = 0; c < numChannels; ++c)
            recorded[(size_t) c] = channels[c][n - 1];
    }
    std::vector<float> played;
    std::vector<float> recorded;
};

TEST(AudioDeviceTypes, LinuxAggregateNeverHearsItsOwnOutputOnTheVirtualDevices)
{
    LinuxAudioHal::Options options;
    // A fixture tree and no mixer keep the result independent of the sound hardware on the
    // machine.
    options.root = test::Fixture("sysfs");
    options.useAlsaMixer = false;
    LinuxAudioHal hal(options);
    AggregateDescription description { "TALO Plexo", "com.Talo.TaloPlexo", {}, kVirtualDriverBaseUID, true };
    // The order the engine joins them in.
    for (const char* uid : { "TaloPlexoAudioDevice_UID_4", "TaloPlexoAudioDevice_UID_5", "TaloPlexoAudioDevice_UID_6",
                             "TaloPlexoAudioDevice_UID", "TaloPlexoAudioDevice_UID_2", "TaloPlexoAudioDevice_UID_3" })
        description.subDevices.push_back({ uid, true, 64 });
    ASSERT_NE(hal.CreateAggregateDevice(description), kNoAudioObject);

    // Set by the factory when the manager creates the device, which then owns the clock. The
    // pointer is good only until the device is closed.
    ManualBlockClock* clock = nullptr;
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType(std::make_unique<LinuxAggregateDeviceType>(hal, [&clock] {
        auto c = std::make_unique<ManualBlockClock>();
        clock = c.get();
        return c;
    }));
    LoopbackProbe probe;
    manager.addAudioCallback(&probe);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = setup.outputDeviceName = "TALO Plexo";
    setup.sampleRate = 48000;
    setup.bufferSize = 64;
    // An empty string means success. Falling back to a default device is turned off, so a failure
    // to open this one cannot be hidden by another.
    ASSERT_EQ(manager.initialise(10, 10, nullptr, false, {}, &setup), "");
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), 64);
    EXPECT_EQ(device->getInputChannelNames().size(), 10);
    EXPECT_EQ(device->getOutputChannelNames().size(), 10);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(probe.starts, 1);

    // Inputs: _4 0-1, _5 2-3, base 4-5, _2 6-7, _3 8-9. Outputs: _4 0-1, _5 2-3, _6 4-5, base 6-7, _2 8-9.
    // The probe writes non-zero outputs on every channel; with no application at the far side every input
    // stays silent, block after block.
    for (int k = 0; k < 20; ++k)
    {
        // Repeating the tick also catches an output that comes back one or more blocks late.
        ASSERT_TRUE(clock->Tick());
        EXPECT_EQ(probe.lastInputs, std::vector<float>(10, 0.0f)) << "block " << k;
    }

    // Applications playing into the base device reach the console on _4 only; they record what the console
    // wrote to _4 in the same block. Those recording from _3 get the stream output (_6).
    TestApplications system({ 0.25f, 0.5f }), stream({ 0.75f });
    ConnectVirtualAudioApplications(FindVirtualAudioDevice(kVirtualDriverBaseUID), &system);
    ConnectVirtualAudioApplications(FindVirtualAudioDevice("TaloPlexoAudioDevice_UID_6"), &stream);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(clock->Tick());
    ConnectVirtualAudioApplications(FindVirtualAudioDevice(kVirtualDriverBaseUID), nullptr);
    ConnectVirtualAudioApplications(FindVirtualAudioDevice("TaloPlexoAudioDevice_UID_3"), nullptr);
    const std::vector<float> expected { 0.25f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0 };
    // The 0.75 played by the stream applications must not show up on any console input.
    EXPECT_EQ(probe.lastInputs, expected);
    // The probe counts up after writing, so the last block written is one less. With one block per
    // tick, 20 and 3 ticks leave the count at 23 and last at 2200: system records 2200 and 2201,
    // stream 2204 and 2205.
    const float last = float((probe.block - 1) * 100);
    EXPECT_EQ(system.recorded, (std::vector<float> { last + 0, last + 1 }));
    EXPECT_EQ(stream.recorded, (std::vector<float> { last + 4, last + 5 }));

    ASSERT_TRUE(clock->Tick());
    EXPECT_EQ(probe.lastInputs, std::vector<float>(10, 0.0f)) << "the applications went away";
    // The probe is declared after the manager and so destroyed before it; closing here ends the
    // callbacks while the probe still exists.
    manager.closeAudioDevice();
}

TEST(AudioDeviceTypes, BlockClockKeepsEveryBlockAndBurstsOnlyWhileQuiet)
{
    // The clock thread as it runs: wait (whole milliseconds, rounded up) until WakeAt, render what is due.
    struct Case
    {
        double rate;
        int block;
        bool quiet;
    };
    for (const Case c : { Case { 48000, 128, false }, Case { 48000, 128, true }, Case { 48000, 64, true },
                          Case { 44100, 128, true } })
    {
        const double period = 1000.0 * c.block / c.rate;
        BlockSchedule schedule(period, 0.0);
        const double span = 10000.0;
        double now = 0.0, worstLateness = 0.0;
        long blocks = 0, wakes = 0;
        while (now < span)
        {
            // Time moves on by at least 1 ms, so the loop ends even if WakeAt returns a time
            // already past.
            now = std::max(now + 1.0, std::ceil(schedule.WakeAt(c.quiet)));
            const int due = schedule.TakeDue(now);
            if (due == 0)
                continue;
            ++wakes;
            // Taken before the new blocks are added, so blocks * period is when the oldest block
            // now due should have been rendered.
            worstLateness = std::max(worstLateness, now - double(blocks) * period);
            blocks += due;
        }
        const auto label = juce::String(c.rate) + "/" + juce::String(c.block) + (c.quiet ? " quiet" : "");
        // Every block of the span, none twice: the stream is the same however it is grouped.
        EXPECT_EQ(blocks, long(std::floor(now / period)) + 1) << label;
        if (c.quiet)
        {
            // Fewer wakes are the gain of quiet mode, and lateness of up to about one burst is its
            // price. The 2 ms allow for bursts that come out a little shorter than nominal.
            EXPECT_LE(double(wakes), span / (BlockSchedule::quietBurstMs - 2.0)) << label;
            EXPECT_LE(worstLateness, BlockSchedule::quietBurstMs + 1.0) << label;
        }
        else
        {
            // About one wake per block: 128 frames at 48000 make 3750 blocks in the span, so at
            // least 3375 wakes. Rounding up to whole milliseconds costs at most 1 ms.
            EXPECT_GE(double(wakes), 0.9 * span / period) << label;
            EXPECT_LE(worstLateness, 1.0) << label;
        }
    }

    // A stall (the machine suspended) starts the timetable over instead of rendering every missed block.
    BlockSchedule schedule(128000.0 / 48000.0, 0.0);
    EXPECT_EQ(schedule.TakeDue(0.0), 1);
    // At 2.667 ms a block, 5000 ms would be 1875 blocks; just one is handed out and the timetable
    // restarts from 5000. The half period in the next check keeps its count of 3 away from a
    // rounding edge.
    EXPECT_EQ(schedule.TakeDue(5000.0), 1);
    EXPECT_EQ(schedule.TakeDue(5000.0 + 3.5 * schedule.PeriodMs()), 3);
}

TEST(AudioDeviceTypes, AggregateIsQuietOnlyWithSilentOutputsAndNoDeviceOfItsOwn)
{
    struct Writer : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* out, int numOut, int n,
                                              const juce::AudioIODeviceCallbackContext&) override
        {
            // Only the last channel carries the level, so a silence check that stopped at the
            // first channel would fail.
            for (int c = 0; c < numOut; ++c)
                juce::FloatVectorOperations::fill(out[c], c == numOut - 1 ? level : 0.0f, n);
        }
        void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
        float level = 0.0f;
    };

    // Plays silence on purpose: what ends the quiet state is that applications are connected, not
    // that they make a sound.
    struct Listening : VirtualAudioApplications
    {
        void Play(float* const* channels, int numChannels, int numSamples) noexcept override
        {
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::clear(channels[c], numSamples);
        }
        void Record(const float* const*, int, int) noexcept override {}
    } listening;

    // Builds a new device for each scenario and returns the quiet flag seen after each level.
    auto run = [&listening](bool withOwnDevice, std::initializer_list<float> levels, bool withApplications = false) {
        std::vector<AggregateAudioIODevice::Member> members(1);
        members[0].virtualIndex = FindVirtualAudioDevice("TaloPlexoAudioDevice_UID_6");
        members[0].numOutputs = 2;
        FakeAudioIODeviceType fakeType;
        if (withOwnDevice)
        {
            AggregateAudioIODevice::Member input;
            input.device.reset(fakeType.createDevice("TALO Plexo", "TALO Plexo"));
            input.numInputs = 2;
            members.push_back(std::move(input));
        }
        auto clock = std::make_unique<ManualBlockClock>();
        // Taken before the clock is moved into the device, which owns it from then on; the flag is
        // therefore read before the device goes away.
        auto* ticks = clock.get();
        AggregateAudioIODevice device("TALO Plexo", "Test", std::move(members), -1, std::move(clock));
        EXPECT_EQ(device.open({}, {}, 48000.0, 128), "");
        Writer writer;
        if (withApplications)
            ConnectVirtualAudioApplications(FindVirtualAudioDevice("TaloPlexoAudioDevice_UID_6"), &listening);
        device.start(&writer);
        std::vector<bool> quiet;
        for (float level : levels)
        {
            writer.level = level;
            EXPECT_TRUE(ticks->Tick(4));
            quiet.push_back(ticks->lastQuiet);
        }
        device.close();
        // Connections belong to the virtual device and outlive this aggregate, so one left in
        // place would make the next run look listened to.
        ConnectVirtualAudioApplications(FindVirtualAudioDevice("TaloPlexoAudioDevice_UID_6"), nullptr);
        return quiet;
    };
    // The negative level shows that magnitude counts, and 1.0e-7 still passes as silence, so the
    // limit lies between that and 0.01.
    EXPECT_EQ(run(false, { 0.0f, 0.5f, 0.0f, -0.01f, 1.0e-7f }), (std::vector<bool> { true, false, true, false, true }));
    EXPECT_EQ(run(true, { 0.0f, 0.0f }), (std::vector<bool> { false, false }));
    EXPECT_EQ(run(false, { 0.0f, 0.0f }, true), (std::vector<bool> { false, false })) << "applications listening";
}

TEST(AudioDeviceTypes, LinuxAggregateTypeListsOnlyAggregates)
{
    LinuxAudioHal::Options options;
    options.root = test::Fixture("sysfs");
    options.useAlsaMixer = false;
    LinuxAudioHal hal(options);
    LinuxAggregateDeviceType type(hal);
    type.scanForDevices();
    EXPECT_TRUE(type.getDeviceNames().isEmpty());
    EXPECT_EQ(type.createDevice("HDA Intel PCH", ""), nullptr);
    hal.CreateAggregateDevice({ "TALO Plexo", "com.Talo.TaloPlexo", { { "TaloPlexoAudioDevice_UID_6", true, 64 } }, "", true });
    // JUCE device types report the names found by their last scan, so the new aggregate needs
    // another one.
    type.scanForDevices();
    EXPECT_EQ(type.getDeviceNames(), juce::StringArray { "TALO Plexo" });
}

/** Runs a producer at ppm off the consumer's rate for the given simulated time, feeding a ramp; checks every
    step of the received ramp is one resampled frame (no block dropped, none repeated). */
void RunDrift(double ppm, double seconds)
{
    constexpr int block = 64;
    constexpr double rate = 48000.0;
    DriftLink link(1, 8 * block + 1024, 3 * block + 8);
    // A producer that runs fast has a shorter period: at +100 ppm a block takes 1.33320 ms against
    // the consumer's 1.33333 ms.
    const double producerPeriod = block / (rate * (1.0 + ppm * 1e-6));
    const double consumerPeriod = block / rate;
    float in[block], out[block];
    const float* inPtr[] = { in };
    float* outPtr[] = { out };
    double producerTime = 0.0, consumerTime = 0.0;
    std::uint64_t produced = 0;
    double last = -1.0, beforeLast = -1.0;
    long badSteps = 0, steps = 0;
    constexpr double wrap = 4096; // small enough for float to hold the ramp exactly
    while (consumerTime < seconds)
    {
        // Runs whichever side is due first on simulated time. A tie goes to the producer, so a
        // block is written before the first read.
        if (producerTime <= consumerTime)
        {
            for (int i = 0; i < block; ++i)
                in[i] = float(std::fmod(double(produced + (std::uint64_t) i), wrap));
            produced += block;
            link.Write(inPtr, block);
            producerTime += producerPeriod;
        }
        else
        {
            link.Read(outPtr, block);
            consumerTime += consumerPeriod;
            // The skip also leaves last at -1, so the first frame checked after settling is not
            // compared with a stale one.
            if (consumerTime < 1.0)
                continue; // settling
            for (int i = 0; i < block; ++i)
            {
                const double step = out[i] - last;
                // The two frames after the ramp wraps interpolate across the wrap; every other step is checked.
                const bool nearWrap = last >= wrap - 3 || beforeLast >= wrap - 3;
                if (last >= 0 && !nearWrap)
                {
                    ++steps;
                    // Compensation moves a step by about 0.0001, well inside the tolerance, while
                    // a repeated frame gives 0 and a missing one gives 2.
                    if (std::abs(step - 1.0) > 0.01)
                        ++badSteps;
                }
                beforeLast = last;
                last = out[i];
            }
        }
    }
    EXPECT_EQ(link.Overruns(), 0u);
    EXPECT_EQ(link.Underruns(), 0u);
    EXPECT_EQ(badSteps, 0);
    // Guards against passing with hardly a step checked. For 600 s, 599 s are examined, less a few
    // frames at each of some 7020 wraps, and the spare second of 48000 frames covers those.
    EXPECT_GT(steps, long(seconds - 2) * 48000);
    // The tolerance is half of the 100 ppm used below, so a link that stayed at a ratio of 1.0
    // would fail.
    EXPECT_NEAR(link.Ratio(), 1.0 + ppm * 1e-6, 50e-6);
}

TEST(AudioDeviceTypes, SubDeviceOffByAHundredPpmRunsTenMinutesWithoutDropOrRepeat)
{
    // Over 600 s, 100 ppm adds up to 2880 frames, or 45 blocks. Without compensation a fast
    // producer would overrun the link and a slow one would starve it, so both signs are run.
    for (double ppm : { 100.0, -100.0 })
    {
        SCOPED_TRACE(ppm);
        RunDrift(ppm, 600.0);
    }
}

} // namespace
} // namespace plexo
