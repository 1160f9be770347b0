#pragma once
// The embedded translation table: every visible text is looked up by key with juce::translate. The table
// is shared with the maker's later product, so its name is rewritten to this application's word on load.

#include <juce_core/juce_core.h>

namespace plexo {

/** The table's bytes as UTF-8 text, in JUCE's translation file format. */
juce::String GetEmbeddedTranslationText();

/** Loads the embedded table, installs it as the current mapping (keys compared ignoring case) and
    replaces "ZENTA" by "Plexo" in every text. */
void InstallTranslationTable();

/** The text with the later product's name ("ZENTA") replaced by this application's word ("Plexo"): the rule
    the table gets on load, for texts shown without a lookup. */
juce::String WithOwnProductName(const juce::String& text);

/** Removes the current mapping; texts then read as their keys. */
void RemoveTranslationTable();

} // namespace plexo
