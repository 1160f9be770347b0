#pragma once
// Time texts from the C library: the local zone from TZ and the system's zone data, the short date
// from the locale's D_FMT and the short time from its T_FMT with the seconds taken out.

#include "platform/timetext/TimeTextPlatform.h"

namespace plexo::timetext {

class LinuxTimeText final : public TimeTextPlatform
{
public:
    /** Opens the user's time locale from the environment (LC_ALL, LC_TIME, LANG) as it is now, without
        touching the process-wide locale; "C" when the named locale is not installed. */
    LinuxTimeText();
    ~LinuxTimeText() override;
    LinuxTimeText(const LinuxTimeText&) = delete;
    LinuxTimeText& operator=(const LinuxTimeText&) = delete;

    LocalDateTime ToLocal(std::int64_t millisSinceEpoch) const override;
    juce::String ShortDate(const LocalDateTime& t) const override;
    juce::String ShortTime(const LocalDateTime& t) const override;

    /** Removes the seconds field (and the separator before it) from a strftime time pattern. */
    static juce::String TimePatternWithoutSeconds(juce::String pattern, const juce::String& ampmPattern);

private:
    void* locale = nullptr; // a locale_t
    juce::String datePattern, timePattern;
};

} // namespace plexo::timetext
