#pragma once
// How long a thread was held apart from how busy the machine is: wall time less the time the thread stood
// ready to run, waiting for a processor (the kernel's per-thread schedstat). A test bounding what the program
// makes its window's thread wait measures the program's holding of it, whatever else the machine runs: a wait
// on a lock, a device, a disk or the display server still counts in full, and so does the thread's own work.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plexo::test {

/** The calling thread's kernel id. */
inline pid_t ThisThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

/** Nanoseconds a thread has spent ready but not running since it started; 0 where the kernel does not say.
    By default the calling thread; else a thread of this process, or of another (`process`). */
inline int64_t ReadyWaitNs(pid_t thread = 0, pid_t process = 0)
{
    const std::string path = thread == 0 ? std::string("/proc/thread-self/schedstat")
                             : process == 0 ? "/proc/self/task/" + std::to_string(thread) + "/schedstat"
                                            : "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/schedstat";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return 0;
    unsigned long long running = 0, waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
    std::fclose(file);
    return read == 2 ? static_cast<int64_t>(waiting) : 0;
}

/** A thread's time from a start on: its wall time, and that less what it waited for a processor. */
class OwnTime
{
public:
    explicit OwnTime(pid_t thread = 0) : thread(thread) { Restart(); }

    void Restart()
    {
        wallStart = std::chrono::steady_clock::now();
        readyStart = ReadyWaitNs(thread);
    }
    double WallMs() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    }
    /** What the program held the thread for: the wall time less the machine's share. */
    double HeldMs() const
    {
        // A wait under way at the start is counted whole when it ends: never more than the time since.
        const double wall = WallMs();
        const double ready = static_cast<double>(ReadyWaitNs(thread) - readyStart) / 1.0e6;
        return wall - std::min(ready, wall);
    }

private:
    pid_t thread;
    std::chrono::steady_clock::time_point wallStart;
    int64_t readyStart = 0;
};

/** The X server of a display-bound test (its own, started by own-display.sh), or 0 when not known. */
inline pid_t DisplayServerPid()
{
    const char* named = std::getenv("PLEXO_TEST_XSERVER_PID");
    return named != nullptr ? static_cast<pid_t>(std::atoi(named)) : 0;
}

/** For a path through threads of several processes (a click through the X server into a program's window
    thread; an export's worker and the window that shows its progress): notes, every millisecond, how long each
    of them has stood ready waiting for a processor, so that a test can tell the machine's share of a time from
    the program's. The sampler runs at `fifoPriority` when given and granted, so that a loaded machine does not
    make its notes late. */
class ReadyWaitSampler
{
public:
    struct Thread
    {
        pid_t process = 0;
        pid_t thread = 0;
    };
    using Moment = std::chrono::steady_clock::time_point;

    ReadyWaitSampler(std::vector<Thread> watched, int fifoPriority = 0) : threads(std::move(watched))
    {
        sampler = std::thread([this, fifoPriority] {
            if (fifoPriority > 0)
            {
                sched_param above {};
                above.sched_priority = fifoPriority;
                pthread_setschedparam(pthread_self(), SCHED_FIFO, &above);
            }
            while (!stop.load())
            {
                Sample sample { std::chrono::steady_clock::now(), {} };
                for (const auto& t : threads)
                    sample.readyNs.push_back(ReadyWaitNs(t.thread, t.process));
                {
                    std::lock_guard<std::mutex> hold(lock);
                    samples.push_back(std::move(sample));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~ReadyWaitSampler()
    {
        stop = true;
        sampler.join();
    }

    /** The most that any one of the threads surely stood ready between two moments, in milliseconds: from the
        first note at or after `from` to the last at or before `to`. Where the threads wait one after another
        on the path, the machine's share is at least this; it is never more than what they waited.
        The kernel counts a wait when the thread runs again, so a wait that began before `from` is counted
        whole at its end: each note's growth is taken only as far as it can lie after `from`. */
    double ReadyMsBetween(Moment from, Moment to) const
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto first = std::lower_bound(samples.begin(), samples.end(), from,
                                            [](const Sample& s, Moment m) { return s.at < m; });
        auto last = std::upper_bound(samples.begin(), samples.end(), to,
                                     [](Moment m, const Sample& s) { return m < s.at; });
        if (first == samples.end() || last == samples.begin())
            return 0.0;
        --last;
        if (last <= first)
            return 0.0;
        int64_t most = 0;
        for (size_t t = 0; t < threads.size(); ++t)
        {
            int64_t inside = 0;
            for (auto note = first + 1; note <= last; ++note)
            {
                const int64_t grown = note->readyNs[t] - (note - 1)->readyNs[t];
                const int64_t since = std::chrono::duration_cast<std::chrono::nanoseconds>(note->at - from).count();
                inside += std::min(grown, since);
            }
            most = std::max(most, inside);
        }
        return static_cast<double>(most) / 1.0e6;
    }

private:
    struct Sample
    {
        Moment at;
        std::vector<int64_t> readyNs; // per thread, in the order given
    };
    std::vector<Thread> threads;
    mutable std::mutex lock;
    std::vector<Sample> samples;
    std::atomic<bool> stop { false };
    std::thread sampler;
};

} // namespace plexo::test
