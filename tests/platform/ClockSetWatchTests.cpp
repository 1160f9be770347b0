#include "platform/clock/ClockSetWatch.h"

#include "SetTheClock.h"
#include "WithoutRights.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::atomic<int>& count, int value, std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (count.load() < value && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    return count.load() >= value;
}

} // namespace

// Each set of the clock is told once, while the clock's own run is not; the watch needs no rights to watch
// (a plain user's program is told of a set made by the time service), and it ends at once.
TEST(ClockSetWatch, TellsOfEachSetOfTheClockAndOfNothingElse)
{
    if (!plexo::test::IsChildWithoutRights())
    {
        const auto run = plexo::test::RunThisTestWithoutRights();
        EXPECT_TRUE(run.Passed()) << run.output << run.errors;
    }

    std::atomic<int> sets { 0 };
    auto watch = std::make_unique<plexo::platform::ClockSetWatch>([&sets] { ++sets; });
    ASSERT_TRUE(watch->IsWatching());
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sets.load(), 0) << "told of a set nobody made";

    if (plexo::test::IsChildWithoutRights())
        return; // this user may not set the clock
    if (!plexo::test::SetTheClockToItself())
        GTEST_SKIP() << "this machine lets no process set its clock";
    EXPECT_TRUE(WaitFor(sets, 1, 2000ms));
    ASSERT_TRUE(plexo::test::SetTheClockToItself());
    EXPECT_TRUE(WaitFor(sets, 2, 2000ms));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sets.load(), 2);

    const auto start = std::chrono::steady_clock::now();
    watch.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
}
