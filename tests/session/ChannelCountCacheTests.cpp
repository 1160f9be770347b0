// The channel-count cache: answers come from the query thread, a device whose audio device is not there is
// asked again, and a refresh while a read is out reads once more after it.

#include "session/ChannelCountCache.h"

#include <gtest/gtest.h>

#include <atomic>

namespace plexo::test {

class ChannelCountCacheTest : public ::testing::Test
{
protected:
    AudioQueries queries { "Count reads" };
    std::atomic<int> reads { 0 };
    std::atomic<bool> present { true };
    std::atomic<int> inputs { 1 };
    int changes = 0;
    ChannelCountCache cache { [this](std::uint16_t, const juce::String&) -> std::optional<ChannelCounts> {
                                 ++reads;
                                 if (!present)
                                     return std::nullopt;
                                 return ChannelCounts { inputs.load(), 2 };
                             },
                              queries };
    sigslot::scoped_connection watch = cache.Changed.connect([this](std::uint16_t, juce::String) { ++changes; });
};

TEST_F(ChannelCountCacheTest, CountsArriveLaterAndAreKept)
{
    EXPECT_FALSE(cache.Find(35, "A").has_value());
    queries.Flush();
    ASSERT_EQ(cache.Find(35, "A"), (ChannelCounts { 1, 2 }));
    EXPECT_EQ(changes, 1);
    queries.Flush();
    EXPECT_EQ(reads, 1) << "known counts are not read again";

    // A refresh keeps what is known until the answer; an unchanged answer is not announced.
    cache.Refresh(35, "A");
    EXPECT_EQ(cache.Find(35, "A"), (ChannelCounts { 1, 2 }));
    queries.Flush();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(changes, 1);
}

TEST_F(ChannelCountCacheTest, AMissingAudioDeviceIsAskedAgainWhenNextWanted)
{
    present = false;
    EXPECT_FALSE(cache.Find(35, "B").has_value());
    queries.Flush();
    // The audio device has come meanwhile. It is set before the next Find, whose read the query thread may
    // run at once, so that read sees it.
    present = true;
    EXPECT_FALSE(cache.Find(35, "B").has_value()); // asks again; the answer comes later
    queries.Flush();
    EXPECT_EQ(cache.Find(35, "B"), (ChannelCounts { 1, 2 }));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(changes, 1);
}

TEST_F(ChannelCountCacheTest, ARefreshWhileAReadIsOutReadsOnceMoreAfterIt)
{
    cache.Refresh(35, "C");
    inputs = 2; // the device changed after the first read may have run
    cache.Refresh(35, "C");
    cache.Refresh(35, "C");
    queries.Flush();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(cache.Find(35, "C"), (ChannelCounts { 2, 2 }));
}

} // namespace plexo::test
