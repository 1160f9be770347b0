/*
 * Joins several devices into one by laying their channels end to end in member order. Whatever
 * clocks it, the clock device's callback or the block clock's tick, enters RenderBlock, which
 * gathers the inputs, runs the one callback and hands the outputs back. Other devices run on their
 * own callbacks and meet the render only through a pair of DriftLinks. The calls go open, start,
 * stop, close; open builds the links and buffers that start and RenderBlock rely on. When nothing
 * needs real time and the outputs are silent, the software clock renders the same blocks in
 * bursts.
 */
#include "platform/audio/AggregateAudioIODevice.h"

#include "core/Clock.h"
#include "core/ThreadPriority.h"
#include "platform/audio/VirtualAudioDriver.h"

#include <algorithm>
#include <cmath>

namespace plexo {
namespace {

/** Below about -100 dBFS an output counts as silent. */
constexpr float quietPeak = 1.0e-5f;

// Sleeps until the schedule's next wake-up, then ticks all the blocks due by then in one call. The
// tick's answer decides whether the following sleep is for one block or a burst.
class SoftwareBlockClock : public AggregateBlockClock, private juce::Thread
{
public:
    // Linux shows thread names of up to 15 characters.
    SoftwareBlockClock() : juce::Thread("Audio clock") {}
    // run uses this class's members, so the thread must end before they are destroyed.
    ~SoftwareBlockClock() override { Stop(); }

    void Start(Tick t, double sampleRate, int blockSize) override
    {
        // The thread reads tick and periodMs without a lock, so an earlier run has to end before
        // they are replaced.
        Stop();
        tick = std::move(t);
        // 128 samples at 48000 Hz give about 2.67 ms. A rate of 0 is taken as 1, which avoids a
        // division by zero.
        periodMs = 1000.0 * blockSize / std::max(1.0, sampleRate);
        // Paced by its own waits, it ticks at its period at normal priority too where real-time is refused.
        // The thread takes its priority itself before its first tick, so no tick runs at the priority it
        // started with.
        startThread(juce::Thread::Priority::normal);
    }
    // Waits up to two seconds for a tick in progress to finish. Stopping also wakes a waiting
    // thread, so it need not sleep out its burst.
    void Stop() override { stopThread(2000); }

private:
    void run() override
    {
        ThreadPriority::ApplyToThisThread(ThreadPriority::Role::Mix);
        auto& clock = Clock::System();
        BlockSchedule schedule(periodMs, clock.NowMs());
        bool quiet = false;
        while (!threadShouldExit())
        {
            const double now = clock.NowMs();
            const double wakeAt = schedule.WakeAt(quiet);
            if (wakeAt > now)
            {
                // Whole milliseconds, rounded up: waking early would only wait again.
                wait(std::max(1, (int) std::ceil(wakeAt - now)));
                // The time is read again, because a wait can end early.
                continue;
            }
            if (const int blocks = schedule.TakeDue(now); blocks > 0)
                quiet = tick(blocks);
        }
    }

    Tick tick;
    double periodMs = 1.0;
};

} // namespace

BlockSchedule::BlockSchedule(double period, double startMs) noexcept
    : periodMs(std::max(1.0e-3, period)),
      burstBlocks(std::max(1, (int) std::lround(quietBurstMs / periodMs))),
      due(startMs)
{
}

// The first block is due at the start time itself. With 8-block bursts of 2.67 ms, lateness beyond
// 18 periods, 48 ms, counts as a stall: due moves to now and the loop returns a single block.
int BlockSchedule::TakeDue(double nowMs) noexcept
{
    // Quiet bursts run up to a burst late by design; ten periods more than that is a stall.
    if (due < nowMs - (burstBlocks + 10) * periodMs)
        due = nowMs;
    int blocks = 0;
    while (due <= nowMs)
    {
        due += periodMs;
        ++blocks;
    }
    return blocks;
}

// The burst's last block sets the time: 8 blocks of 2.67 ms wake 7 periods, about 18.7 ms, after
// the first is due, and TakeDue then returns all 8.
double BlockSchedule::WakeAt(bool quiet) const noexcept { return quiet ? due + (burstBlocks - 1) * periodMs : due; }

std::unique_ptr<AggregateBlockClock> MakeSoftwareBlockClock() { return std::make_unique<SoftwareBlockClock>(); }

// What ties one member to the render. A virtual member's Link stays empty, and the clock member's
// has a callback but no DriftLinks, since its samples are passed directly.
struct AggregateAudioIODevice::Link
{
    std::unique_ptr<DriftLink> in, out;
    std::unique_ptr<SubCallback> callback;
};

// Receives a sub-device's audio callback. The clock device drives the whole render from here;
// another device only leaves its input in one link and fetches its output from the other, at its
// own pace.
class AggregateAudioIODevice::SubCallback : public juce::AudioIODeviceCallback
{
public:
    SubCallback(AggregateAudioIODevice& a, Link& l, bool c) : aggregate(a), link(l), isClock(c) {}

    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext&) override
    {
        if (isClock)
        {
            aggregate.RenderBlock(in, out, n);
            return;
        }
        if (link.in != nullptr && numIn > 0)
            link.in->Write(in, n);
        if (link.out != nullptr && numOut > 0)
            link.out->Read(out, n);
    }
    // Nothing to prepare per device: the aggregate's start and stop tell the real callback
    // themselves.
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

private:
    AggregateAudioIODevice& aggregate;
    Link& link;
    const bool isClock;
};

