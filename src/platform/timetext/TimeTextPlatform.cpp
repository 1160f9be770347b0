/*
 * Turns moments into local date and time texts through one process-wide service. An atomic pointer
 * holds an installed replacement; while it is null, callers get the Linux service. The conversions
 * below carry a LocalDateTime to and from the C library's std::tm, and FormatLocalDateTime runs
 * strftime over the result.
 */
#include "platform/timetext/TimeTextPlatform.h"
#include "core/Utf8Text.h"

#include "platform/timetext/LinuxTimeText.h"

#include <atomic>
#include <ctime>
#include <locale.h>

namespace plexo::timetext {

namespace {
std::atomic<TimeTextPlatform*> installed{nullptr};

TimeTextPlatform& LinuxPlatform()
{
    // Built on the first request, so the environment's locale is read then and kept for later
    // calls.
    static LinuxTimeText platform;
    return platform;
}
} // namespace

TimeTextPlatform& GetTimeTextPlatform()
{
    if (auto* p = installed.load(std::memory_order_acquire))
        return *p;
    return LinuxPlatform();
}

TimeTextPlatform* SetTimeTextPlatform(TimeTextPlatform* platform)
{
    return installed.exchange(platform, std::memory_order_acq_rel);
}

std::int64_t FloorSeconds(std::int64_t millisSinceEpoch)
{
    std::int64_t secs = millisSinceEpoch / 1000;
    // Division truncates toward zero, so a negative remainder needs one step down: -1 gives 0,
    // then -1, while -1000 stays -1.
    if (millisSinceEpoch % 1000 < 0)
        --secs;
    return secs;
}

LocalDateTime FromCalendar(const std::tm& tm)
{
    LocalDateTime r;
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

std::tm ToCalendar(const LocalDateTime& t)
{
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_wday = t.weekday;
    tm.tm_yday = t.yearDay;
    // LocalDateTime carries no daylight saving flag, so it is marked unknown.
    tm.tm_isdst = -1;
    return tm;
}

juce::String FormatLocalDateTime(const char* pattern, const LocalDateTime& t, void* localeHandle)
{
    const std::tm tm = ToCalendar(t);

    char buffer[256];
    // strftime returns 0 when the text does not fit the buffer, which gives an empty text here.
    size_t n = 0;
    if (localeHandle != nullptr)
        n = strftime_l(buffer, sizeof(buffer), pattern, &tm, static_cast<locale_t>(localeHandle));
    else
        n = std::strftime(buffer, sizeof(buffer), pattern, &tm);
    // In the locale's own encoding, which need not be UTF-8; recordings' folders are named with it.
    return TextFromBytes(std::string_view(buffer, n));
}

} // namespace plexo::timetext
