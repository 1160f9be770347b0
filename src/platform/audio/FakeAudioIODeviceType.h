#pragma once
// A JUCE device type whose devices run only when told: each block is driven by the test thread (DriveBlock)
// or by a thread of the device's own. Device names, sample rates, buffer sizes and the channel pointers a
// block passes are scripted.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

namespace plexo {

class FakeAudioIODevice;

/** What a fake device type offers. */
struct FakeAudioDeviceScript
{
    juce::StringArray deviceNames { "TALO Plexo" };
    juce::Array<double> sampleRates { 48000.0 };
    juce::Array<int> bufferSizes { 64 };
    int numInputChannels = 2;
    int numOutputChannels = 2;
};

class FakeAudioIODeviceType : public juce::AudioIODeviceType
{
public:
    using Script = FakeAudioDeviceScript;

    static constexpr const char* kTypeName = "Fake";

    explicit FakeAudioIODeviceType(Script script = {});
    ~FakeAudioIODeviceType() override;

    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames = false) const override;
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** The most recently created device that still exists, or nullptr. Message thread. */
    FakeAudioIODevice* GetLastDevice() const;

private:
    friend class FakeAudioIODevice;
    Script script;
    std::vector<FakeAudioIODevice*> devices;
};

class FakeAudioIODevice : public juce::AudioIODevice, private juce::Thread
{
public:
    FakeAudioIODevice(FakeAudioIODeviceType& type, const juce::String& name);
    ~FakeAudioIODevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override { return script.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return script.bufferSizes; }
    int getDefaultBufferSize() override { return script.bufferSizes.isEmpty() ? 64 : script.bufferSizes[0]; }
    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                      int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Replaces the channel pointers the next blocks pass (one per active channel); empty lists restore the
        device's own buffers. Call while no block runs. */
    void SetBlockPointers(std::vector<const float*> inputs, std::vector<float*> outputs);
    /** Runs one block on the calling thread; false when the device is not started. */
    bool DriveBlock();
    /** Runs blocks on a thread of the device's own, back to back, until stopped. */
    void StartOwnThread();
    void StopOwnThread();

    int BlocksDriven() const noexcept { return blocks.load(); }

private:
    friend class FakeAudioIODeviceType;
    void run() override;
    void PreparePointers();

    FakeAudioIODeviceType* type;
    const FakeAudioIODeviceType::Script script;
    bool opened = false;
    double sampleRate = 0.0;
    int bufferSize = 0;
    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioBuffer<float> inputBuffer, outputBuffer;
    std::vector<const float*> inputPointers, scriptedInputs;
    std::vector<float*> outputPointers, scriptedOutputs;
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::atomic<int> blocks { 0 };
};

} // namespace plexo
