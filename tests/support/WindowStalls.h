#pragma once
// How long the window's thread keeps messages waiting: a thread of its own posts a message every few
// milliseconds, and each message notes how long it waited to run, less what the window's thread itself waited
// for a processor meanwhile (a busy machine's share, not the program's). A message's wait is measured from its
// post, so neither the posting thread's nor the toolkit's timer thread's pace enters the figure.

#include "OwnTime.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace plexo::test {

class WindowStalls
{
public:
    /** Starts measuring; made on the window's thread. */
    WindowStalls()
    {
        ticker = std::thread([this, window = ThisThreadId()] {
            std::unique_lock<std::mutex> hold(lock);
            while (!stopping)
            {
                const auto posted = std::chrono::steady_clock::now();
                const int64_t readyAtPost = ReadyWaitNs(window);
                const int postedIn = epoch;
                juce::MessageManager::callAsync([this, posted, readyAtPost, postedIn, alive = alive] {
                    if (!*alive || postedIn != epoch)
                        return;
                    const auto waited = std::chrono::steady_clock::now() - posted
                                        - std::chrono::nanoseconds(ReadyWaitNs() - readyAtPost);
                    longest = std::max(longest, std::chrono::duration<double, std::milli>(waited).count());
                });
                changed.wait_for(hold, std::chrono::milliseconds(5), [this] { return stopping; });
            }
        });
    }
    ~WindowStalls()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        changed.notify_all();
        ticker.join();
        *alive = false;
    }
    WindowStalls(const WindowStalls&) = delete;
    WindowStalls& operator=(const WindowStalls&) = delete;

    /** The longest wait of a message so far, in ms (window's thread). */
    double LongestMs() const { return longest; }

    /** Starts measuring afresh: messages posted before count for nothing (window's thread). */
    void Reset()
    {
        NextEpoch();
        longest = 0.0;
    }

    /** Runs `wait`, the test's own wait on the window's thread, and measures on from its end: the messages it
        kept waiting count for nothing (window's thread). */
    template <typename Wait>
    void Excluding(Wait&& wait)
    {
        wait();
        NextEpoch();
    }

private:
    void NextEpoch()
    {
        std::lock_guard<std::mutex> hold(lock);
        ++epoch;
    }

    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    int epoch = 0; // written under `lock` on the window's thread; read there, and under `lock` by the ticker
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    double longest = 0.0;
    std::thread ticker;
};

} // namespace plexo::test
