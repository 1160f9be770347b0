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
    /** Renders numBlocks blocks back to back and tells whether the aggregate may be paced coarsely: nothing it
        renders leaves the process in real time (no sub-device of its own, no applications at a virtual pair)
        and its outputs were silent. */
    using Tick = std::function<bool(int numBlocks)>;

    virtual ~AggregateBlockClock() = default;
    /** Starts calling tick at the block period; tick runs on the clock's thread. */
    virtual void Start(Tick tick, double sampleRate, int blockSize) = 0;
    virtual void Stop() = 0;
};

/** The block clock's timetable. Every block has its due time, one period after the one before; none is
    skipped or added, so the rendered stream is the same however the blocks are grouped. While the aggregate
    is quiet, the clock wakes once for a burst of blocks instead of once a block: the same blocks, rendered
    up to a burst late, for a fraction of the wake-ups. */
class BlockSchedule
{
public:
    /** Bursts while quiet span about this long: well inside the 50 ms at which views read the meters. */
    static constexpr double quietBurstMs = 20.0;

    BlockSchedule(double periodMs, double startMs) noexcept;

    /** The blocks due at nowMs, taken off the timetable. After a long stall (the machine suspended) the
        missed blocks are dropped and the timetable starts again from now instead of catching up at once. */
    int TakeDue(double nowMs) noexcept;
    /** When to wake next: when the next block is due, or while quiet, when a whole burst is. */
    double WakeAt(bool quiet) const noexcept;

    double PeriodMs() const noexcept { return periodMs; }

private:
    double periodMs;
    int burstBlocks;
    double due; // of the next block
};

/** A thread that ticks at the block period of the monotonic clock. */
std::unique_ptr<AggregateBlockClock> MakeSoftwareBlockClock();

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

    /** Whether the blocks rendered since the last call were all silent on every output; clears the record. */
    bool TakeQuiet() noexcept;

    std::uint64_t Overruns() const noexcept;
    std::uint64_t Underruns() const noexcept;

private:
    struct Link;
    class SubCallback;

    int TotalInputs() const;
    int TotalOutputs() const;

    std::vector<Member> members;
    const int clockMember;
    const bool ownDevices; // some member is a device of its own: its links need the aggregate at the block rate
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
    bool loud = false; // some output of a block since the last TakeQuiet was not silent
};

} // namespace plexo
