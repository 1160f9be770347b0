#pragma once
// Time texts from the C library: the local zone from TZ and the system's zone data, the short date
// from the locale's D_FMT and the short time from its T_FMT with the seconds taken out.

#include "platform/timetext/TimeTextPlatform.h"

namespace plexo::timetext {

class LinuxTimeText final : public TimeTextPlatform
{
public:
    LocalDateTime ToLocal(std::int64_t millisSinceEpoch) const override;
    juce::String ShortDate(const LocalDateTime& t) const override;
    juce::String ShortTime(const LocalDateTime& t) const override;

    /** Removes the seconds field (and the separator before it) from a strftime time pattern. */
    static juce::String TimePatternWithoutSeconds(juce::String pattern, const juce::String& ampmPattern);
};

} // namespace plexo::timetext
