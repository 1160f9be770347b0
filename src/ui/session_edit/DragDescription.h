#pragma once
// The text fields of a card's drag description. Fields are separated by "#", so a "#" inside a name, a
// version text or a serial number is written as "%23" (and "%" itself as "%25"); the reader turns them back.

#include <juce_core/juce_core.h>

namespace plexo {

/** "%" becomes "%25", then "#" becomes "%23". */
juce::String EscapeDescriptionField(const juce::String& text);

/** The inverse of EscapeDescriptionField; any other "%" sequence is kept as it stands. */
juce::String UnescapeDescriptionField(const juce::String& field);

} // namespace plexo
