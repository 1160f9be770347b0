#include "platform/timetext/LinuxTimeText.h"
#include "core/Utf8Text.h"

#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace plexo::timetext {

namespace {

juce::String Info(locale_t handle, nl_item item)
{
    if (handle == static_cast<locale_t>(0))
        return {};
    // The locale's own bytes, which need not be UTF-8 (a Latin-1 locale): shown and searched as text only.
    return TextFromBytes(nl_langinfo_l(item, handle));
}

} // namespace

// Opening a locale reads its files: done once, not for every text.
LinuxTimeText::LinuxTimeText()
{
    auto handle = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (handle == static_cast<locale_t>(0))
        handle = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    locale = handle;
    datePattern = Info(handle, D_FMT);
    if (datePattern.isEmpty())
        datePattern = "%m/%d/%y";
    timePattern = TimePatternWithoutSeconds(Info(handle, T_FMT), Info(handle, T_FMT_AMPM));
    if (timePattern.isEmpty())
        timePattern = "%H:%M";
}

LinuxTimeText::~LinuxTimeText()
{
    if (locale != nullptr)
        freelocale(static_cast<locale_t>(locale));
}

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
    return FormatLocalDateTime(datePattern.toRawUTF8(), t, locale);
}

juce::String LinuxTimeText::ShortTime(const LocalDateTime& t) const
{
    return FormatLocalDateTime(timePattern.toRawUTF8(), t, locale);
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
