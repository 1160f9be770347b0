#pragma once
// Texts for lengths, positions and moments: the recording clock, the recordings list and timeline,
// and the dates that name recording and backup folders.

#include <juce_core/juce_core.h>

#include <cstdint>

/** "mm:ss", with "h:" in front from one hour on or when forced, and ".t" tenths when asked.
    Seconds are truncated, never rounded; negative, NaN and infinite lengths count as 0. */
juce::String FormatDuration(float seconds, bool showTenths, bool forceHours);

/** The local short date of a moment, followed by ", " and the short time when timeStyle is 1.
    Time style 0 gives the same text for every moment of one local day. */
juce::String FormatDateTime(juce::Time moment, std::uint8_t timeStyle);
