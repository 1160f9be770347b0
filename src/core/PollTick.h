#pragma once
// One tick for periodic polls that would otherwise each keep a timer or a thread of their own (the HID scan,
// the audio device lists, the power watcher). One thread wakes at the tick's period; a poll runs at every
// n-th tick, n being its own period over the tick's (rounded up). A poll runs on the tick's thread, or on
// the message thread: those of one tick go over in one posted message, and a poll whose last message has
// not run yet is not posted again.
//
// Without Start() nothing ticks by itself: Tick() is the tick, so tests tick by hand. Called on the message
// thread, Tick() runs the message-thread polls at once instead of posting them.

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plexo {

class PollTick final : private juce::Thread
{
public:
    enum class On
    {
        messageThread,
        tickThread
    };

    static constexpr int kDefaultPeriodMs = 250;

    explicit PollTick(int periodMs = kDefaultPeriodMs);
    /** Ends the tick's thread; registrations must be gone by then. */
    ~PollTick() override;

    PollTick(const PollTick&) = delete;
    PollTick& operator=(const PollTick&) = delete;

    /** Ticks every period on a thread of its own from now on. */
    void Start();

    int PeriodMs() const noexcept { return periodMs; }

    struct Entry;

    /** A poll's place on the tick; the poll never runs again once this is gone (a run under way on the
        tick's thread is waited for, unless it is that run that removes it). */
    class Registration
    {
    public:
        Registration(PollTick& tick, std::shared_ptr<Entry> entry);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        PollTick& tick;
        std::shared_ptr<Entry> entry;
    };

    /** The poll runs every `everyMs` (every tick at most), first at the end of its first period. */
    [[nodiscard]] std::unique_ptr<Registration> Add(int everyMs, On where, std::function<void()> poll);

    /** One tick: the polls whose turn it is run. */
    void Tick();

private:
    void run() override;
    void Remove(const std::shared_ptr<Entry>& entry);

    const int periodMs;
    std::mutex lock; // guards entries and the entries' countdowns
    std::vector<std::shared_ptr<Entry>> entries;
    std::mutex runLock; // held while the tick's thread runs its polls
    std::atomic<std::thread::id> ticking {};
};

} // namespace plexo
