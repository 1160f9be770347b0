// Writes handed off the window's thread: in order, a waiting one replaced by a newer one, none lost at the end,
// and the thread gone once idle.

#include "core/SerialWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(SerialWriter, WritesInOrderReplacesAWaitingWriteAndLosesNothing)
{
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, released = false;
    std::vector<int> written;
    std::thread::id poster = std::this_thread::get_id(), writerThread;
    {
        plexo::SerialWriter writer("Test writes");
        writer.Post([&] {
            std::unique_lock<std::mutex> hold(lock);
            writerThread = std::this_thread::get_id();
            held = true;
            changed.notify_all();
            changed.wait(hold, [&] { return released; });
            written.push_back(1);
        });
        {
            std::unique_lock<std::mutex> hold(lock);
            ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(60), [&] { return held; }));
        }
        // While the first is on the disk, the second waits and the third takes its place.
        writer.Post([&] { written.push_back(2); });
        writer.Post([&] { written.push_back(3); });
        {
            std::lock_guard<std::mutex> hold(lock);
            released = true;
        }
        changed.notify_all();
        writer.Wait();
        EXPECT_EQ(written, (std::vector<int> { 1, 3 }));
        EXPECT_NE(writerThread, poster);

        // Posted just before the end: still written.
        writer.Post([&] { written.push_back(4); });
    }
    EXPECT_EQ(written, (std::vector<int> { 1, 3, 4 }));
}

TEST(SerialWriter, TheThreadEndsWhenIdleAndComesBackForTheNextWrite)
{
    plexo::SerialWriter writer("Test writes", 20);
    EXPECT_FALSE(writer.HasThread());
    int written = 0;
    writer.Post([&] { ++written; });
    writer.Wait();
    EXPECT_EQ(written, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (writer.HasThread() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(writer.HasThread()) << "idle, the thread ends";
    writer.Post([&] { ++written; });
    writer.Wait();
    EXPECT_EQ(written, 2);
}

} // namespace
