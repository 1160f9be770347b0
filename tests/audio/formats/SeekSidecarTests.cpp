#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "audio/formats/Mp3Frames.h"

#include "FormatsTestSupport.h"
#include "support/Mp3TableLies.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace plexo::test;

namespace {

/** MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding: 417-byte frames. */
const std::uint8_t frameHeader[4] = { 0xFF, 0xFB, 0x90, 0x00 };
constexpr int frameLength = 417;

Bytes Frames(int count)
{
    Bytes b;
    for (int i = 0; i < count; ++i)
    {
        b.insert(b.end(), frameHeader, frameHeader + 4);
        b.resize(b.size() + frameLength - 4, 0);
    }
    return b;
}

std::vector<std::uint32_t> Offsets(std::uint32_t first, int count)
{
    std::vector<std::uint32_t> t;
    for (int i = 0; i < count; ++i)
        t.push_back(first + static_cast<std::uint32_t>(i * frameLength));
    return t;
}

class SeekSidecar : public ::testing::Test
{
protected:
    ScratchFolder scratch;

    juce::File Mp3File(const juce::String& name, int frames)
    {
        const auto f = scratch.File(name);
        EXPECT_TRUE(WriteBytes(f, Frames(frames)));
        return f;
    }

    std::vector<std::uint32_t> Load(const juce::File& mp3, const juce::String& sidecarText)
    {
        GetSeekTablePath(mp3).replaceWithText(sidecarText);
        juce::FileInputStream in(mp3);
        std::vector<std::uint32_t> table{ 99 };
        const bool loaded = LoadSeekTable(table, in);
        EXPECT_EQ(loaded, !table.empty());
        return table;
    }
};

} // namespace

TEST_F(SeekSidecar, WrittenWithFourSpaceIndent)
{
    const auto rsk = scratch.File("take 1.rsk");
    ASSERT_TRUE(plexo::mp3::WriteSeekTableFile(rsk, { 417, 1462, 2507 }));
    EXPECT_EQ(ReadBytes(rsk), ReadBytes(Fixture("formats/take1.rsk")));
    EXPECT_EQ(GetSeekTablePath(scratch.File("take 1.mp3")), rsk);
}

