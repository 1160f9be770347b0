#pragma once
// The program's aggregate device as a JUCE device: one callback over the channels of several sub-devices.
//
// The virtual driver's devices live inside the aggregate: their inputs carry only what other applications play
// into them, and what the console writes to them goes out to those applications, never back to the console's
// own inputs (VirtualAudioDriver.h). Every other sub-device is a JUCE device of its own,
// joined through drift-compensated links. The aggregate runs on the clock of its clock sub-device (the
// monitor output) when it has one, else on a block clock: a software clock, or one a test ticks by hand.

#include "platform/audio/DriftLink.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <vector>

namespace plexo {

/** What ticks the aggregate when no sub-device clocks it. */
class AggregateBlockClock
{
public:
    virtual ~AggregateBlockClock() = default;
    /** Starts calling tick once per block period; tick runs on the clock's thread. */
    virtual void Start(std::function<void()> tick, double sampleRate, int blockSize) = 0;
    virtual void Stop() = 0;
};

/** A thread that ticks at the block period of the monotonic clock. */
std::unique_ptr<AggregateBlockClock> MakeSoftwareBlockClock();

/** A clock the caller ticks (tests and benchmarks). */
class ManualBlockClock : public AggregateBlockClock
{
public:
    void Start(std::function<void()> t, double, int) override { tick = std::move(t); }
    void Stop() override { tick = nullptr; }
    bool Tick()
    {
        if (!tick)
            return false;
        tick();
        return true;
    }

private:
    std::function<void()> tick;
};

class AggregateAudioIODevice : public juce::AudioIODevice
{
public:
    struct Member
    {
        int virtualIndex = -1; // a virtual driver device, or
        std::unique_ptr<juce::AudioIODevice> device; // a JUCE device of its own
        int numInputs = 0;
        int numOutputs = 0;
        bool driftCompensation = true;
    };

    /** clockMember: index of the member whose device clocks the aggregate, -1 for the block clock. */
    AggregateAudioIODevice(const juce::String& name, const juce::String& typeName, std::vector<Member> members,
                           int clockMember, std::unique_ptr<AggregateBlockClock> blockClock);
    ~AggregateAudioIODevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512 }; }
    int getDefaultBufferSize() override { return 128; }
    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                      int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override { return blockSize; }
    int getInputLatencyInSamples() override { return blockSize; }

    /** One block of the aggregate: gathers the inputs, runs the callback, spreads the outputs. Called by the
        clock; with a clock sub-device its own channel pointers are used for its channels. */
    void RenderBlock(const float* const* clockInputs, float* const* clockOutputs, int numSamples) noexcept;

    std::uint64_t Overruns() const noexcept;
    std::uint64_t Underruns() const noexcept;

private:
    struct Link;
    class SubCallback;

    int TotalInputs() const;
    int TotalOutputs() const;

    std::vector<Member> members;
    const int clockMember;
    std::unique_ptr<AggregateBlockClock> blockClock;
    std::vector<std::unique_ptr<Link>> links; // one per member
    bool opened = false;
    double sampleRate = 48000.0;
    int blockSize = 128;
    juce::String lastError;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    juce::AudioBuffer<float> inputs, outputs;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
};

} // namespace plexo
