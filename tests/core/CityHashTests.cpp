/*
 * Checks CityHash64 against stored results, once over generated bytes of many lengths and once
 * over key texts. Both tests take their rows from tab-separated fixtures through Rows, with the
 * input or its length in the first column and the hash in hexadecimal in the second.
 */
#include "core/CityHash.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Rows of a tab-separated fixture, comments and blank lines skipped.
juce::StringArray Rows(const juce::String& name)
{
    juce::StringArray lines;
    plexo::test::Fixture(name).readLines(lines);
    juce::StringArray rows;
    for (auto& l : lines)
        if (l.isNotEmpty() && !l.startsWith("#"))
            rows.add(l);
    return rows;
}

TEST(CityHash64, MatchesReferenceVectorsOfEveryLengthClass)
{
    // Byte i of the input is 33 + (7 * i mod 90).
    std::string source;
    for (int i = 0; i < 4096; ++i)
        source.push_back(static_cast<char>(33 + (7 * i) % 90));

    const auto rows = Rows("cityhash64-vectors.tsv");
    // A minimum row count keeps a missing or emptied fixture from passing with a loop that checks
    // nothing.
    ASSERT_GE(rows.size(), 20);
    for (auto& row : rows)
    {
        auto cols = juce::StringArray::fromTokens(row, "\t", "");
        const auto n = static_cast<std::size_t>(cols[0].getLargeIntValue());
        // Stops before a row could make the hash read past the generated bytes.
        ASSERT_LE(n, source.size());
        const auto expected = static_cast<std::uint64_t>(cols[1].getHexValue64());
        EXPECT_EQ(plexo::CityHash64(source.data(), n), expected) << "length " << n;
    }
}

TEST(CityHash64, MatchesDeviceKeyTexts)
{
    const auto rows = Rows("device-keys.tsv");
    ASSERT_GE(rows.size(), 50);
    for (auto& row : rows)
    {
        auto cols = juce::StringArray::fromTokens(row, "\t", "");
        const std::string utf8 = cols[0].toStdString();
        const auto hash = plexo::CityHash64(utf8);
        EXPECT_EQ(hash, static_cast<std::uint64_t>(cols[1].getHexValue64())) << cols[0];
        // The third column is the low half of the hash read as signed: low bits FFFFFFFF would
        // stand there as -1.
        EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(hash)), cols[2].getIntValue()) << cols[0];
    }
}

} // namespace