TEST_F(SeekSidecar, JsonShapesAcceptedAndRejected)
{
    struct Case
    {
        const char* json;
        bool accepted;
    };
    const Case cases[] = {
        { R"({"version": 0, "table": [417, 1462]})", true },
        { R"({"version": 7, "table": [417]})", true },
        { R"({"table": [417], "version": -3})", true },
        { R"({"version": 0, "table": [4294967295]})", true },
        { R"({"version": "0", "table": [417]})", false },
        { R"({"version": 0.5, "table": [417]})", false },
        { R"({"table": [417]})", false },
        { R"({"version": 0})", false },
        { R"({"version": 0, "table": {"a": 1}})", false },
        { R"({"version": 0, "table": [417, -1]})", false },
        { R"({"version": 0, "table": [4294967296]})", false },
        { R"({"version": 0, "table": [417.0]})", false },
        { R"([0, [417]])", false },
        { R"({"version": 0, "table": [417)", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        std::vector<std::uint32_t> table{ 1 };
        EXPECT_EQ(plexo::mp3::ParseSeekTableJson(c.json, std::strlen(c.json), table), c.accepted) << c.json;
        if (!c.accepted)
        {
            EXPECT_TRUE(table.empty()) << c.json;
        }
    }

    std::string deep(200000, '[');
    std::vector<std::uint32_t> table;
    EXPECT_FALSE(plexo::mp3::ParseSeekTableJson(deep.data(), deep.size(), table)) << "deep nesting is just an error";
}

TEST_F(SeekSidecar, LoadedTableMustFitTheFile)
{
    const auto mp3 = Mp3File("take.mp3", 6);
    struct Case
    {
        const char* table;
        bool kept;
    };
    const Case cases[] = {
        { "[0, 417, 834, 1251, 1668, 2085]", true },
        { "[417, 834, 1251, 1668, 2085]", true },           // from the second frame: a header frame left out
        { "[417, 2085]", false },                           // frames skipped
        { "[0, 417, 834]", false },                         // the last frames left out
        { "[834, 1251, 1668, 2085]", false },               // the first frames left out
        { "[0, 417, 834, 1251, 1668, 2085, 2502]", false }, // an offset at the end of the file
        { "[0, 417, 99999]", false },                       // beyond the file
        { "[417, 0]", false },                              // not ascending
        { "[417, 417]", false },
        { "[1, 417]", false },                              // no header at the first entry
        { "[0, 418]", false },                              // nor at the last
        { "[0, 417, 600, 834]", false },                    // nor at one in between: an inflated table
        { "[]", false },
    };
    for (const auto& c : cases)
    {
        const auto table = Load(mp3, juce::String(R"({"version": 0, "table": )") + c.table + "}");
        EXPECT_EQ(!table.empty(), c.kept) << c.table;
    }

    // More entries than the file could hold frames.
    juce::String many;
    for (int i = 0; i < 200; ++i)
        many << (i == 0 ? "" : ", ") << i;
    EXPECT_TRUE(Load(mp3, R"({"version": 0, "table": [)" + many + "]}").empty());
}

TEST_F(SeekSidecar, LongTablesAreCheckedToTheLastEntry)
{
    // Several read buffers long, so entries are checked across buffer refills and header straddles.
    constexpr int frames = 600;
    static_assert(frames * frameLength > 3 * plexo::mp3::seekCheckBufferBytes);
    const auto mp3 = Mp3File("long.mp3", frames);
    auto tableText = [](std::vector<std::uint32_t> t) {
        juce::String s(R"({"version": 0, "table": [)");
        for (size_t i = 0; i < t.size(); ++i)
            s << (i == 0 ? "" : ", ") << static_cast<int>(t[i]);
        return s + "]}";
    };
    const auto all = Offsets(0, frames);
    EXPECT_EQ(Load(mp3, tableText(all)), all);

    struct Case
    {
        const char* what;
        size_t entry;
        int shift;
    };
    const Case broken[] = {
        { "an entry off its header deep in the file", 450, 1 },
        { "the last entry off its header", frames - 1, -2 },
        { "an entry inside the frame before it", 300, -200 },
    };
    for (const auto& c : broken)
    {
        auto t = all;
        t[c.entry] = static_cast<std::uint32_t>(static_cast<int>(t[c.entry]) + c.shift);
        EXPECT_TRUE(Load(mp3, tableText(t)).empty()) << c.what;
    }

    // Sparse entries, far apart, each on a header: the frames between them are missing.
    const std::vector<std::uint32_t> sparse { 0, 200 * frameLength, 599 * frameLength };
    EXPECT_TRUE(Load(mp3, tableText(sparse)).empty());
}

TEST_F(SeekSidecar, OversizedSidecarIsNotRead)
{
    const auto mp3 = Mp3File("big.mp3", 3);
    juce::String text(R"({"version": 0, "table": [0]})");
    {
        juce::FileOutputStream out(GetSeekTablePath(mp3));
        out.writeRepeatedByte(' ', static_cast<size_t>(plexo::mp3::maxSidecarBytes));
        out.writeText(text, false, false, nullptr);
    }
    juce::FileInputStream in(mp3);
    std::vector<std::uint32_t> table;
    EXPECT_FALSE(LoadSeekTable(table, in));
}

TEST_F(SeekSidecar, ReaderUsesAGoodSidecarAndRebuildsABadOne)
{
    talo::LAMEEncoderAudioFormat format;
    auto tableOf = [&format](const juce::File& f) {
        std::unique_ptr<juce::AudioFormatReader> r(format.createReaderFor(new juce::FileInputStream(f), true));
        EXPECT_NE(r, nullptr);
        return r == nullptr ? std::vector<std::uint32_t>{} : dynamic_cast<talo::LAMEEncoderAudioFormat::Reader&>(*r).GetSeekTable();
    };

    const auto mp3 = Mp3File("song.mp3", 8);
    const auto scanned = Offsets(0, 8);
    EXPECT_EQ(tableOf(mp3), scanned);

    // A sidecar that fits is used as it stands (here one that leaves out the first frame, as for a file
    // whose first frame is the encoder's header frame; the scan of this file keeps it).
    GetSeekTablePath(mp3).replaceWithText(R"({"version": 0, "table": [417, 834, 1251, 1668, 2085, 2502, 2919]})");
    EXPECT_EQ(tableOf(mp3), Offsets(417, 7));

    // One that stops short of the file's end is not.
    GetSeekTablePath(mp3).replaceWithText(R"({"version": 0, "table": [0, 417]})");
    EXPECT_EQ(tableOf(mp3), scanned);

    // Offsets beyond the file force a rebuild.
    GetSeekTablePath(mp3).replaceWithText(R"({"version": 0, "table": [0, 417, 1000000]})");
    EXPECT_EQ(tableOf(mp3), scanned);

    // Upper-case extension: no sidecar path, always scanned.
    const auto upper = Mp3File("Song.MP3", 8);
    EXPECT_EQ(GetSeekTablePath(upper), juce::File());
    scratch.File("Song.rsk").replaceWithText(R"({"version": 0, "table": [0, 417]})");
    EXPECT_EQ(tableOf(upper), scanned);
}

TEST_F(SeekSidecar, FakeHeaderInsideAnId3TagIsSkipped)
{
    Bytes b;
    Append(b, "ID3");
    b.insert(b.end(), { 3, 0, 0, 0, 0, 0, 100 });
    Bytes body(100, 0);
    std::copy(frameHeader, frameHeader + 4, body.begin() + 20);
    b.insert(b.end(), body.begin(), body.end());
    const auto frames = Frames(4);
    b.insert(b.end(), frames.begin(), frames.end());

    juce::MemoryInputStream in(b.data(), b.size(), false);
    std::vector<std::uint32_t> table;
    BuildSeekTable(table, in, false);
    EXPECT_EQ(table, Offsets(110, 4));

    in.setPosition(0);
    ASSERT_TRUE(FindFirstFrame(in));
    EXPECT_EQ(in.getPosition(), 110);
}

TEST_F(SeekSidecar, TrailingId3v1TagIsNotInTheTable)
{
    auto b = Frames(5);
    Append(b, "TAG");
    b.resize(b.size() + 125, ' ');
    juce::MemoryInputStream in(b.data(), b.size(), false);
    std::vector<std::uint32_t> table;
    BuildSeekTable(table, in, false);
    EXPECT_EQ(table, Offsets(0, 5));
    BuildSeekTable(table, in, true);
    EXPECT_EQ(table, Offsets(417, 4)) << "the header frame is left out";
}

TEST_F(SeekSidecar, FramesWithoutASecondHeaderAreNotFound)
{
    const auto one = Frames(1);
    juce::MemoryInputStream in(one.data(), one.size(), false);
    std::vector<std::uint32_t> table{ 5 };
    BuildSeekTable(table, in, true);
    EXPECT_TRUE(table.empty());
}

TEST_F(SeekSidecar, IdenticalFilesUnderTwoNamesGetTwoSidecars)
{
    talo::LAMEEncoderAudioFormat format;
    for (const char* name : { "a.mp3", "b.mp3" })
    {
        const auto f = scratch.File(name);
        std::unique_ptr<juce::AudioFormatWriter> w(format.createWriterFor(new juce::FileOutputStream(f), 44100.0, 1, 16, {}, 0));
        ASSERT_NE(w, nullptr);
        juce::AudioBuffer<float> silence(1, 4410);
        silence.clear();
        ASSERT_TRUE(w->writeFromAudioSampleBuffer(silence, 0, 4410));
    }
    const auto a = scratch.File("a.rsk").loadFileAsString();
    EXPECT_TRUE(a.contains("\"table\""));
    EXPECT_EQ(a, scratch.File("b.rsk").loadFileAsString());
}

TEST_F(SeekSidecar, ASidecarThatLiesAboutAnUncheckedEntryIsFoundOutByReading)
{
    talo::LAMEEncoderAudioFormat format;
    // A real encoding whose audio frames repeat until the table is too long to be checked at every entry.
    const auto seed = scratch.File("seed.mp3");
    {
        juce::StringPairArray metadata;
        metadata.set(talo::LAMEEncoderAudioFormat::ignoreSeekTableKey, "1");
        std::unique_ptr<juce::AudioFormatWriter> w(
            format.createWriterFor(new juce::FileOutputStream(seed), 44100.0, 1, 16, metadata, 0));
        ASSERT_NE(w, nullptr);
        juce::AudioBuffer<float> tone(1, 44100);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample(0, i, 0.4f * std::sin(0.05f * static_cast<float>(i)) * std::sin(0.0003f * static_cast<float>(i)));
        ASSERT_TRUE(w->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples()));
    }
    const auto seedBytes = ReadBytes(seed);
    std::vector<std::uint32_t> seedTable;
    {
        juce::MemoryInputStream in(seedBytes.data(), seedBytes.size(), false);
        BuildSeekTable(seedTable, in, true);
    }
    ASSERT_GT(seedTable.size(), 2u);
    // The tag and the encoder's header frame, then the audio frames over and over, the header frame's count
    // made to agree: a sidecar whose size agrees with it is checked at opening at sampled entries only.
    std::vector<std::uint32_t> withHeaderFrame;
    {
        juce::MemoryInputStream in(seedBytes.data(), seedBytes.size(), false);
        BuildSeekTable(withHeaderFrame, in, false);
    }
    ASSERT_EQ(withHeaderFrame.size(), seedTable.size() + 1);
    Bytes bytes(seedBytes.begin(), seedBytes.begin() + seedTable.front());
    std::uint32_t frames = 0;
    while (static_cast<std::int64_t>(bytes.size()) < 2 * plexo::mp3::fullSeekCheckBytes)
    {
        bytes.insert(bytes.end(), seedBytes.begin() + seedTable.front(), seedBytes.begin() + seedTable.back());
        frames += static_cast<std::uint32_t>(seedTable.size() - 1);
    }
    ASSERT_TRUE(SetHeaderFrameCount(bytes.data(), withHeaderFrame[0], withHeaderFrame[1], frames));
    const auto mp3 = scratch.File("long.mp3");
    const auto same = scratch.File("same.mp3"); // the same bytes, never with a sidecar
    ASSERT_TRUE(WriteBytes(mp3, bytes));
    ASSERT_TRUE(WriteBytes(same, bytes));

    using Reader = talo::LAMEEncoderAudioFormat::Reader;
    auto open = [&format](const juce::File& f) {
        std::unique_ptr<juce::AudioFormatReader> r(format.createReaderFor(new juce::FileInputStream(f), true));
        EXPECT_NE(r, nullptr);
        return std::unique_ptr<Reader>(dynamic_cast<Reader*>(r.release()));
    };
    auto read = [](Reader& r, juce::int64 start, int count) {
        juce::AudioBuffer<float> b(1, count);
        r.read(&b, 0, count, start, true, false);
        return std::vector<float>(b.getReadPointer(0), b.getReadPointer(0) + count);
    };
    const auto scanned = open(same)->GetSeekTable();
    // No entry the check at opening reads: neither it nor the one before it (whose frame leads to it) is
    // among the entries checked.
    const auto checked = [&](size_t i) {
        for (size_t k = 0; k < plexo::mp3::seekCheckSamples; ++k)
            if ((scanned.size() - 1) * k / (plexo::mp3::seekCheckSamples - 1) == i)
                return true;
        return false;
    };
    size_t entry = scanned.size() / 2 + 1;
    while (checked(entry) || checked(entry - 1))
        ++entry;
    const juce::int64 spf = 1152;

    struct Case
    {
        const char* what;
        int shift;
    };
    const Case lies[] = {
        { "off its header", 1 },
        { "inside its own frame", 200 },
        { "inside the frame before it", -100 },
    };
    for (const auto& c : lies)
    {
        auto lie = scanned;
        lie[entry] = static_cast<std::uint32_t>(static_cast<int>(lie[entry]) + c.shift);
        ASSERT_TRUE(plexo::mp3::WriteSeekTableFile(GetSeekTablePath(mp3), lie));

        // Read on from a few frames before the entry, and from the entry itself after a seek: both must give
        // what the scanned table gives.
        struct Read
        {
            juce::int64 start;
            int count;
        };
        for (const Read r : { Read{ (static_cast<juce::int64>(entry) - 4) * spf, 8 * 1152 },
                              Read{ (static_cast<juce::int64>(entry) + 2) * spf, 4 * 1152 } })
        {
            auto truth = open(same);
            auto told = open(mp3);
            ASSERT_EQ(told->GetSeekTable(), lie) << c.what << ": the check at opening reads the entry";

            const auto start = r.start - truth->GetDecoderSkip();
            EXPECT_EQ(read(*told, start, r.count), read(*truth, start, r.count)) << c.what;
            EXPECT_EQ(told->GetSeekTable(), scanned) << c.what;
            EXPECT_EQ(told->lengthInSamples, truth->lengthInSamples) << c.what;
        }
    }
}

