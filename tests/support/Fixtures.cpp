/*
 * Wraps the path in the PLEXO_TEST_FIXTURES macro as a juce::File.
 */
#include "Fixtures.h"

namespace plexo::test {

juce::File FixturesFolder() { return juce::File(PLEXO_TEST_FIXTURES); }

} // namespace plexo::test
