/*
 * Lengths become clock text through integer arithmetic on whole milliseconds; moments become date
 * text through the platform layer, which supplies local conversion and formats.
 */
#include "audio/formats/TimeTexts.h"

#include "platform/timetext/TimeTextPlatform.h"

#include <cmath>
#include <limits>

juce::String FormatDuration(float seconds, bool showTenths, bool forceHours)
{
    const float msFloat = seconds * 1000.0f;
    std::uint64_t ms = 0;
    // Testing the product also catches a finite length that overflows to infinity when multiplied:
    // it becomes 0, not the clamp.
    if (std::isfinite(msFloat) && msFloat > 0.0f)
    {
        // 2^64 as a float; anything at or above it clamps.
        constexpr float limit = 18446744073709551616.0f;
        ms = msFloat >= limit ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(msFloat);
    }

    const std::uint64_t h = ms / 3600000u;
    const std::uint64_t r = ms % 3600000u;
    const auto m = static_cast<int>(r / 60000u);
    // Milliseconds within the minute: 3725.5 s gives h 1, m 2, q 5500, s 5, so "1:02:05.5" with
    // tenths.
    const auto q = static_cast<int>(r % 60000u);
    const int s = q / 1000;

    juce::String text;
    if (ms >= 3600000u || forceHours)
        text << juce::String(static_cast<juce::uint64>(h)) << ":";
    text << juce::String::formatted("%02d:%02d", m, s);
    if (showTenths)
        text << "." << juce::String((q - s * 1000) / 100);
    return text;
}

juce::String FormatDateTime(juce::Time moment, std::uint8_t timeStyle)
{
    auto& platform = plexo::timetext::GetTimeTextPlatform();
    // Converted once, so the date and the time describe the same local moment.
    const auto local = platform.ToLocal(moment.toMilliseconds());
    juce::String text = platform.ShortDate(local);
    if (timeStyle == 1)
        text << ", " << platform.ShortTime(local);
    return text;
}
