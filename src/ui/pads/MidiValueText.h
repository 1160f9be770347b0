#pragma once
// Reading the number typed into a MIDI field. Kept free of JUCE so it can be built alone under sanitizers.

#include <string_view>

namespace plexo {

/** The most digits a MIDI field takes (its largest number, 127, has three). */
constexpr int midiValueMaxDigits = 3;

/** Leading blanks, an optional sign, then the leading decimal digits, as C's atoi reads them; text without
    digits gives 0. The magnitude saturates instead of overflowing, however many digits follow. */
int ParseLeadingInt(std::string_view text) noexcept;

/** The typed text read by ParseLeadingInt and then limited to [minimum, maximum]. */
int ParseMidiValue(std::string_view text, int minimum, int maximum) noexcept;

} // namespace plexo
