/*
 * Breaks times down at a set offset from UTC and formats them with fixed patterns, whatever the
 * machine's time zone.
 */
#include "platform/timetext/FakeTimeText.h"

#include <ctime>

namespace plexo::timetext {

LocalDateTime FakeTimeText::ToLocal(std::int64_t millisSinceEpoch) const
{
    // The offset is added before the UTC breakdown: 90 minutes moves the clock on by 5400 seconds.
    const auto t = static_cast<std::time_t>(FloorSeconds(millisSinceEpoch) + static_cast<std::int64_t>(offsetMinutes) * 60);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr)
        return {};
    return FromCalendar(tm);
}

juce::String FakeTimeText::ShortDate(const LocalDateTime& t) const { return FormatLocalDateTime("%m/%d/%y", t); }

juce::String FakeTimeText::ShortTime(const LocalDateTime& t) const { return FormatLocalDateTime("%H:%M", t); }

ScopedTimeTextPlatform::ScopedTimeTextPlatform(TimeTextPlatform& p) : previous(SetTimeTextPlatform(&p)) {}

ScopedTimeTextPlatform::~ScopedTimeTextPlatform() { SetTimeTextPlatform(previous); }

} // namespace plexo::timetext
