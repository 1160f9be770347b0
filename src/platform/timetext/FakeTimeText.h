#pragma once
// Time texts for tests: a fixed offset from UTC and the patterns "%m/%d/%y" and "%H:%M".

#include "platform/timetext/TimeTextPlatform.h"

namespace plexo::timetext {

class FakeTimeText final : public TimeTextPlatform
{
public:
    explicit FakeTimeText(int utcOffsetMinutes = 0) : offsetMinutes(utcOffsetMinutes) {}

    LocalDateTime ToLocal(std::int64_t millisSinceEpoch) const override;
    juce::String ShortDate(const LocalDateTime& t) const override;
    juce::String ShortTime(const LocalDateTime& t) const override;

private:
    int offsetMinutes;
};

/** Installs a service for the life of the object and restores the previous one after. */
class ScopedTimeTextPlatform
{
public:
    explicit ScopedTimeTextPlatform(TimeTextPlatform& p);
    ~ScopedTimeTextPlatform();
    ScopedTimeTextPlatform(const ScopedTimeTextPlatform&) = delete;
    ScopedTimeTextPlatform& operator=(const ScopedTimeTextPlatform&) = delete;

private:
    TimeTextPlatform* previous;
};

} // namespace plexo::timetext
