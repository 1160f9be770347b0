#pragma once
// Where the golden files for tests live.

#include <juce_core/juce_core.h>

namespace plexo::test {

juce::File FixturesFolder();
inline juce::File Fixture(const juce::String& name) { return FixturesFolder().getChildFile(name); }

} // namespace plexo::test
