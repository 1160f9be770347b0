#pragma once
// A thread of one's own that runs posted work in the order it was posted, one piece at a time, and ends once
// it has been idle a while; the next post starts it again. Every worker of the program that runs queued work
// off the caller's thread is one of these.
//
//     plexo::IdleEndingWorker worker({ "Device settings", 5000 });
//     worker.Post([] { SendOneSet(); });    // any thread: returns at once
//     worker.Wait();                         // until everything posted so far has run
//     // going away: what waits still runs (or is dropped, with dropWaitingAtEnd), then the thread is joined
//
// The contract: work runs in order, never two pieces at once, each exactly once; work posted just as the
// thread ends for idleness is run by the next thread, never lost and never run twice; the end joins the
// thread, and a thread that ended for idleness is joined by the next post or the end, outside the lock.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace plexo {

class IdleEndingWorker
{
public:
    using Work = std::function<void()>;

    struct Options
    {
        /** The thread's name, as the system shows it (15 characters kept). */
        std::string threadName = "Worker";
        /** How long the thread waits for work before it ends; negative: it waits until the end. */
        int idleEndMs = 5000;
        /** A post replaces the work that still waits (each piece replaces a whole file, say): at most one waits. */
        bool replaceWaiting = false;
        /** The end drops the work that has not started; otherwise it runs it before the thread is joined. */
        bool dropWaitingAtEnd = false;
    };

    explicit IdleEndingWorker(Options options);
    /** End(). */
    ~IdleEndingWorker();

    IdleEndingWorker(const IdleEndingWorker&) = delete;
    IdleEndingWorker& operator=(const IdleEndingWorker&) = delete;

    /** Hands work to the thread, starting it when none runs. False, with the work dropped, once End has begun.
        Any thread. */
    bool Post(Work work);

    /** Returns once every piece posted before the call has run (or been dropped by the end). Not on the
        worker's own thread. */
    void Wait();

    /** Whether nothing waits or runs. Any thread. */
    bool Idle() const;

    /** Whether the thread runs now (it has work, or has not been idle long enough to end). Any thread. */
    bool HasThread() const;

    /** Whether the calling thread is this worker's. */
    bool IsWorkerThread() const;

    /** Ends: the work that waits runs (or is dropped), the piece under way finishes, the thread is joined.
        Later posts are dropped. Not on the worker's own thread. */
    void End();

private:
    void Run();

    const Options options;
    mutable std::mutex lock;
    std::condition_variable wake;     // the thread waits on it for work
    std::condition_variable finished; // Wait waits on it for the queue to empty
    std::deque<Work> queue;           // under lock
    bool busy = false;                // under lock: a piece runs
    bool running = false;             // under lock: the thread runs and will look at the queue again
    bool sleeping = false;            // under lock: the thread waits for work (only then is it woken)
    bool ending = false;              // under lock
    int waiters = 0;                  // under lock: callers in Wait (only then are they told)
    std::thread::id workerId;         // under lock
    std::thread thread;               // under lock
};

} // namespace plexo