// A clock index that is out of range or names a member without a device becomes -1, which selects
// the block clock. Both checks read `members`, not the moved-from `m`, so `members` must stay
// declared first.
AggregateAudioIODevice::AggregateAudioIODevice(const juce::String& name, const juce::String& typeName,
                                               std::vector<Member> m, int clock,
                                               std::unique_ptr<AggregateBlockClock> bc)
    : juce::AudioIODevice(name, typeName), members(std::move(m)),
      clockMember(clock >= 0 && clock < (int) members.size() && members[(size_t) clock].device != nullptr ? clock : -1),
      ownDevices(std::any_of(members.begin(), members.end(), [](const Member& m) { return m.device != nullptr; })),
      blockClock(std::move(bc))
{
    // stop uses the block clock even when a device is the clock, so there has to be one.
    if (blockClock == nullptr)
        blockClock = MakeSoftwareBlockClock();
}

AggregateAudioIODevice::~AggregateAudioIODevice() { close(); }

int AggregateAudioIODevice::TotalInputs() const
{
    int n = 0;
    for (const auto& m : members)
        n += m.numInputs;
    return n;
}

int AggregateAudioIODevice::TotalOutputs() const
{
    int n = 0;
    for (const auto& m : members)
        n += m.numOutputs;
    return n;
}

// Numbers run on across members: after a member with 2 outputs, the next one's first is "Output
// 3".
juce::StringArray AggregateAudioIODevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < TotalOutputs(); ++i)
        names.add("Output " + juce::String(i + 1));
    return names;
}

juce::StringArray AggregateAudioIODevice::getInputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < TotalInputs(); ++i)
        names.add("Input " + juce::String(i + 1));
    return names;
}

juce::BigInteger AggregateAudioIODevice::getActiveOutputChannels() const
{
    juce::BigInteger b;
    b.setRange(0, TotalOutputs(), true);
    return b;
}

juce::BigInteger AggregateAudioIODevice::getActiveInputChannels() const
{
    juce::BigInteger b;
    b.setRange(0, TotalInputs(), true);
    return b;
}

