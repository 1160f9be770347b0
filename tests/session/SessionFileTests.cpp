/*
 * Fixes the session file format from both sides: the exact bytes the writer produces and the rules
 * by which the reader accepts, repairs or refuses a file. Golden fixtures are compared with
 * records built in code. The reader cases take the four-device fixture, apply one text edit, read
 * the result and compare it with the same record after a matching change. A refused file must
 * leave the caller's record at its defaults. The last tests cover file size, missing paths and
 * nesting depth.
 */
#include "SessionTestSupport.h"

#include "session/SessionFile.h"
#include "core/XmlRecordIO.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using plexo::test::Fixture;
using plexo::test::FourDeviceRecord;
using plexo::test::ReadText;
using plexo::test::Uid;

namespace {

// Returns the whole fixture as text, so callers can compare it byte for byte or edit it.
std::string GoldenText(const char* name) { return ReadText(Fixture(juce::String("session/") + name)); }

/** Replaces the first occurrence of `from` (which must be there) by `to`. */
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to)
{
    // A pattern that no longer occurs in the fixture fails the test here; otherwise the unedited
    // text would be read and the case could pass without testing its rule. The text is then
    // returned unchanged.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string Remove(std::string text, const std::string& what) { return ReplaceFirst(std::move(text), what, ""); }

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Golden files: the writer's bytes and the reader's records.

struct GoldenCase
{
    const char* file;
    // A function rather than a value, so the record is built when the test runs and not while the
    // suite is being registered.
    std::function<SessionData()> record;
};

class SessionFileGolden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(SessionFileGolden, WritesTheFixtureBytes)
{
    // Compares the complete text, so a change in indentation, element order or number formatting
    // fails just as a wrong value does.
    EXPECT_EQ(plexo::WriteSessionXml(GetParam().record()), GoldenText(GetParam().file));
}

TEST_P(SessionFileGolden, ReadsTheFixtureAsTheRecord)
{
    SessionData read;
    read.numTotalRecordings = 99; // must be replaced
    ASSERT_TRUE(plexo::ReadSessionFile(Fixture(juce::String("session/") + GetParam().file), read));
    EXPECT_TRUE(read == GetParam().record());
}

TEST_P(SessionFileGolden, SavesThroughTheFileAndReadsBack)
{
    const juce::TemporaryFile temp(".rus");
    // Takes the route through the disk; the file must hold the same bytes as the text from
    // WriteSessionXml.
    ASSERT_TRUE(SaveSessionFile(GetParam().record(), temp.getFile().getFullPathName().toStdString()));
    EXPECT_EQ(ReadText(temp.getFile()), GoldenText(GetParam().file));
}

// The naming function knows two cases: index 0 is Default and any other FourDevices. A third case
// needs its own name here, since GoogleTest does not accept duplicate test names in a suite.
INSTANTIATE_TEST_SUITE_P(Fixtures, SessionFileGolden,
                         ::testing::Values(GoldenCase{ "default.rus", [] { return SessionData(); } },
                                           GoldenCase{ "four_devices.rus", FourDeviceRecord }),
                         [](const auto& info) { return info.index == 0 ? std::string("Default") : "FourDevices"; });

TEST(SessionFileGoldenDetails, SpecialValuesSurviveTheRoundTrip)
{
    const SessionData written = FourDeviceRecord();
    SessionData read;
    ASSERT_TRUE(plexo::ReadSessionXml(plexo::WriteSessionXml(written), read));
    // The leading space must not be trimmed, and the ampersand in the next name has to be escaped
    // on writing and restored on reading.
    EXPECT_EQ(read.audioDevices[2].name, " Studio In");
    EXPECT_EQ(read.audioDevices[1].name, "Mics & Friends");
    EXPECT_TRUE(plexo::test::SameFloats(read.audioDevices[0].inputLevelDB, 0.1f));
    // The largest 32-bit unsigned value; passing through a signed type would lose it.
    EXPECT_EQ(read.numTotalRecordings, 4294967295u);
    // The cache is listed in key order: the signed commsUID first.
    ASSERT_EQ(read.cachedDevices.size(), 2u);
    EXPECT_EQ(read.cachedDevices.begin()->first, Uid(-1, 0, 1));
}

TEST(SessionFileGoldenDetails, ProcessingRecordsKeepOnlyTheirSwitch)
{
    SessionData data;
    data.audioDevices.resize(1);
    auto& device = data.audioDevices[0];
    device.compressor.mode = 2;
    device.compressor.gen2.threshold = -20.0f;
    // Only on or off is stored, so 7 comes back as 1. The other fields are not written and return
    // at their defaults: mode 2 becomes 0 and threshold -20 becomes 0.
    device.compressor.enabled = 7;
    device.noiseGate.threshold = -40.0f;
    SessionData read;
    ASSERT_TRUE(plexo::ReadSessionXml(plexo::WriteSessionXml(data), read));
    const auto& back = read.audioDevices[0];
    EXPECT_EQ(back.compressor.enabled, 1);
    EXPECT_EQ(back.compressor.mode, 0);
    EXPECT_EQ(back.compressor.gen2.threshold, 0.0f);
    EXPECT_EQ(back.noiseGate.enabled, 0);
    EXPECT_EQ(back.noiseGate.threshold, 0.0f);
}

TEST(SessionFileGoldenDetails, ChannelIdentityOrder)
{
    // The order compares commsUID first, as a signed number, then the type, then the channel
    // bitmap. The bitmap is unsigned: 2147483648 read as a signed 32-bit value would be negative
    // and sort before 1.
    EXPECT_LT(Uid(-1, 0, 1), Uid(0, 0, 1));
    EXPECT_LT(Uid(4, 0, 1), Uid(4, 1, 0));
    EXPECT_LT(Uid(5, 0, 1), Uid(5, 0, 2147483648u));
    EXPECT_NE(Uid(5, 0, 1), Uid(5, 0, 2));
}

// ---------------------------------------------------------------------------------------------------------------
// The reader's rules, as edits of the four-device fixture.

struct ReaderCase
{
    const char* name;
    std::function<std::string(std::string)> edit;
    bool read;
    // May be null, which means the edit must not change the record at all. It is not used when
    // read is false.
    std::function<void(SessionData&)> expected; // applied to the fixture's record
};

class SessionFileReader : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(SessionFileReader, ReadsByTheRules)
{
    const ReaderCase& c = GetParam();
    SessionData read;
    // Set before the read so that the comparison below also covers a value already in the caller's
    // record, whether the file is accepted or refused.
    read.headphoneMute = false;
    const bool ok = plexo::ReadSessionXml(c.edit(GoldenText("four_devices.rus")), read);
    ASSERT_EQ(ok, c.read);
    // Stays a default record for refused files, so a reader that filled in part of the data before
    // giving up would fail the comparison.
    SessionData expected;
    if (c.read)
    {
        expected = FourDeviceRecord();
        if (c.expected)
            c.expected(expected);
    }
    EXPECT_TRUE(read == expected);
}

namespace {

// Begins with the version line of one channel; the lines after it, up to the commsUID, tie the
// match to that channel. The version line is 25 characters long (4 tabs, 20 for the element, 1
// line break), so cardovaVersion + 25 is the same text without it. Changing the first line means
// changing that offset.
const char* const cardovaVersion = "\t\t\t\t<version>2</version>\n\t\t\t\t<uid>\n\t\t\t\t\t<sessionUID>\n\t\t\t\t\t\t"
                                   "<uid.commsUID>123456789";
const char* const cacheStart = "<cachedDevices size=\"dynamic\">";

std::string SixMixes(std::string text)
{
    // The element value6 is the seventh mix, counted from value0. Without it the mix list is too
    // short and the whole file must be refused, not padded with a default mix.
    const std::string seventh = "\t\t\t\t\t<value6>\n\t\t\t\t\t\t<outputLevelDB>-60.5</outputLevelDB>\n"
                                "\t\t\t\t\t\t<mute>false</mute>\n\t\t\t\t\t\t<disabled>false</disabled>\n"
                                "\t\t\t\t\t\t<link>false</link>\n\t\t\t\t\t</value6>\n";
    return Remove(std::move(text), seventh);
}

std::string Nested(int depth)
{
    // Builds matching tags, for example <n><n></n></n> for depth 2. Inserted before monitorMute
    // they sit inside two elements, cereal and its child, so Nested(30) reaches depth 32, the
    // deepest that is read, and Nested(31) reaches 33.
    std::string open, close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<n>";
        close += "</n>";
    }
    return open + close;
}

/** The second cache item loses its last flag. */
std::string IncompleteSecondCacheItem(std::string text)
{
    // The search starts at the cache because names such as value1 also occur in earlier lists. The
    // flag is then searched from the second item on, so the first item keeps its own.
    const auto second = text.find("<value1>", text.find(cacheStart));
    const auto flag = text.find("<bassoloOn>true</bassoloOn>", second);
    text.erase(flag, std::string("<bassoloOn>true</bassoloOn>").size());
    return text;
}

/** Both cache items get the key of the first, the second with other flags. */
std::string DuplicateCacheKey(std::string text)
{
    // Rewrites the key (77, 16, 2147483648) into (-1, 0, 1), the key of the first item. Each
    // search runs after the previous replacement, because 16 to 0 shortens the text and would
    // shift positions found earlier; second itself stays valid, since all edits lie behind it.
    const auto second = text.find("<value1>", text.find(cacheStart));
    const auto at = text.find("<uid.commsUID>77</uid.commsUID>", second);
    text.replace(at, std::string("<uid.commsUID>77</uid.commsUID>").size(), "<uid.commsUID>-1</uid.commsUID>");
    const auto type = text.find("<uid.type>16</uid.type>", second);
    text.replace(type, std::string("<uid.type>16</uid.type>").size(), "<uid.type>0</uid.type>");
    const auto bitmap = text.find("<inputChannelBitmap>2147483648</inputChannelBitmap>", second);
    text.replace(bitmap, std::string("<inputChannelBitmap>2147483648</inputChannelBitmap>").size(),
                 "<inputChannelBitmap>1</inputChannelBitmap>");
    return text;
}

std::string WithoutCache(std::string text)
{
    // Cuts from the opening tag to just past the closing tag. A file without a cache is still read
    // and gives an empty one.
    const auto from = text.find(cacheStart);
    const auto to = text.find("</cachedDevices>") + std::string("</cachedDevices>").size();
    text.erase(from, to - from);
    return text;
}

// Each case makes one kind of edit. The range cases sit just outside the type: 2147483648 is one
// above the largest signed 32-bit number, 256 one above the largest 8-bit value, and 1e308 fits a
// double but not a float. Such values fall back to the field's default, but the file's version is
// stricter: anything other than a readable 3 refuses the file. A missing version inside a channel
// is accepted and counts as 0.
const ReaderCase readerCases[] = {
    { "ReorderedAndUnknownElements",
      [](std::string t) {
          t = Remove(std::move(t), "\t\t<version>3</version>\n");
          t = ReplaceFirst(std::move(t), "\t\t<monitorMute>", "\t\t<future a=\"1\"><x>2</x></future>\n"
                                                               "\t\t<version>3</version>\n\t\t<monitorMute>");
          t = Remove(std::move(t), "<name>Cardova</name>");
          return ReplaceFirst(std::move(t), "<solo>false</solo>", "<solo>false</solo><name>Cardova</name><z/>");
      },
      true, nullptr },
    { "ChannelWithoutVersionIsVersion0",
      [](std::string t) { return ReplaceFirst(std::move(t), cardovaVersion, cardovaVersion + 25); }, true,
      [](SessionData& d) { d.audioDevices[0].version = 0; } },
    { "MissingTrimwiseIs2", [](std::string t) { return Remove(std::move(t), "<trimwise>1</trimwise>"); }, true,
      [](SessionData& d) { d.audioDevices[0].trimwise = 2; } },
    { "HeadphoneIndexOutOfRangeIsNone",
      [](std::string t) { return ReplaceFirst(std::move(t), "<headphoneIndex>3<", "<headphoneIndex>7<"); }, true,
      [](SessionData& d) { d.audioDevices[2].headphoneIndex = -1; } },
    { "CacheMissing", WithoutCache, true, [](SessionData& d) { d.cachedDevices.clear(); } },
    { "IncompleteSecondCacheItemKeepsTheFirst", IncompleteSecondCacheItem, true,
      [](SessionData& d) { d.cachedDevices.erase(Uid(77, 16, 2147483648u)); } },
    { "DuplicateCacheKeyKeepsTheFirst", DuplicateCacheKey, true,
      [](SessionData& d) { d.cachedDevices.erase(Uid(77, 16, 2147483648u)); } },
    { "WhitespaceAroundNumbers",
      [](std::string t) { return ReplaceFirst(std::move(t), "<position>0<", "<position>\n\t +0 \n<"); }, true,
      nullptr },
    { "Version2", [](std::string t) { return ReplaceFirst(std::move(t), "<version>3<", "<version>2<"); }, false,
      nullptr },
    { "VersionMinus1", [](std::string t) { return ReplaceFirst(std::move(t), "<version>3<", "<version>-1<"); },
      false, nullptr },
    // One bad number costs that value only: it falls back to the field's default, the rest is kept.
    { "NonNumericTrimwise",
      [](std::string t) { return ReplaceFirst(std::move(t), "<trimwise>1<", "<trimwise>one<"); }, true,
      [](SessionData& d) { d.audioDevices[0].trimwise = SessionData::AudioDeviceChannelData().trimwise; } },
    { "NumberWithTrailingText",
      [](std::string t) { return ReplaceFirst(std::move(t), "<position>0<", "<position>0x<"); }, true,
      [](SessionData& d) { d.audioDevices[0].position = SessionData::AudioDeviceChannelData().position; } },
    { "SignedNumberTooLarge",
      [](std::string t) { return ReplaceFirst(std::move(t), "<position>0<", "<position>2147483648<"); }, true,
      [](SessionData& d) { d.audioDevices[0].position = SessionData::AudioDeviceChannelData().position; } },
    { "UnsignedNumberTooLarge",
      [](std::string t) { return ReplaceFirst(std::move(t), "<trimwise>1<", "<trimwise>256<"); }, true,
      [](SessionData& d) { d.audioDevices[0].trimwise = SessionData::AudioDeviceChannelData().trimwise; } },
    { "LevelBeyondTheFloatRange",
      [](std::string t) { return ReplaceFirst(std::move(t), "<inputLevelDB>0.10000000149011612<", "<inputLevelDB>1e308<"); }, true,
      [](SessionData& d) { d.audioDevices[0].inputLevelDB = SessionData::AudioDeviceChannelData().inputLevelDB; } },
    { "NaNLevel", [](std::string t) { return ReplaceFirst(std::move(t), "<outputLevelDB>-6<", "<outputLevelDB>nan<"); },
      true, [](SessionData& d) { d.audioDevices[0].mixes[0].outputLevelDB = SessionData::ChannelMixData().outputLevelDB; } },
    { "InfiniteLevel",
      [](std::string t) { return ReplaceFirst(std::move(t), "<outputLevelDB>-6<", "<outputLevelDB>-inf<"); }, true,
      [](SessionData& d) { d.audioDevices[0].mixes[0].outputLevelDB = SessionData::ChannelMixData().outputLevelDB; } },
    { "UnreadableVersion",
      [](std::string t) { return ReplaceFirst(std::move(t), "<version>3<", "<version>three<"); }, false, nullptr },
    { "SixMixes", SixMixes, false, nullptr },
    { "RequiredElementMissing", [](std::string t) { return Remove(std::move(t), "<sn>SN-0001</sn>"); }, false,
      nullptr },
    { "NotXml", [](std::string) { return std::string("<cereal><value0>"); }, false, nullptr },
    { "NoCerealRoot", [](std::string t) { return ReplaceFirst(ReplaceFirst(std::move(t), "<cereal>", "<root>"),
                                                              "</cereal>", "</root>"); },
      false, nullptr },
    { "EmptyRoot", [](std::string) { return std::string("<?xml version=\"1.0\"?><cereal/>"); }, false, nullptr },
    { "Depth32IsRead",
      [](std::string t) { return ReplaceFirst(std::move(t), "<monitorMute>", Nested(30) + "<monitorMute>"); }, true,
      nullptr },
    { "Depth33IsNotRead",
      [](std::string t) { return ReplaceFirst(std::move(t), "<monitorMute>", Nested(31) + "<monitorMute>"); },
      false, nullptr },
};

} // namespace

