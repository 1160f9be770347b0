#include "platform/timetext/FakeTimeText.h"

#include <ctime>

namespace plexo::timetext {

LocalDateTime FakeTimeText::ToLocal(std::int64_t millisSinceEpoch) const
{
    std::int64_t secs = millisSinceEpoch / 1000;
    if (millisSinceEpoch % 1000 < 0)
        --secs;
    secs += static_cast<std::int64_t>(offsetMinutes) * 60;
    const auto t = static_cast<std::time_t>(secs);
    std::tm tm{};
    LocalDateTime r;
    if (gmtime_r(&t, &tm) == nullptr)
        return r;
    r.year = tm.tm_year + 1900;
    r.month = tm.tm_mon + 1;
    r.day = tm.tm_mday;
    r.hour = tm.tm_hour;
    r.minute = tm.tm_min;
    r.second = tm.tm_sec;
    r.weekday = tm.tm_wday;
    r.yearDay = tm.tm_yday;
    return r;
}

juce::String FakeTimeText::ShortDate(const LocalDateTime& t) const { return FormatLocalDateTime("%m/%d/%y", t); }

juce::String FakeTimeText::ShortTime(const LocalDateTime& t) const { return FormatLocalDateTime("%H:%M", t); }

ScopedTimeTextPlatform::ScopedTimeTextPlatform(TimeTextPlatform& p) : previous(SetTimeTextPlatform(&p)) {}

ScopedTimeTextPlatform::~ScopedTimeTextPlatform() { SetTimeTextPlatform(previous); }

} // namespace plexo::timetext
