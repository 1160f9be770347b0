#pragma once
// Whether font families are installed, asked family by family instead of by listing every typeface (which
// on Linux opens every font file of the machine).

#include <juce_core/juce_core.h>

namespace plexo {

/** The families of `wanted` that the toolkit will find, each by its exact (case-sensitive) name. With
    JUCE_FONT_PATH set the toolkit reads only the folders it names, and so does this; otherwise the system's
    font configuration is asked for each family alone. */
juce::StringArray InstalledFontFamiliesAmong(const juce::StringArray& wanted);

} // namespace plexo
