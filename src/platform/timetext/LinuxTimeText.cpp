#include "platform/timetext/LinuxTimeText.h"

#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace plexo::timetext {

namespace {

/** The user's time locale from the environment (LC_ALL, LC_TIME, LANG), without touching the
    process-wide locale; "C" when the named locale is not installed. */
class TimeLocale
{
public:
    TimeLocale()
    {
        handle = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        if (handle == static_cast<locale_t>(0))
            handle = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    }
    ~TimeLocale()
    {
        if (handle != static_cast<locale_t>(0))
            freelocale(handle);
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    juce::String Info(nl_item item) const
    {
        if (handle == static_cast<locale_t>(0))
            return {};
        return juce::String::fromUTF8(nl_langinfo_l(item, handle));
    }
    void* Handle() const { return handle; }

private:
    locale_t handle = static_cast<locale_t>(0);
};

} // namespace

LocalDateTime LinuxTimeText::ToLocal(std::int64_t millisSinceEpoch) const
{
    const auto t = static_cast<std::time_t>(FloorSeconds(millisSinceEpoch));
    std::tm tm{};
    tzset();
    if (localtime_r(&t, &tm) == nullptr)
        return {};
    return FromCalendar(tm);
}

juce::String LinuxTimeText::ShortDate(const LocalDateTime& t) const
{
    TimeLocale locale;
    auto pattern = locale.Info(D_FMT);
    if (pattern.isEmpty())
        pattern = "%m/%d/%y";
    return FormatLocalDateTime(pattern.toRawUTF8(), t, locale.Handle());
}

juce::String LinuxTimeText::ShortTime(const LocalDateTime& t) const
{
    TimeLocale locale;
    auto pattern = TimePatternWithoutSeconds(locale.Info(T_FMT), locale.Info(T_FMT_AMPM));
    if (pattern.isEmpty())
        pattern = "%H:%M";
    return FormatLocalDateTime(pattern.toRawUTF8(), t, locale.Handle());
}

juce::String LinuxTimeText::TimePatternWithoutSeconds(juce::String pattern, const juce::String& ampmPattern)
{
    // Composite conversions hide their seconds; spell them out first.
    pattern = pattern.replace("%T", "%H:%M:%S").replace("%r", ampmPattern.isNotEmpty() ? ampmPattern : "%I:%M:%S %p");

    for (const char* seconds : { "%OS", "%S", "%ES" })
    {
        const int at = pattern.indexOf(seconds);
        if (at < 0)
            continue;
        int from = at;
        // The separator before the seconds goes with them ("%H:%M:%S" -> "%H:%M", "%H.%M.%S" -> "%H.%M").
        if (from > 0 && pattern[from - 1] != '%' && !juce::CharacterFunctions::isLetterOrDigit(pattern[from - 1]) && pattern[from - 1] != ' ')
            --from;
        pattern = pattern.substring(0, from) + pattern.substring(at + (int) strlen(seconds));
        break;
    }
    return pattern.trim();
}

} // namespace plexo::timetext
