#pragma once
// The text fields of a card's drag description. Fields are separated by "#", so a "#" inside a name, a
// version text or a serial number is written as "%23" (and "%" itself as "%25"); the reader turns them back.
// Names come from devices and stored files and may hold any bytes: every step here works on the bytes, never on
// JUCE's character steps, which read a byte that is no UTF-8 together with the bytes after it.

#include <juce_core/juce_core.h>

#include <vector>

namespace plexo {

/** "%" becomes "%25", then "#" becomes "%23"; every other byte is kept as it is. */
juce::String EscapeDescriptionField(const juce::String& text);

/** The inverse of EscapeDescriptionField; any other "%" sequence is kept as it stands. */
juce::String UnescapeDescriptionField(const juce::String& field);

/** The description cut at every "#" byte; empty fields count, so "a##b" gives "a", "", "b". */
std::vector<juce::String> SplitDescription(const juce::String& description);

} // namespace plexo
