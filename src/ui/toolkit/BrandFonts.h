#pragma once
// The brand type family and the UI colour table.

#include <juce_graphics/juce_graphics.h>

/** The UI language code that GetFont reads; start-up writes it once from the settings. */
extern juce::String UILanguageCode;

/** "TALO Noto Sans " + ("Hindi " for exactly "hi", else "CJK SC ") + ("R" for weight 0, "B" for 1). */
juce::String GetFontFamilyName(int weight, const juce::String& languageCode);

/** The brand font of the weight for the current UI language, style "Regular", at the height. */
juce::Font GetFont(int weight, float height);

/** Entry 0..51 of the UI colour table; any other index gives transparent black. */
juce::Colour GetUIColour(int index);
