#include "platform/audio/FakeAudioIODeviceType.h"

#include <gtest/gtest.h>

#include <atomic>

namespace plexo {
namespace {

struct CountingCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext&) override
    {
        lastIn = in;
        lastOut = out;
        ++blocks;
        samples += n;
        for (int c = 0; c < numOut; ++c)
            juce::FloatVectorOperations::fill(out[c], 0.25f, n);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override
    {
        ++starts;
        rate = device->getCurrentSampleRate();
        size = device->getCurrentBufferSizeSamples();
    }
    void audioDeviceStopped() override { ++stops; }

    const float* const* lastIn = nullptr;
    float* const* lastOut = nullptr;
    std::atomic<int> blocks { 0 };
    long long samples = 0;
    int starts = 0, stops = 0;
    double rate = 0;
    int size = 0;
};

class AudioDeviceTypesFake : public ::testing::Test
{
protected:
    FakeAudioIODevice* Open(FakeAudioIODeviceType::Script script, int bufferSize)
    {
        auto type = std::make_unique<FakeAudioIODeviceType>(std::move(script));
        auto* raw = type.get();
        manager.addAudioDeviceType(std::move(type));
        manager.addAudioCallback(&callback);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = setup.outputDeviceName = "TALO Plexo";
        setup.sampleRate = 48000.0;
        setup.bufferSize = bufferSize;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        EXPECT_EQ(manager.initialise(2, 2, nullptr, false, {}, &setup), "");
        return raw->GetLastDevice();
    }

    // The callback outlives the manager, whose destructor stops the device and tells the callback.
    CountingCallback callback;
    juce::AudioDeviceManager manager;
};

TEST_F(AudioDeviceTypesFake, FakeDeviceOpensAtTheAskedRateAndSizeAndPassesScriptedPointers)
{
    auto* device = Open({}, 64);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(manager.getCurrentAudioDevice(), device);
    EXPECT_EQ(device->getName(), "TALO Plexo");
    EXPECT_EQ(callback.starts, 1);
    EXPECT_EQ(callback.rate, 48000.0);
    EXPECT_EQ(callback.size, 64);

    juce::AudioBuffer<float> in(2, 64), out(2, 64);
    in.clear();
    out.clear();
    std::vector<const float*> ins { in.getReadPointer(0), in.getReadPointer(1) };
    std::vector<float*> outs { out.getWritePointer(0), out.getWritePointer(1) };
    device->SetBlockPointers(ins, outs);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(device->DriveBlock());
    EXPECT_EQ(callback.blocks.load(), 1000);
    EXPECT_EQ(callback.samples, 64000);
    EXPECT_EQ(callback.lastIn[0], ins[0]);
    EXPECT_EQ(callback.lastOut[1], outs[1]);
    EXPECT_EQ(out.getSample(1, 63), 0.25f);

    // Closing stops the device and then deletes it, so the stopped device is asked for a block before the close.
    device->stop();
    EXPECT_EQ(callback.stops, 1);
    EXPECT_FALSE(device->DriveBlock());
    manager.closeAudioDevice();
    EXPECT_EQ(callback.stops, 1);
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);
}

TEST_F(AudioDeviceTypesFake, FakeDeviceOffersScriptedSizesAndRunsOnItsOwnThread)
{
    FakeAudioIODeviceType::Script script;
    script.bufferSizes = { 128, 256 };
    auto* device = Open(script, 64);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getAvailableBufferSizes(), (juce::Array<int> { 128, 256 }));
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), 128);

    device->StartOwnThread();
    while (device->BlocksDriven() < 50)
        juce::Thread::yield();
    device->StopOwnThread();
    EXPECT_GE(callback.blocks.load(), 50);
}

} // namespace
} // namespace plexo