// The requested channel sets are ignored: each member opens with its full channel count, as
// getActiveInputChannels and getActiveOutputChannels report. A size of 0 becomes 128, and 8 is
// raised to 16. On a failure the members already opened are closed again and the error names the
// device.
juce::String AggregateAudioIODevice::open(const juce::BigInteger&, const juce::BigInteger&, double rate, int size)
{
    close();
    sampleRate = rate > 0 ? rate : 48000.0;
    blockSize = juce::jlimit(16, 4096, size > 0 ? size : getDefaultBufferSize());
    lastError.clear();
    links.clear();
    for (size_t i = 0; i < members.size(); ++i)
    {
        auto& m = members[i];
        // Allocated on its own because the SubCallback keeps a reference to it, which must hold
        // while the vector grows.
        auto link = std::make_unique<Link>();
        if (m.device != nullptr)
        {
            juce::BigInteger ins, outs;
            ins.setRange(0, m.numInputs, true);
            outs.setRange(0, m.numOutputs, true);
            const auto error = m.device->open(ins, outs, sampleRate, blockSize);
            if (error.isNotEmpty())
            {
                lastError = m.device->getName() + ": " + error;
                close();
                return lastError;
            }
            const bool isClock = (int) i == clockMember;
            if (!isClock)
            {
                // Room for the sub-device's own blocks, which need not match the aggregate's.
                const int subBlock = std::max(blockSize, m.device->getCurrentBufferSizeSamples());
                // For a 128-sample aggregate and a device running 512, capacity is 5120 and target
                // 1160 samples.
                const int capacity = 8 * subBlock + 1024;
                const int target = 2 * subBlock + blockSize + 8;
                if (m.numInputs > 0)
                    link->in = std::make_unique<DriftLink>(m.numInputs, capacity, target);
                if (m.numOutputs > 0)
                    link->out = std::make_unique<DriftLink>(m.numOutputs, capacity, target);
            }
            link->callback = std::make_unique<SubCallback>(*this, *link, isClock);
        }
        // Virtual members get an entry too, so that links[i] belongs to members[i].
        links.push_back(std::move(link));
    }
    inputs.setSize(std::max(1, TotalInputs()), blockSize);
    outputs.setSize(std::max(1, TotalOutputs()), blockSize);
    inputs.clear();
    outputs.clear();
    // The pointers are taken after setSize, which may move the samples. Their number is the true
    // channel count, while the buffers keep at least one channel.
    inputPointers.assign((size_t) TotalInputs(), nullptr);
    outputPointers.assign((size_t) TotalOutputs(), nullptr);
    for (int c = 0; c < TotalInputs(); ++c)
        inputPointers[(size_t) c] = inputs.getReadPointer(c);
    for (int c = 0; c < TotalOutputs(); ++c)
        outputPointers[(size_t) c] = outputs.getWritePointer(c);
    opened = true;
    return {};
}

void AggregateAudioIODevice::close()
{
    // Callbacks end before their devices close.
    stop();
    for (auto& m : members)
        if (m.device != nullptr)
            m.device->close();
    opened = false;
}

void AggregateAudioIODevice::start(juce::AudioIODeviceCallback* newCallback)
{
    if (!opened || newCallback == nullptr)
        return;
    stop();
    // The callback is prepared before it is published, and published before anything that could
    // render is started.
    newCallback->audioDeviceAboutToStart(this);
    callback.store(newCallback);
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].device != nullptr)
            members[i].device->start(links[i]->callback.get());
    if (clockMember < 0)
        blockClock->Start(
            [this](int numBlocks) {
                // Drops what earlier blocks recorded, so the answer covers only this tick.
                // RenderBlock cuts the total up again: 8 blocks of 128 are 1024 samples, rendered
                // in 8 passes.
                TakeQuiet();
                RenderBlock(nullptr, nullptr, numBlocks * blockSize);
                return TakeQuiet();
            },
            sampleRate, blockSize);
}

void AggregateAudioIODevice::stop()
{
    // Clock and devices stop first, so that no render is using the callback when it hears
    // audioDeviceStopped. The exchange hands the pointer out once, so a repeated stop does not
    // notify again.
    blockClock->Stop();
    for (auto& m : members)
        if (m.device != nullptr)
            m.device->stop();
    if (auto* old = callback.exchange(nullptr))
        old->audioDeviceStopped();
}

