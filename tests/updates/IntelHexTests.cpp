// The Intel HEX reader: what it stores, and the exact texts of its error and warning lists.

#include "updates/engines/IntelHexImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using Pairs = std::vector<std::pair<IntelHexImage::Address, std::uint8_t>>;
using Texts = std::vector<std::string>;

// Decodes short Intel HEX texts and compares what the reader stored and reported, down to the
// wording of the messages. The table runs each text twice, through the stream operator and
// straight from memory, and both must give the same image and lists. The remaining tests cover the
// cap on kept messages, the start addresses and the joining of neighbouring bytes into runs. An
// image keeps its content between decodes, so a test that needs a fresh start uses a new one.
struct HexCase
{
    const char* name;
    const char* text;
    Pairs image;
    Texts errors;
    Texts warnings;
};

IntelHexImage Decoded(const std::string& text)
{
    IntelHexImage image;
    std::istringstream input(text);
    input >> image;
    return image;
}

// A byte repeated with the same value is a warning, with another value an error, and the first one
// stays. A missing mark stops the decode on the first line; on the fifth line the data is stored
// with a warning, even though an end-of-file record came before it.
TEST(IntelHex, Cases)
{
    // The checksum is the two's complement of the sum of the bytes before it. In :0100010022DD
    // they give 0x01 + 0x01 + 0x22 = 0x24, which calls for 0xDC, so 0x22 is not stored. An
    // extended linear value of 0x0001 becomes the upper half, 0x00010000; an extended segment
    // value of 0x1000 is multiplied by 16 and gives the same address. A bad digit counts as zero:
    // G1 is stored as 0x01.
    const HexCase cases[] = {
        { "empty", "", {}, {}, {} },
        { "second end of file", ":00000001FF\n:00000001FF\n", {}, { "1 Error: Additional End Of File record @ line 2 found." }, {} },
        { "bad checksum between good lines", ":0100000011EE\r\n:0100010022DD\r\n:0100020033CA\r\n",
          { { 0, 0x11 }, { 2, 0x33 } }, { "1 Error: Checksum error @ line 2; calculated 0x24 expected 0xDD" }, {} },
        { "repeated record", ":03000000010203F7 :03000000010203F7", { { 0, 1 }, { 1, 2 }, { 2, 3 } }, {},
          { "1 Warning: Location 0x00000000 already contains data 0x01",
            "2 Warning: Location 0x00000001 already contains data 0x02",
            "3 Warning: Location 0x00000002 already contains data 0x03" } },
        { "another byte at a stored address", ":0100000011EE\n:0100000022DD\n", { { 0, 0x11 } },
          { "1 Error: Couldn't add 0x22 @ 0x00000000; already contains 0x11" }, {} },
        { "first line without mark", "0100000011EE\n:0100010022DC\n", {},
          { "1 Error: Intel HEX File decode aborted; ':' missing in first line." },
          { "1 Warning: Line without record mark ':' found @ line 1" } },
        { "fifth line without mark", ":0100000011EE\n:0100010022DC\n:0100020033CA\n:00000001FF\n0100040044B7\n",
          { { 0, 0x11 }, { 1, 0x22 }, { 2, 0x33 }, { 4, 0x44 } }, {},
          { "1 Warning: Line without record mark ':' found @ line 5" } },
        { "extended linear address", ":020000040001F9\n:0100000011EE\n", { { 0x00010000, 0x11 } }, {}, {} },
        { "extended segment address", ":020000021000EC\n:0100000011EE\n", { { 0x00010000, 0x11 } }, {}, {} },
        { "lower-case digits", ":01000000ab54\n:020000040001f9\n:01000000cd32\n", { { 0, 0xAB }, { 0x10000, 0xCD } }, {}, {} },
        { "odd number of characters", ":0100000011E\n", {}, { "1 Error: Odd number of characters in line 1" }, {} },
        { "short lines", ":\n:00\n:0500000001FA\n", {},
          { "1 Error: Record too short @ line 1", "2 Error: Record too short @ line 2",
            "3 Error: Record too short @ line 3" }, {} },
        { "not a digit", ":01000000G1FE\n", { { 0, 0x01 } }, { "1 Error: Can't convert byte 0xG1 @ 0x00000000 to hex." }, {} },
        { "unknown record", ":00000006FA\n", {}, { "1 Error: Unknown Intel HEX record @ line 1" }, {} },
        { "extended segment of one byte", ":0100000210ED\n", {},
          { "1 Error: Extended Segment Address @ line 1 not 2 bytes as required." }, {} },
        { "extended linear of one byte", ":0100000410EB\n", {},
          { "1 Error: Extended Linear Address @ line 1 not 2 bytes as required." }, {} },
        { "start records", ":0400000300001234B3\n:0400000500001234B1\n:0400000300001234B3\n:0100000512E8\n", {},
          { "1 Error: Start Linear Address record found @ line 2 but Start Segment Address already exists.",
            "2 Error: Start Segment Address record appears again @ line 3; repeated record ignored.",
            "3 Error: Start Segment Address record found @ line 3 but Start Linear Address already exists.",
            "4 Error: Start Linear Address record appears again @ line 4; repeated record ignored.",
            "5 Error: Start Linear Address record found @ line 4 but Start Segment Address already exists.",
            "6 Error: Start Linear Address @ line 4 not 4 bytes as required." }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto image = Decoded(c.text);
        EXPECT_EQ(image.Pairs(), c.image);
        EXPECT_EQ(image.Errors(), c.errors);
        EXPECT_EQ(image.Warnings(), c.warnings);
        // Counts and list sizes agree here because no case reaches the cap on kept messages.
        EXPECT_EQ(image.ErrorCount(), c.errors.size());
        EXPECT_EQ(image.WarningCount(), c.warnings.size());

        // Decoding in place from memory reads the same tokens.
        IntelHexImage inPlace;
        inPlace.Decode(c.text, std::strlen(c.text));
        EXPECT_EQ(inPlace.Pairs(), c.image);
        EXPECT_EQ(inPlace.Errors(), c.errors);
        EXPECT_EQ(inPlace.Warnings(), c.warnings);
    }
}

TEST(IntelHex, AHostileTextKeepsOnlyTheFirstMessagesButCountsThemAll)
{
    // Every line has a bad checksum and lacks its mark: two messages a line, far more than are kept.
    std::string text = ":0100000011EE\n";
    // The good first line carries its mark, otherwise the decode would stop there. In the others
    // 0xEE would be right and 0xEF is wrong, so their bytes are dropped and raise no extra
    // warnings about address 0.
    for (int i = 0; i < 3000; ++i)
        text += "0100000011EF\n";
    IntelHexImage image;
    image.Decode(text.data(), text.size());
    EXPECT_EQ(image.ErrorCount(), 3000u);
    EXPECT_EQ(image.WarningCount(), 3000u);
    ASSERT_EQ(image.Errors().size(), IntelHexImage::kMaxMessages);
    ASSERT_EQ(image.Warnings().size(), IntelHexImage::kMaxMessages);
    // Searching backwards from position 0 matches only at the very start of the text. Number 1000
    // in last place means the earliest messages are kept and later ones only counted.
    EXPECT_EQ(image.Errors().back().rfind("1000 Error: ", 0), 0u);
    EXPECT_EQ(image.Pairs(), (Pairs { { 0, 0x11 } }));
}

TEST(IntelHex, StartAddressesAndEndOfFileAreKept)
{
    // The four data bytes split into 0x1234 for CS and 0x5678 for IP; the linear record below
    // reads the same bytes as one 32-bit value.
    const auto segment = Decoded(":0400000312345678E5\n:00000001FF\n");
    EXPECT_TRUE(segment.StartSegmentSeen());
    EXPECT_EQ(segment.StartSegmentCS(), 0x1234);
    EXPECT_EQ(segment.StartSegmentIP(), 0x5678);
    EXPECT_TRUE(segment.EndOfFileSeen());

    const auto linear = Decoded(":0400000512345678E3\n");
    EXPECT_TRUE(linear.StartLinearSeen());
    EXPECT_EQ(linear.StartLinearAddress(), 0x12345678u);
    EXPECT_TRUE(linear.Errors().empty());
}

TEST(IntelHex, RunsJoinAcrossRecordsInAnyOrderAndDecodingAgainAdds)
{
    // Three records given out of order make one run; a later Decode adds to the image and its lists.
    IntelHexImage image;
    std::istringstream first(":0100020033CA\n:0100000011EE\n");
    image.Decode(first);
    // Addresses 0 and 2 are stored and 1 is still free, so there are two runs until the next
    // decode fills the gap.
    EXPECT_EQ(image.Runs().size(), 2u);
    std::istringstream second(":0100010022DC\n:0100000011EE\n");
    image.Decode(second);
    ASSERT_EQ(image.Runs().size(), 1u);
    EXPECT_EQ(image.Runs().begin()->first, 0u);
    EXPECT_EQ(image.Runs().begin()->second, (std::vector<std::uint8_t> { 0x11, 0x22, 0x33 }));
    EXPECT_EQ(image.Warnings(), (Texts { "1 Warning: Location 0x00000000 already contains data 0x11" }));
    std::uint8_t byte = 0;
    EXPECT_TRUE(image.Find(1, byte));
    EXPECT_EQ(byte, 0x22);
    // Address 3 lies just past the run, which covers 0 to 2.
    EXPECT_FALSE(image.Find(3, byte));
}

} // namespace
