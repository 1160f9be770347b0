// The block render on its own thread while the message thread changes everything the session, the views
// and the pads change: no allocation on the audio thread after warm-up, no data race (TSan preset).

#include "mixer/MixerTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <thread>
#include <vector>

using namespace plexo::test;

TEST(MixerRealtime, MessageThreadChangesWhileBlocksRun)
{
    constexpr int warmUpBlocks = 2000;
    constexpr int countedBlocks = 100000;

    MixerRig rig;
    rig.FeedChannelDC();
    Mixer& m = *rig;
    // As a device start leaves it: own channels, siblings and the ducking key.
    m.ownChannels[0] = kDeviceChannel1;
    m.ownChannels[1] = kDeviceChannel3;
    m.mixMinus[0]->sourceChannels = { 1 };
    m.mixMinus[6]->sourceChannels = { 1 };
    m.duckingKeyBuffer = &rig.Strip(kStreamMix, kDeviceChannel1).muteOutput;
    for (auto& [type, strip] : m.strips)
        strip->EnableDuckerFunction(type != kDeviceChannel1);

    std::atomic<bool> warm { false };
    std::atomic<bool> done { false };
    std::atomic<size_t> allocations { 0 };
    std::thread audio([&] {
        for (int i = 0; i < warmUpBlocks; ++i)
            rig.Block();
        warm = true;
        AllocationCounter counter;
        for (int i = 0; i < countedBlocks; ++i)
            rig.Block();
        allocations = counter.Count();
        done = true;
    });

    const MixTypePlexo routes[] = { kMix2, kMix1, static_cast<MixTypePlexo>(9), kStreamMix, kMix6, kMix4 };
    const MixerChannelTypePlexo channels[] = { kDeviceChannel1, kDeviceChannel2, kVirtualChannel1, kSoundsChannel };
    InputSourceSlotPlexo rightSlots[4];
    for (int i = 0; i < 4; ++i)
        rightSlots[i] = rig.Channel(channels[i]).rightInputSlot.Get();
    float meterSum = 0.0f;
    for (int step = 0; !done; ++step)
    {
        const bool on = (step / 7) % 2 == 1;
        const auto channel = channels[step % 4];
        const int mix = step % 7;
        switch (step % 12)
        {
        case 0: m.firstRouteMix.Set(routes[step % 6]); break;
        case 1: m.secondRouteMix.Set(routes[(step + 1) % 6]); break;
        case 2: m.thirdRouteMix.Set(routes[(step + 2) % 6]); break;
        case 3: rig.Strip(mix, channel).mute.Set(on); break;
        case 4: rig.Strip(mix, channel).level.Set(on ? 0.25f : 1.0f); break;
        case 5: rig.Strip(kStreamMix, channel).solo.Set(on); break;
        case 6:
            rig.mixerPads.censor.Set(on);
            rig.mixerPads.ducking.Set(!on);
            break;
        case 7:
            rig.mixerPads.trashTalk.Set(on);
            rig.mixerPads.backChannel.Set(!on);
            break;
        case 8:
            m.playbackToOutputs.Set(on);
            m.headphoneMute.Set(!on);
            m.monitorMute.Set(on);
            break;
        case 9: m.meterSources[static_cast<size_t>(channel)].store(on ? 0 : 1); break;
        case 10:
            rig.Channel(channel).directMonitor.Set(on);
            m.SetInputGain(channel, on ? 0.5f : 1.0f);
            // A layout change as a device start makes it: the right slot comes and goes.
            rig.Channel(channel).rightInputSlot.Set(on ? kInputNone : rightSlots[step % 4]);
            break;
        default:
            m.GetStreamMix().listenSource.Set(on ? StereoChannelStrip::BeforeLevel : StereoChannelStrip::AfterLevel);
            m.muteAllInputs.Set(on && step % 5 == 0);
            break;
        }
        for (const auto& [type, cells] : m.channelMeters)
            meterSum += cells[0].GetPeak() + cells[1].GetLevel();
        meterSum += m.masterMeter[0].GetPeak();
        if (step % 64 == 0)
            std::this_thread::yield();
    }
    audio.join();
    EXPECT_TRUE(warm.load());
    EXPECT_TRUE(std::isfinite(meterSum));
    if (PLEXO_COUNTING_ALLOCATIONS())
    {
        EXPECT_EQ(allocations.load(), 0u);
    }

    // The refused route value leaves each route on the bus it had.
    m.thirdRouteMix.Set(kMix3);
    m.thirdRouteMix.Set(static_cast<MixTypePlexo>(9));
    EXPECT_EQ(m.thirdRouteBus.load(), &m.GetMix(3));
    rig.Block();
}

TEST(MixerRealtime, BlockSizeChangesWhileBlocksRun)
{
    // A device of 2 inputs (the first virtual channel) and 2 outputs (the stream output) at 256 samples a
    // block, while the message thread changes the block size the mixer prepares for, as a device start does.
    constexpr int deviceBlock = 256;
    constexpr int changes = 300;
    const unsigned long sizes[] = { 64ul, 480ul, 128ul, 512ul, 256ul, 100ul };

    MixerRig rig;
    rig.deviceConfig.SetChannel(kVirtualChannel1, 0, 0, 2, 0, -1);
    rig.deviceConfig.SetChannel(6, 0, 0, 0, 2, -1);
    Mixer& m = *rig;
    std::vector<float> in(deviceBlock, 0.25f);
    std::vector<std::vector<float>> out(2, std::vector<float>(deviceBlock, 0.0f));
    const float* inputs[] = { in.data(), in.data() };
    float* outputs[] = { out[0].data(), out[1].data() };
    auto render = [&] { return m.Process(inputs, outputs, deviceBlock); };
    // The misfit of a block: how far its farthest sample is from the level.
    auto misfit = [&](float level) {
        float worst = 0.0f;
        for (const auto& channel : out)
            for (float s : channel)
                worst = std::max(worst, std::abs(s - level));
        return worst;
    };

    for (int i = 0; i < 250; ++i)
        ASSERT_TRUE(render());
    const float level = out[0].back();
    ASSERT_GT(std::abs(level), 0.1f) << "the channel reaches the stream output";
    ASSERT_LE(misfit(level), kTolerance);

    std::atomic<bool> done { false };
    std::atomic<int> rendered { 0 };
    std::atomic<float> worst { 0.0f };
    std::thread audio([&] {
        while (!done.load())
        {
            // A block the mixer refuses (the format is being changed) leaves the outputs to the callback.
            if (!render())
                continue;
            rendered.fetch_add(1);
            worst.store(std::max(worst.load(), misfit(level)));
        }
    });
    for (int step = 0; step < changes; ++step)
        rig.settings.blockSize.Set(sizes[static_cast<size_t>(step) % std::size(sizes)]);
    done = true;
    audio.join();

    EXPECT_LE(worst.load(), kTolerance) << "of " << rendered.load() << " blocks rendered during the changes";
    ASSERT_TRUE(render()) << "the last size renders";
    EXPECT_LE(misfit(level), kTolerance);
}