// The clock device may bring a size other than blockSize, and the internal buffers hold only
// blockSize. 300 samples at 128 are rendered as 128, 128 and 44, with `done` as the offset into
// the clock's own buffers.
void AggregateAudioIODevice::RenderBlock(const float* const* clockInputs, float* const* clockOutputs, int numSamples) noexcept
{
    auto* cb = callback.load(std::memory_order_acquire);
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min(blockSize, numSamples - done);
        if (cb == nullptr)
        {
            if (clockOutputs != nullptr && clockMember >= 0)
                for (int c = 0; c < members[(size_t) clockMember].numOutputs; ++c)
                    juce::FloatVectorOperations::clear(clockOutputs[c] + done, n);
            done += n;
            continue;
        }
        // First channel of the current member in the joined buffer. It must advance for every
        // member, including those that deliver silence, or later members would land on the wrong
        // channels.
        int inBase = 0;
        for (size_t i = 0; i < members.size(); ++i)
        {
            const auto& m = members[i];
            float* const* dest = inputs.getArrayOfWritePointers() + inBase;
            if (m.virtualIndex >= 0)
            {
                // Only what other applications play in; never what the console wrote.
                auto* applications = IsConsoleSideVirtualDevice(m.virtualIndex)
                                         ? VirtualAudioApplicationsOf(m.virtualIndex)
                                         : nullptr;
                if (applications != nullptr && m.numInputs > 0)
                    applications->Play(dest, m.numInputs, n);
                else
                    for (int c = 0; c < m.numInputs; ++c)
                        juce::FloatVectorOperations::clear(dest[c], n);
            }
            else if ((int) i == clockMember)
            {
                // A channel the device does not supply is cleared, otherwise the callback would
                // hear the block before.
                for (int c = 0; c < m.numInputs; ++c)
                    if (clockInputs != nullptr && clockInputs[c] != nullptr)
                        juce::FloatVectorOperations::copy(dest[c], clockInputs[c] + done, n);
                    else
                        juce::FloatVectorOperations::clear(dest[c], n);
            }
            else if (links[i]->in != nullptr)
                links[i]->in->Read(dest, n);
            inBase += m.numInputs;
        }

        const juce::AudioIODeviceCallbackContext context {};
        // The output buffer still holds the previous block, so the callback has to write every
        // output channel.
        cb->audioDeviceIOCallbackWithContext(inputPointers.data(), (int) inputPointers.size(), outputPointers.data(),
                                             (int) outputPointers.size(), n, context);

        int outBase = 0;
        for (size_t i = 0; i < members.size(); ++i)
        {
            const auto& m = members[i];
            const float* const* src = outputs.getArrayOfReadPointers() + outBase;
            if (m.virtualIndex >= 0)
            {
                // Out to the applications that record from the pair; the console never reads it back.
                if (IsConsoleSideVirtualDevice(m.virtualIndex) && m.numOutputs > 0)
                    if (auto* applications = VirtualAudioApplicationsOf(m.virtualIndex))
                        applications->Record(src, m.numOutputs, n);
            }
            else if ((int) i == clockMember)
            {
                for (int c = 0; c < m.numOutputs; ++c)
                    if (clockOutputs != nullptr && clockOutputs[c] != nullptr)
                        juce::FloatVectorOperations::copy(clockOutputs[c] + done, src[c], n);
            }
            else if (links[i]->out != nullptr)
                links[i]->out->Write(src, n);
            outBase += m.numOutputs;
        }
        // One loud block is enough until the next TakeQuiet, and with devices of its own the
        // aggregate is never quiet, so the scan is skipped in both cases. Maximum and minimum are
        // both needed: a signal wholly below zero has no positive peak.
        if (!loud && !ownDevices)
            for (auto* channel : outputPointers)
                if (juce::FloatVectorOperations::findMaximum(channel, n) > quietPeak
                    || -juce::FloatVectorOperations::findMinimum(channel, n) > quietPeak)
                {
                    loud = true;
                    break;
                }
        done += n;
    }
}

bool AggregateAudioIODevice::TakeQuiet() noexcept
{
    bool quiet = !ownDevices && !loud;
    loud = false;
    // Applications at the far side of a virtual pair play and record at the block rate.
    for (const auto& m : members)
        if (quiet && m.virtualIndex >= 0 && VirtualAudioApplicationsOf(m.virtualIndex) != nullptr)
            quiet = false;
    return quiet;
}

// Members without DriftLinks add nothing. Since open rebuilds the links, the totals cover the time
// since the last open.
std::uint64_t AggregateAudioIODevice::Overruns() const noexcept
{
    std::uint64_t n = 0;
    for (const auto& l : links)
        n += (l->in ? l->in->Overruns() : 0) + (l->out ? l->out->Overruns() : 0);
    return n;
}

std::uint64_t AggregateAudioIODevice::Underruns() const noexcept
{
    std::uint64_t n = 0;
    for (const auto& l : links)
        n += (l->in ? l->in->Underruns() : 0) + (l->out ? l->out->Underruns() : 0);
    return n;
}

} // namespace plexo
