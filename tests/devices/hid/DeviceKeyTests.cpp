/*
 * Compares MakeDeviceKey with a table of expected keys, then checks that equal inputs repeat a key
 * and that a changed product or serial moves it.
 */
#include "devices/hid/DeviceKey.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceKey, MatchesEveryKnownKey)
{
    juce::StringArray lines;
    plexo::test::Fixture("hid/device-keys.tsv").readLines(lines);
    int rows = 0;
    for (const auto& line : lines)
    {
        if (line.isEmpty() || line.startsWith("#"))
            continue;
        const auto cols = juce::StringArray::fromTokens(line, "\t", "");
        ASSERT_EQ(cols.size(), 3) << line;
        // The first column is vendor#product#serial. Only the first two # signs split it, so a
        // serial may hold one itself.
        const auto text = cols[0];
        const int vendor = text.upToFirstOccurrenceOf("#", false, false).getIntValue();
        const auto rest = text.fromFirstOccurrenceOf("#", false, false);
        const auto product = static_cast<std::uint16_t>(rest.upToFirstOccurrenceOf("#", false, false).getIntValue());
        const auto serial = rest.fromFirstOccurrenceOf("#", false, false);
        EXPECT_EQ(MakeDeviceKey(vendor, product, serial), cols[2].getIntValue()) << text;
        ++rows;
    }
    // A fixture that could not be read gives no lines, and the loop alone would then pass without
    // comparing anything.
    EXPECT_GE(rows, 60);
}

TEST(DeviceKey, DependsOnVendorProductAndSerialOnly)
{
    EXPECT_EQ(MakeDeviceKey(61605, 35, "ABC123"), MakeDeviceKey(61605, 35, "ABC123"));
    EXPECT_NE(MakeDeviceKey(61605, 35, "ABC123"), MakeDeviceKey(61605, 31, "ABC123"));
    EXPECT_NE(MakeDeviceKey(61605, 35, "ABC123"), MakeDeviceKey(61605, 35, "ABC124"));
}

} // namespace
