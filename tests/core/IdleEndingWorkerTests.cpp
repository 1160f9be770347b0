// The one worker that runs posted work off the caller's thread and ends when idle: order, the wait, the idle
// end and a new start, posts racing the idle end from several threads (none lost, none run twice, never two
// pieces at once), and its two options (a newer post replaces a waiting one; the end drops what has not begun).

#include "core/IdleEndingWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using plexo::IdleEndingWorker;

bool PollUntil(const std::function<bool()>& condition, int limitMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(OneIdleEndingWorker, RunsInOrderWaitsEndsWhenIdleAndStartsAgain)
{
    IdleEndingWorker worker({ "Test worker", 20, false, false });
    EXPECT_FALSE(worker.HasThread()) << "no thread before the first post";
    std::vector<int> ran;
    std::thread::id runner;
    for (int i = 0; i < 100; ++i)
        worker.Post([&, i] {
            ran.push_back(i);
            runner = std::this_thread::get_id();
            EXPECT_TRUE(worker.IsWorkerThread());
        });
    worker.Wait();
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ran[std::size_t(i)], i);
    EXPECT_NE(runner, std::this_thread::get_id());
    EXPECT_FALSE(worker.IsWorkerThread());
    EXPECT_TRUE(worker.Idle());

    ASSERT_TRUE(PollUntil([&] { return !worker.HasThread(); })) << "ends once idle";
    worker.Post([&] { ran.push_back(100); });
    worker.Wait();
    EXPECT_EQ(ran.back(), 100) << "the next post starts it again";
}

// 3,000 posts from three threads, each pause long enough for the worker to end for idleness now and then, so
// posts meet the idle end in every order: every piece runs exactly once, never two at a time.
TEST(OneIdleEndingWorker, PostsRacingTheIdleEndAreNeitherLostNorRunTwice)
{
    IdleEndingWorker worker({ "Test worker", 0, false, false });
    constexpr int kPerThread = 1000;
    std::vector<std::atomic<int>> runs(3 * kPerThread);
    std::atomic<int> inside { 0 }, overlaps { 0 };
    std::vector<std::thread> posters;
    for (int p = 0; p < 3; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPerThread; ++i)
            {
                const int id = p * kPerThread + i;
                worker.Post([&, id] {
                    if (inside.fetch_add(1) != 0)
                        ++overlaps;
                    runs[std::size_t(id)].fetch_add(1);
                    inside.fetch_sub(1);
                });
                if (i % 7 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    for (auto& t : posters)
        t.join();
    worker.Wait();
    int lost = 0, twice = 0;
    for (const auto& r : runs)
    {
        lost += r.load() == 0 ? 1 : 0;
        twice += r.load() > 1 ? 1 : 0;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(overlaps.load(), 0) << "two pieces ran at once";
}

TEST(OneIdleEndingWorker, TheEndRunsOrDropsWhatWaitsAndANewerWriteReplacesAWaitingOne)
{
    for (const bool drop : { false, true })
    {
        std::atomic<bool> release { false }, begun { false };
        std::atomic<int> ran { 0 };
        {
            IdleEndingWorker worker({ "Test worker", -1, false, drop });
            worker.Post([&] {
                begun = true;
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++ran;
            });
            for (int i = 0; i < 5; ++i)
                worker.Post([&] { ++ran; });
            ASSERT_TRUE(PollUntil([&] { return begun.load(); })); // the end finds the first piece under way
            std::thread releaser([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                release = true;
            });
            worker.End(); // the piece under way finishes either way
            releaser.join();
            EXPECT_FALSE(worker.Post([&] { ++ran; })) << "nothing is taken after the end";
        }
        EXPECT_EQ(ran.load(), drop ? 1 : 6) << (drop ? "dropping" : "running") << " what waits at the end";
    }

    // Whole-file writes: while one is under way, only the newest of those posted meanwhile runs after it.
    std::atomic<bool> release { false };
    std::vector<int> written;
    std::mutex lock;
    IdleEndingWorker writer({ "Test writer", 5000, true, false });
    writer.Post([&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> hold(lock);
        written.push_back(0);
    });
    ASSERT_TRUE(PollUntil([&] { return !writer.Idle() && writer.HasThread(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the first write is under way by now, or soon
    for (int i = 1; i <= 4; ++i)
        writer.Post([&, i] {
            std::lock_guard<std::mutex> hold(lock);
            written.push_back(i);
        });
    release = true;
    writer.Wait();
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), 4) << "the newest write is the last one made";
    EXPECT_LE(written.size(), 2u) << "the writes that waited were replaced";
}

} // namespace
