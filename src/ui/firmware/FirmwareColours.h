/*
 * Opaque ARGB constants, alpha byte first; being inline, each is one object shared by all sources
 * that include them.
 */
#pragma once
// The firmware window's colours.

#include <juce_graphics/juce_graphics.h>

namespace plexo::firmwarecolours {

inline const juce::Colour kFirmwareWindowGrey { 0xFFC4C4C4u };
inline const juce::Colour kFirmwareGreen { 0xFF10C200u };
inline const juce::Colour kFirmwareOrange { 0xFFFF9900u };
inline const juce::Colour kFirmwareRed { 0xFFC20000u };

} // namespace plexo::firmwarecolours
