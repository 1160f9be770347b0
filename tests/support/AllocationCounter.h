#pragma once
// Counts heap allocations made on the calling thread while a counter is alive, through a global
// operator new hook. Used to show that audio-thread paths allocate nothing once warmed up.

#include <cstddef>

namespace plexo::test {

class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    /** Allocations on this thread since construction or the last Reset(). */
    std::size_t Count() const noexcept;
    void Reset() noexcept;
    /** Bytes requested through operator new on this thread since construction or the last Reset(). */
    std::size_t Bytes() const noexcept;

private:
    std::size_t start;
    std::size_t startBytes;
};

} // namespace plexo::test

namespace plexo::test {
/** False in sanitizer builds, whose runtimes own operator new: tests skip allocation checks there. */
bool AllocationCountingAvailable() noexcept;
} // namespace plexo::test

/** True where allocations are counted. Elsewhere (sanitizer builds) marks the running test skipped, with the
    reason (once), and gives false: the test goes on, so its other checks still run and can still fail it.
    Test code only (it reports through GoogleTest). */
#define PLEXO_COUNTING_ALLOCATIONS()                                                              \
    (::plexo::test::AllocationCountingAvailable()                                                 \
     || ([] {                                                                                     \
            if (!::testing::Test::IsSkipped())                                                    \
                GTEST_SKIP() << "allocation counting is off in sanitizer builds (their runtimes " \
                                "own operator new)";                                              \
        }(),                                                                                      \
         false))

/** Asserts that a statement allocates nothing on this thread (skipped where counting is unavailable). */
#define PLEXO_EXPECT_NO_ALLOCATION(statement)                                     \
    do                                                                            \
    {                                                                             \
        ::plexo::test::AllocationCounter plexoAllocCounter_;                      \
        statement;                                                                \
        if (PLEXO_COUNTING_ALLOCATIONS())                                         \
        {                                                                         \
            EXPECT_EQ(plexoAllocCounter_.Count(), 0u) << "allocated: " #statement; \
        }                                                                         \
    } while (false)
