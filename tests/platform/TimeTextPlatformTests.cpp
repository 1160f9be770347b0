/*
 * Pins down the Linux date and time text for one fixed instant, the removal of seconds from
 * strftime patterns, and the scope that swaps the global platform. The locale and zone tests
 * change the process environment first and construct LinuxTimeText afterwards, so it starts out
 * under the wanted settings. Environment and global platform are both process-wide state, which is
 * why scoped objects put them back before the next test runs.
 */
#include "platform/timetext/FakeTimeText.h"
#include "platform/timetext/LinuxTimeText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace plexo::timetext;

namespace {

/** Sets an environment variable for the life of the object. */
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : key(name)
    {
        if (const char* old = std::getenv(name))
        {
            hadValue = true;
            previous = old;
        }
        setenv(name, value, 1);
        // The C library keeps its own copy of the zone and localtime_r need not reread TZ, so the
        // new value is loaded here.
        tzset();
    }
    ~ScopedEnv()
    {
        if (hadValue)
            setenv(key.c_str(), previous.c_str(), 1);
        else
            unsetenv(key.c_str());
        tzset();
    }

private:
    std::string key;
    std::string previous;
    // Tells an unset variable from one set to an empty string, so the destructor can unset it
    // again.
    bool hadValue = false;
};

} // namespace

TEST(TimeText, LinuxInCLocaleAndUtc)
{
    ScopedEnv lc("LC_ALL", "C");
    ScopedEnv tz("TZ", "UTC");
    LinuxTimeText linuxText;
    const std::int64_t ms = 1797070500000; // 2026-12-12 10:15:00 UTC
    const auto t = linuxText.ToLocal(ms + 999);
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 12);
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(t.minute, 15);
    EXPECT_EQ(linuxText.ShortDate(t), "12/12/26");
    EXPECT_EQ(linuxText.ShortTime(t), "10:15");

    ScopedTimeTextPlatform scope(linuxText);
    EXPECT_EQ(GetTimeTextPlatform().ShortDate(t) + ", " + GetTimeTextPlatform().ShortTime(t), "12/12/26, 10:15");
}

TEST(TimeText, LinuxFollowsTheZone)
{
    ScopedEnv tz("TZ", "Asia/Kolkata");
    LinuxTimeText linuxText;
    const auto t = linuxText.ToLocal(1797070500000);
    // +05:30 where the zone data is installed; without it the C library falls back to UTC.
    if (t.hour != 10)
    {
        // 10:15 UTC plus 5:30 is 15:45.
        EXPECT_EQ(t.hour, 15);
        EXPECT_EQ(t.minute, 45);
    }
}

TEST(TimeText, SecondsLeaveTimePatterns)
{
    struct Case
    {
        const char* pattern;
        const char* expected;
    };
    // %T is short for %H:%M:%S, while %r expands to the second argument, the locale's 12-hour
    // pattern: %I:%M:%S %p without :%S is %I:%M %p.
    const Case cases[] = {
        { "%H:%M:%S", "%H:%M" }, { "%T", "%H:%M" },        { "%r", "%I:%M %p" },
        { "%H.%M.%S", "%H.%M" }, { "%H:%M", "%H:%M" },
        { "%p %I:%M:%S", "%p %I:%M" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinuxTimeText::TimePatternWithoutSeconds(c.pattern, "%I:%M:%S %p"), juce::String(c.expected))
            << c.pattern;
}

TEST(TimeText, ScopedPlatformRestoresThePrevious)
{
    FakeTimeText a;
    FakeTimeText b(60);
    {
        ScopedTimeTextPlatform outer(a);
        {
            ScopedTimeTextPlatform inner(b);
            EXPECT_EQ(&GetTimeTextPlatform(), &b);
        }
        EXPECT_EQ(&GetTimeTextPlatform(), &a);
    }
    EXPECT_NE(dynamic_cast<LinuxTimeText*>(&GetTimeTextPlatform()), nullptr);
}
