#include "platform/timetext/TimeTextPlatform.h"

#include "platform/timetext/LinuxTimeText.h"

#include <atomic>
#include <ctime>
#include <locale.h>

namespace plexo::timetext {

namespace {
std::atomic<TimeTextPlatform*> installed{nullptr};

TimeTextPlatform& LinuxPlatform()
{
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

juce::String FormatLocalDateTime(const char* pattern, const LocalDateTime& t, void* localeHandle)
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
    tm.tm_isdst = -1;

    char buffer[256];
    size_t n = 0;
    if (localeHandle != nullptr)
        n = strftime_l(buffer, sizeof(buffer), pattern, &tm, static_cast<locale_t>(localeHandle));
    else
        n = std::strftime(buffer, sizeof(buffer), pattern, &tm);
    return juce::String::fromUTF8(buffer, static_cast<int>(n));
}

} // namespace plexo::timetext
