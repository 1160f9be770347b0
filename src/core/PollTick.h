#pragma once
// One tick for periodic polls that would otherwise each keep a timer or a thread of their own (the HID scan,
// the audio device lists, the power watcher). One thread wakes at the tick's period; a poll runs at every
// n-th tick, n being its own period over the tick's (rounded up). A poll runs on the tick's thread, or on
// the message thread: those of one tick go over in one posted message, and a poll whose last message has
// not run yet is not posted again.
//
// Without Start() nothing ticks by itself: Tick() is the tick, so tests tick by hand. Called on the message
// thread, Tick() runs the message-thread polls at once instead of posting them.
//
// The contract of a poll on the tick's thread: it never waits for the message thread (no MessageManagerLock,
// no blocking call onto it, no wait for something only the message thread does, no lock the message thread
// may hold while it removes a registration). Removing a registration waits for that poll's run under way,
// and removals are made on the message thread (an owner going away, a device detached, quit): a poll
// waiting for the message thread while it removes that poll would wait for ever. Such a poll posts its work
// instead (callAsync, guarded against its owner being gone) or registers On::messageThread. A removal never
// waits for another poll than its own, and a poll that removes itself does not wait at all. A removal that
// has waited kStuckRemovalMs for one run calls the contract broken: a debug build stops at a jassert, every
// build writes it to the log and counts it (StuckRemovals()); it then waits on, as the owner must not go
// while its poll runs.

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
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
    /** How long a removal waits for its poll's run before it calls the contract broken: far beyond any poll
        that keeps it (a poll is a few reads), far below a user's patience. */
    static constexpr int kStuckRemovalMs = 2000;

    explicit PollTick(int periodMs = kDefaultPeriodMs, int stuckRemovalMs = kStuckRemovalMs);
    /** Ends the tick's thread; registrations must be gone by then. */
    ~PollTick() override;

    PollTick(const PollTick&) = delete;
    PollTick& operator=(const PollTick&) = delete;

    /** Ticks every period on a thread of its own from now on. */
    void Start();

    int PeriodMs() const noexcept { return periodMs; }

    struct Entry;

    /** A poll's place on the tick; the poll never runs again once this is gone (its run under way on the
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

    /** How many removals, of any tick, found their poll breaking the contract so far. Any thread. */
    static int StuckRemovals() noexcept;

private:
    void run() override;
    void Remove(const std::shared_ptr<Entry>& entry);

    const int periodMs;
    const int stuckRemovalMs;
    std::mutex lock; // guards entries and the entries' countdowns and run marks
    std::condition_variable runEnded; // a poll's run on the tick's thread ended
    std::vector<std::shared_ptr<Entry>> entries;
    std::mutex runLock; // held while one Tick runs its tick-thread polls (ticks never overlap); never by removals
    std::atomic<std::thread::id> ticking {};
};

} // namespace plexo
