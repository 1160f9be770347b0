#pragma once
// Local calendar time and the locale's short date and time texts: the platform service behind the
// date texts that name recording and backup folders and label the recordings list.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <ctime>

namespace plexo::timetext {

/** A moment broken down in the local time zone. */
struct LocalDateTime
{
    int year = 1970;
    int month = 1; // 1-12
    int day = 1;   // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4; // 0 Sunday; 1 Jan 1970 was a Thursday
    int yearDay = 0; // 0-365
};

class TimeTextPlatform
{
public:
    virtual ~TimeTextPlatform() = default;

    /** Breaks milliseconds since 1970 UTC down in the local time zone. */
    virtual LocalDateTime ToLocal(std::int64_t millisSinceEpoch) const = 0;

    /** The locale's short date, e.g. "12/12/26". */
    virtual juce::String ShortDate(const LocalDateTime& t) const = 0;

    /** The locale's short time, without seconds, e.g. "10:15". */
    virtual juce::String ShortTime(const LocalDateTime& t) const = 0;
};

/** The service in use: the Linux one unless a test installed another. */
TimeTextPlatform& GetTimeTextPlatform();

/** Installs a service (not owned); nullptr restores the Linux one. Returns the one installed before
    (nullptr for the Linux one). For tests. */
TimeTextPlatform* SetTimeTextPlatform(TimeTextPlatform* platform);

/** Whole seconds since 1970 of a millisecond count, rounded toward minus infinity. */
std::int64_t FloorSeconds(std::int64_t millisSinceEpoch);

/** The C library's broken-down time as ours, and back. */
LocalDateTime FromCalendar(const std::tm& tm);
std::tm ToCalendar(const LocalDateTime& t);

/** strftime over a broken-down time, in the C locale unless a locale handle is given. */
juce::String FormatLocalDateTime(const char* pattern, const LocalDateTime& t, void* localeHandle = nullptr);

} // namespace plexo::timetext
