/*
 * Checks how FormatDuration and FormatDateTime turn seconds and times into text. The date tests
 * put a FakeTimeText in place through ScopedTimeTextPlatform, so the expected strings depend on
 * neither the machine's locale nor its zone. Local builds the input times, and the last argument
 * of FormatDateTime picks the date alone (0) or date and time (1).
 */
#include "audio/formats/TimeTexts.h"
#include "platform/timetext/FakeTimeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using plexo::timetext::FakeTimeText;
using plexo::timetext::ScopedTimeTextPlatform;

namespace {

struct DurationCase
{
    float seconds;
    bool tenths;
    bool forceHours;
    const char* expected;
};

juce::Time Local(int year, int month, int day, int hour, int minute)
{
    // The fake's zone is UTC unless told otherwise.
    std::tm tm{};
    // The tm fields count years from 1900 and months from 0, so December 2026 goes in as 126 and
    // 11.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return juce::Time(static_cast<juce::int64>(timegm(&tm)) * 1000);
}

} // namespace

TEST(TimeText, FormatDurationTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Fractions are cut, not rounded: 59.99 stays at 00:59 and 62.35 gives 01:02.3. Negative,
    // infinite and NaN input reads as zero.
    const DurationCase cases[] = {
        { 59.99f, false, false, "00:59" },     { 3600.0f, false, false, "1:00:00" },
        { 5.0f, false, true, "0:00:05" },      { 62.35f, true, false, "01:02.3" },
        { 36000.0f, false, false, "10:00:00" }, { -1.0f, false, false, "00:00" },
        { nan, false, false, "00:00" },         { inf, false, false, "00:00" },
        { -inf, true, false, "00:00.0" },       { 187.0f, false, true, "0:03:07" },
        { 0.0f, true, false, "00:00.0" },       { 360000.0f, false, false, "100:00:00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds, c.tenths, c.forceHours), juce::String(c.expected))
            << c.seconds << " tenths=" << c.tenths << " hours=" << c.forceHours;
}

TEST(TimeText, HugeDurationsClampInsteadOfWrapping)
{
    // This is 1e20 ms, above the 1.8e19 that 64 bits hold.
    const auto text = FormatDuration(1.0e17f, false, false);
    // 2^64 - 1 ms is 5124095576030 hours and some.
    EXPECT_TRUE(text.startsWith("5124095576030:")) << text;
}

TEST(TimeText, FakeDateOnlyIsTheSameAllDay)
{
    FakeTimeText fake;
    ScopedTimeTextPlatform scope(fake);
    const auto morning = FormatDateTime(Local(2026, 12, 12, 0, 0), 0);
    const auto night = FormatDateTime(Local(2026, 12, 12, 23, 59), 0);
    EXPECT_EQ(morning, "12/12/26");
    EXPECT_EQ(morning, night);
    EXPECT_NE(morning, FormatDateTime(Local(2026, 12, 13, 0, 0), 0));
}

TEST(TimeText, FakeShortDateAndTime)
{
    FakeTimeText fake;
    ScopedTimeTextPlatform scope(fake);
    EXPECT_EQ(FormatDateTime(Local(2026, 12, 12, 10, 15), 1), "12/12/26, 10:15");
}

TEST(TimeText, FakeZoneShiftsTheDay)
{
    FakeTimeText eastOfUtc(120);
    ScopedTimeTextPlatform scope(eastOfUtc);
    // 23:30 UTC plus 120 minutes is 01:30 the next day.
    EXPECT_EQ(FormatDateTime(Local(2026, 12, 12, 23, 30), 1), "12/13/26, 01:30");
}