// The case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SessionFileReader, ::testing::ValuesIn(readerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionFileReaderLimits, FilesAboveSixteenMebibytesAreNotRead)
{
    const std::string golden = GoldenText("four_devices.rus");
    const juce::TemporaryFile temp(".rus");
    // One file exactly at the limit and one a single byte above it. Spaces after the root element
    // are valid XML, so the size alone decides the result.
    for (const size_t size : { plexo::maxStoredFileBytes, plexo::maxStoredFileBytes + 1 })
    {
        std::string text = golden;
        text.append(size - text.size(), ' ');
        ASSERT_TRUE(temp.getFile().replaceWithData(text.data(), text.size()));
        SessionData read;
        EXPECT_EQ(plexo::ReadSessionFile(temp.getFile(), read), size == plexo::maxStoredFileBytes) << size;
    }
}

TEST(SessionFileReaderLimits, MissingFileAndFolderAreNotRead)
{
    SessionData read;
    // A value no default record has; finding 3 afterwards shows that the record is reset even when
    // the file cannot be opened.
    read.version = 17;
    EXPECT_FALSE(plexo::ReadSessionFile(juce::File("/nonexistent/TALO Plexo.rus"), read));
    EXPECT_EQ(read.version, 3);
    // The path exists but is a folder, so checking for existence alone would not be enough.
    EXPECT_FALSE(plexo::ReadSessionFile(juce::File::getSpecialLocation(juce::File::tempDirectory), read));
}

TEST(SessionFileReaderLimits, HugeNestingIsRefusedWithoutParsing)
{
    SessionData read;
    // Deep enough to exhaust the stack of a recursive parser, so the depth has to be checked on
    // the text before it is parsed.
    EXPECT_FALSE(plexo::ReadSessionXml(Nested(200000), read));
    // A depth counter allowed to go below zero would start at -100 after these tags, and the 41
    // levels that follow would end at -59, far under the limit of 32. The second check places the
    // tags after the root has opened, where the same mistake would give 1 - 100 + 40 = -59.
    std::string strayEndTags;
    for (int i = 0; i < 100; ++i)
        strayEndTags += "</x>";
    // Stray end tags buy no room for deeper nesting.
    EXPECT_FALSE(plexo::ReadSessionXml(strayEndTags + "<cereal>" + Nested(40) + "</cereal>", read));
    EXPECT_FALSE(plexo::ReadSessionXml("<cereal>" + strayEndTags + Nested(40) + "</cereal>", read));
}