// A sidecar describes its file only when its entries chain frame to frame, from the first frame to the last:
// one that skips frames, adds entries between them or stops short never sets the length the file is listed,
// played and exported with. Short and long recordings (every entry checked at opening, or some), each written
// with its sidecar by the program's own writer.
TEST_F(SeekSidecar, SidecarChainsItsFrames)
{
    talo::LAMEEncoderAudioFormat format;
    using Reader = talo::LAMEEncoderAudioFormat::Reader;
    using Table = std::vector<std::uint32_t>;
    auto open = [&format](const juce::File& f) {
        std::unique_ptr<juce::AudioFormatReader> r(format.createReaderFor(new juce::FileInputStream(f), true));
        EXPECT_NE(r, nullptr);
        return std::unique_ptr<Reader>(dynamic_cast<Reader*>(r.release()));
    };
    auto tail = [](Reader& r) {
        juce::AudioBuffer<float> b(2, 2000);
        r.read(&b, 0, 2000, r.lengthInSamples - 2000, true, true);
        return std::vector<float>(b.getReadPointer(0), b.getReadPointer(0) + 2000);
    };
    struct Case
    {
        const char* what;
        std::function<Table(const Table&)> make;
    };
    const Case cases[] = {
        { "every other entry", [](const Table& t) {
             Table out;
             for (size_t i = 0; i < t.size(); i += 2)
                 out.push_back(t[i]);
             return out;
         } },
        { "an extra entry inside every frame", [](const Table& t) {
             Table out;
             for (size_t i = 0; i < t.size(); ++i)
             {
                 out.push_back(t[i]);
                 if (i + 1 < t.size())
                     out.push_back(t[i] + (t[i + 1] - t[i]) / 2);
             }
             return out;
         } },
        { "the second half left out", [](const Table& t) { return Table(t.begin(), t.begin() + static_cast<long>(t.size() / 2)); } },
        { "the first frames left out", [](const Table& t) { return Table(t.begin() + 5, t.end()); } },
    };
    for (const double seconds : { 2.0, 20.0 })
    {
        SCOPED_TRACE(juce::String(seconds) + " s");
        const int n = static_cast<int>(44100 * seconds);
        const auto mp3 = scratch.File("take.mp3");
        mp3.deleteFile(); // an output stream appends
        {
            std::unique_ptr<juce::AudioFormatWriter> w(
                format.createWriterFor(new juce::FileOutputStream(mp3), 44100.0, 2, 16, {}, 1));
            ASSERT_NE(w, nullptr);
            juce::AudioBuffer<float> tone(2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    tone.setSample(ch, i, 0.3f * std::sin(0.02f * static_cast<float>(i * (ch + 1))));
            ASSERT_TRUE(w->writeFromAudioSampleBuffer(tone, 0, n));
        }
        ASSERT_TRUE(GetSeekTablePath(mp3).existsAsFile());
        const auto truth = open(mp3);
        ASSERT_EQ(truth->lengthInSamples, n);
        const auto table = truth->GetSeekTable();
        ASSERT_EQ(seconds > 10.0, static_cast<std::int64_t>(table.back() - table.front()) > plexo::mp3::fullSeekCheckBytes);
        const auto end = tail(*truth);
        for (const auto& c : cases)
        {
            ASSERT_TRUE(plexo::mp3::WriteSeekTableFile(GetSeekTablePath(mp3), c.make(table)));
            const auto r = open(mp3);
            EXPECT_EQ(r->lengthInSamples, n) << c.what;
            EXPECT_EQ(r->GetSeekTable(), table) << c.what;
            EXPECT_EQ(tail(*r), end) << c.what;
        }
    }

    // A file without the encoder's header frame has no frame count of its own: its table's size would be its
    // length, so every entry is checked at opening. An extra entry where a sampling check does not look, or
    // made-up entries between sampled ones that chain, never get past it.
    juce::MemoryBlock tagged;
    ASSERT_TRUE(scratch.File("take.mp3").loadFileAsData(tagged));
    const auto plain = scratch.File("plain.mp3");
    const auto same = scratch.File("same.mp3"); // never with a sidecar
    const auto bytes = WithoutHeaderFrame(tagged);
    ASSERT_TRUE(plain.replaceWithData(bytes.getData(), bytes.getSize()));
    ASSERT_TRUE(plain.copyFileTo(same));
    const auto truth = open(same);
    const auto table = truth->GetSeekTable();
    ASSERT_EQ(truth->GetDecoderSkip(), 0) << "no header frame, no encoder delay";
    ASSERT_GT(static_cast<std::int64_t>(table.back() - table.front()), plexo::mp3::fullSeekCheckBytes);
    const auto end = tail(*truth);
    const auto checked = [&](size_t i) {
        for (size_t k = 0; k < plexo::mp3::seekCheckSamples; ++k)
            if (table.size() * k / (plexo::mp3::seekCheckSamples - 1) == i)
                return true;
        return false;
    };
    size_t j = table.size() / 2;
    while (checked(j) || checked(j + 1))
        ++j;
    auto padded = table;
    padded.insert(padded.begin() + static_cast<long>(j) + 1, table[j] + 100);
    const Case lies[] = {
        { "an extra entry the sampled entries miss", [&](const Table&) { return padded; } },
        { "sampled entries chain, half as many again made up",
          [](const Table& t) { return SampledEntriesChain(t, t.size() * 3 / 2); } },
    };
    for (const auto& c : lies)
    {
        const auto lie = c.make(table);
        juce::FileInputStream in(plain);
        ASSERT_TRUE(plexo::mp3::SeekTableMatches(lie, in, -1, true)) << c.what << ": a check of sampled entries passes it";
        ASSERT_TRUE(plexo::mp3::WriteSeekTableFile(GetSeekTablePath(plain), lie));
        const auto r = open(plain);
        EXPECT_EQ(r->GetSeekTable(), table) << c.what;
        EXPECT_EQ(r->lengthInSamples, truth->lengthInSamples) << c.what;
        EXPECT_EQ(tail(*r), end) << c.what;
    }
}
