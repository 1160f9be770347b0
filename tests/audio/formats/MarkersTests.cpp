/*
 * Tests how recording markers are written into WAV files as cue and label chunks and how they are
 * read back with their dropout regions. Markers go out through WriteWaveMarkers and come back
 * through ReadRecordingMarkers, which scales positions to the sample rate of the RecordingMarkers
 * it fills and joins several files into one time line. Real files are built in a scratch folder
 * with JUCE's writer or byte by byte, while a text format supplies cue metadata that would be
 * awkward to produce as audio. Allocation counts guard against reading sizes that a file merely
 * claims.
 */
#include "audio/formats/CWaveFile.h"
#include "audio/formats/RecordingMarkers.h"
#include "audio/formats/SafeWavAudioFormat.h"

#include "FormatsTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace plexo::test;

namespace {

/** Reads "key=value" text files as silent audio whose metadata is those pairs; "rate" and "length"
    give the sample rate and length. Stands in for the formats that report cue metadata. */
class MetadataTextFormat : public juce::AudioFormat
{
public:
    // The label-file extensions are listed beside the WAV ones, so a format manager offers this
    // format for them too.
    MetadataTextFormat() : juce::AudioFormat("Metadata text", ".wav .WAV .UGG .EGG") {}

    juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }

    // The reader owns the stream from its constructor on, and creation has no failing path, so
    // deleteOnFail plays no part. Each line is split at its first "=", and lines without one are
    // passed over. A missing "rate" or "length" counts as 0.
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool deleteOnFail) override
    {
        auto* reader = new Reader(in);
        const auto text = in->readEntireStreamAsString();
        for (const auto& line : juce::StringArray::fromLines(text))
            if (line.contains("="))
                reader->metadataValues.set(line.upToFirstOccurrenceOf("=", false, false),
                                           line.fromFirstOccurrenceOf("=", false, false));
        reader->sampleRate = reader->metadataValues.getValue("rate", "0").getDoubleValue();
        reader->lengthInSamples = reader->metadataValues.getValue("length", "0").getLargeIntValue();
        reader->numChannels = 1;
        return reader;
    }

    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    struct Reader : juce::AudioFormatReader
    {
        explicit Reader(juce::InputStream* in) : juce::AudioFormatReader(in, "Metadata text") {}
        // Reports success and leaves the buffers alone, as these tests use only the metadata, the
        // rate and the length.
        bool readSamples(int* const*, int, int, juce::int64, int) override { return true; }
    };
};

// Every test gets a new fixture and so an empty folder of its own. The two managers choose the
// source of the cue points: textFormats takes them from text lines, wavFormats from real WAV
// files.
class Markers : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    juce::AudioFormatManager textFormats;
    juce::AudioFormatManager wavFormats;

    Markers()
    {
        // The manager takes ownership of the format passed to it, so there is no delete here.
        textFormats.registerFormat(new MetadataTextFormat(), true);
        wavFormats.registerFormat(new juce::WavAudioFormat(), true);
    }

    // Returns the path and not the file, since ReadRecordingMarkers takes a list of path strings.
    juce::String TextFile(const juce::String& name, const juce::StringArray& lines)
    {
        const auto f = scratch.File(name);
        f.replaceWithText(lines.joinIntoString("\n"));
        return f.getFullPathName();
    }

    // Positions are in samples at the given rate and start at 0: a count of 3 with a spacing of
    // 48000 gives 0, 48000 and 96000. None of them is a dropout.
    static RecordingMarkers Numbered(int count, double spacing, double rate)
    {
        RecordingMarkers m;
        m.sampleRate = rate;
        for (int i = 0; i < count; ++i)
            m.markers.push_back({ 0, false, i * spacing });
        return m;
    }
};

} // namespace

TEST_F(Markers, OneHundredFiftyMarkersAppendCueAndLabelChunks)
{
    const auto f = scratch.File("take.wav");
    ASSERT_TRUE(WriteJuceWav(f, 48000.0, 2, 16, 0.5));
    // The bytes before writing give the place where the new chunks must begin.
    const auto before = ReadBytes(f);

    WriteWaveMarkers(f.getFullPathName(), Numbered(150, 1000.0, 48000.0));

    const auto after = ReadBytes(f);
    const auto tail = ReadBytes(Fixture("formats/markers150_tail.bin"));
    // The file must grow by exactly the stored tail, byte for byte, and the size field at offset 4
    // must follow, as a RIFF size leaves out the first 8 bytes.
    ASSERT_EQ(after.size(), before.size() + tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), after.begin() + static_cast<long>(before.size())));
    EXPECT_EQ(U32At(after, 4), after.size() - 8);

    RecordingMarkers read;
    const juce::StringArray paths{ f.getFullPathName() };
    ReadRecordingMarkers(paths, read, wavFormats);
    ASSERT_EQ(read.markers.size(), 150u);
    // The file has just 24000 frames, so marker 149 at 149 * 1000 lies far past its end and must
    // still be kept.
    EXPECT_EQ(read.markers[149].position, 149000.0);
    EXPECT_FALSE(read.markers[149].drop);
    EXPECT_EQ(read.sampleRate, 48000.0);
}

TEST_F(Markers, PositionsAreScaledToTheFileRate)
{
    const auto f = scratch.File("rate.wav");
    ASSERT_TRUE(WriteJuceWav(f, 44100.0, 1, 16, 0.2));
    // Markers taken at 48 kHz go into a 44.1 kHz file, so 48000 becomes 48000 * 44100 / 48000 =
    // 44100 and 96000 becomes 88200.
    WriteWaveMarkers(f.getFullPathName(), Numbered(3, 48000.0, 48000.0));

    RecordingMarkers read;
    // Set to the file's own rate, so that reading adds no scaling and the stored numbers show.
    read.sampleRate = 44100.0;
    ReadRecordingMarkers(juce::StringArray{ f.getFullPathName() }, read, wavFormats);
    ASSERT_EQ(read.markers.size(), 3u);
    EXPECT_EQ(read.markers[1].position, 44100.0);
    EXPECT_EQ(read.markers[2].position, 88200.0);
}

TEST_F(Markers, UpperCaseExtensionIsReadButNotWritten)
{
    const auto lower = scratch.File("a.wav");
    ASSERT_TRUE(WriteJuceWav(lower, 48000.0, 1, 16, 0.1));
    WriteWaveMarkers(lower.getFullPathName(), Numbered(2, 100.0, 48000.0));
    // The upper-case file gets its two markers by copying, because WriteWaveMarkers leaves a
    // ".WAV" name alone. Reading must then find those 2 and not the 5 of the refused write.
    const auto upper = scratch.File("b.WAV");
    ASSERT_TRUE(lower.copyFileTo(upper));
    const auto upperBefore = ReadBytes(upper);

    WriteWaveMarkers(upper.getFullPathName(), Numbered(5, 100.0, 48000.0));
    EXPECT_EQ(ReadBytes(upper), upperBefore);

    RecordingMarkers read;
    ReadRecordingMarkers(juce::StringArray{ upper.getFullPathName() }, read, wavFormats);
    EXPECT_EQ(read.markers.size(), 2u);
}

TEST_F(Markers, NothingIsWrittenToFilesThatAreNotWaves)
{
    // The text starts with "RIFF" but has no wave form behind it, so the first four letters must
    // not be enough to get chunks appended.
    const auto text = scratch.File("notes.wav");
    text.replaceWithText("RIFF? no.");
    WriteWaveMarkers(text.getFullPathName(), Numbered(3, 1.0, 48000.0));
    EXPECT_EQ(text.loadFileAsString(), "RIFF? no.");

    const auto empty = scratch.File("empty.wav");
    ASSERT_TRUE(WriteJuceWav(empty, 48000.0, 1, 16, 0.1));
    const auto before = ReadBytes(empty);
    // An empty marker list leaves a valid file as it was, and a missing file must not be created
    // by the attempt.
    WriteWaveMarkers(empty.getFullPathName(), RecordingMarkers{});
    WriteWaveMarkers(scratch.File("missing.wav").getFullPathName(), Numbered(1, 1.0, 48000.0));
    EXPECT_EQ(ReadBytes(empty), before);
    EXPECT_FALSE(scratch.File("missing.wav").exists());
}

TEST_F(Markers, Rf64FileKeepsItsDataSize)
{
    Bytes b;
    Append(b, "RF64");
    AppendU32(b, 0xFFFFFFFF);
    Append(b, "WAVE");
    // RF64 keeps its real sizes in this chunk as 64-bit numbers, and the 32-bit fields hold
    // 0xFFFFFFFF to say so. The body stays zero until the whole form has been built.
    Bytes ds64(28, 0);
    AppendChunk(b, "ds64", ds64);
    AppendChunk(b, "fmt ", PcmFormatBody(48000));
    Append(b, "data");
    AppendU32(b, 0xFFFFFFFF);
    for (int i = 0; i < 4800; ++i)
        AppendU16(b, static_cast<std::uint16_t>(i));
    // The body of "ds64" starts at offset 20, after the 12-byte form header and the 8-byte chunk
    // header. The form size goes to 20 and the data size to 28, low byte first; 4800 samples of 2
    // bytes make 9600.
    const std::uint64_t riff = b.size() - 8;
    for (int i = 0; i < 8; ++i)
    {
        b[20 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
        b[28 + i] = static_cast<std::uint8_t>(std::uint64_t{ 9600 } >> (8 * i));
    }
    const auto f = scratch.File("long.wav");
    ASSERT_TRUE(WriteBytes(f, b));

    WriteWaveMarkers(f.getFullPathName(), Numbered(2, 2400.0, 48000.0));

    CWaveFile wave;
    ASSERT_EQ(wave.Open(f.getFullPathName(), "rb"), CFile::resultOk);
    wave.ReadWaveHeader();
    EXPECT_TRUE(wave.IsWaveValid());
    // Adding chunks must change the form size to match the longer file but leave the data size at
    // 9600, or the markers would count as audio.
    EXPECT_EQ(wave.GetDataSize(), 9600);
    EXPECT_EQ(wave.GetRiffSize(), static_cast<std::uint64_t>(f.getSize() - 8));

    RecordingMarkers read;
    ReadRecordingMarkers(juce::StringArray{ f.getFullPathName() }, read, wavFormats);
    ASSERT_EQ(read.markers.size(), 2u);
    EXPECT_EQ(read.markers[1].position, 2400.0);
}

TEST_F(Markers, SecondFileIsShiftedByTheFirstFilesLength)
{
    // Offsets in the second file count from its own start, so the 96000 samples of the first are
    // added: 10 becomes 96010. The first file's marker at 100 is no longer in the result.
    const juce::StringArray paths{
        TextFile("one.wav", { "rate=48000", "length=96000", "NumCuePoints=1", "Cue0Offset=100" }),
        TextFile("two.wav", { "rate=48000", "length=5", "NumCuePoints=2", "Cue0Offset=10", "Cue1Offset=20" }),
    };
    RecordingMarkers m;
    ReadRecordingMarkers(paths, m, textFormats);
    ASSERT_EQ(m.markers.size(), 2u) << "the second file's count sets the size";
    EXPECT_EQ(m.markers[0].position, 96010.0);
    EXPECT_EQ(m.markers[1].position, 96020.0);
}

TEST_F(Markers, DropsMergeIntoRegionsTenSecondsApart)
{
    // At 48 kHz the dropouts lie at 1, 5, 20 and 22 seconds. The gaps of 4 and 2 seconds are
    // joined, and the gap of 15 seconds starts a second region. Cue 1 has a plain identifier, so
    // it takes no part in the regions.
    const juce::StringArray paths{ TextFile("drops.wav", {
        "rate=48000", "length=2000000", "NumCuePoints=5",
        "Cue0Offset=48000", "Cue0Identifier=2147483648",
        "Cue1Offset=120000", "Cue1Identifier=3",
        "Cue2Offset=240000", "Cue2Identifier=2147483649",
        "Cue3Offset=960000", "Cue3Identifier=2147483650",
        "Cue4Offset=1056000", "Cue4Identifier=4294967295" }) };
    RecordingMarkers m;
    ReadRecordingMarkers(paths, m, textFormats);
    ASSERT_EQ(m.markers.size(), 5u);
    EXPECT_TRUE(m.markers[2].drop) << "identifier 2147483649 has bit 31";
    EXPECT_FALSE(m.markers[1].drop);
    ASSERT_EQ(m.dropRegions.size(), 2u);
    EXPECT_EQ(m.dropRegions[0].start, 48000.0);
    EXPECT_EQ(m.dropRegions[0].end, 240000.0);
    EXPECT_EQ(m.dropRegions[1].start, 960000.0);
    EXPECT_EQ(m.dropRegions[1].end, 1056000.0);
}

TEST_F(Markers, LabelFilesDecideDropsByText)
{
    // The ".UGG" name switches the rule from bit 31 of the identifier to the label text. Cues 0
    // and 2 carry the bit and must still be user markers, while cue 1 has no identifier and is a
    // dropout by its text.
    const juce::StringArray paths{ TextFile("take.UGG", {
        "rate=48000", "length=100", "numcuepoints=3",
        "Cue0Offset=1", "Cue0Identifier=2147483649", "CueLabel0Text=User",
        "Cue1Offset=2", "CueLabel1Text=dropout",
        "Cue2Offset=3", "Cue2Identifier=2147483649" }) };
    RecordingMarkers m;
    ReadRecordingMarkers(paths, m, textFormats);
    ASSERT_EQ(m.markers.size(), 3u) << "the count key is found in any case";
    EXPECT_FALSE(m.markers[0].drop) << "in label files the identifier does not count";
    EXPECT_TRUE(m.markers[1].drop);
    EXPECT_FALSE(m.markers[2].drop) << "a missing label is a user marker";
}

TEST_F(Markers, ExtensionsAndFailuresEndTheRead)
{
    // Its single cue has bit 31 set, so a read that runs to its end has one region to build.
    const auto good = TextFile("good.wav", { "rate=48000", "length=10", "NumCuePoints=1", "Cue0Offset=5",
                                             "Cue0Identifier=2147483648" });
    struct Case
    {
        juce::String second;
        size_t markers;
        size_t regions;
    };
    const Case cases[] = {
        { TextFile("x.ugg", { "rate=48000" }), 1, 0 },  // only ".UGG" and ".EGG" exactly
        { scratch.File("none.wav").getFullPathName(), 1, 0 },
        { TextFile("silent.EGG", { "rate=0", "length=1000" }), 1, 1 }, // skipped, not an end
    };
    for (const auto& c : cases)
    {
        RecordingMarkers m;
        // An old region is put in first to show that it does not survive. A read cut short keeps
        // the marker of good.wav but leaves no regions, and a completed one gives exactly one.
        m.dropRegions.push_back({ 1, 2 });
        ReadRecordingMarkers(juce::StringArray{ good, c.second }, m, textFormats);
        EXPECT_EQ(m.markers.size(), c.markers) << c.second;
        EXPECT_EQ(m.dropRegions.size(), c.regions) << c.second;
    }
}

TEST_F(Markers, ConstantDropsUseCueOneOnlyWhenThere)
{
    struct Case
    {
        const char* count;
        size_t regions;
    };
    // The region needs cue 1, so it takes a count of at least 2; counts of 0, 1 and -4 give none.
    // The huge count is held to maxRecordingCuePoints before markers are made.
    for (const auto& c : { Case{ "0", 0 }, Case{ "1", 0 }, Case{ "2", 1 }, Case{ "-4", 0 }, Case{ "99999999", 1 } })
    {
        const juce::StringArray paths{ TextFile("const.wav", { "rate=24000", "length=10", juce::String("NumCuePoints=") + c.count,
                                                               "ConstantDropCues=1", "Cue1Offset=700" }) };
        RecordingMarkers m;
        m.sampleRate = 48000.0;
        ReadRecordingMarkers(paths, m, textFormats);
        EXPECT_TRUE(m.constantDrops);
        EXPECT_LE(m.markers.size(), static_cast<size_t>(maxRecordingCuePoints));
        ASSERT_EQ(m.dropRegions.size(), c.regions) << c.count;
        if (c.regions == 1)
        {
            EXPECT_EQ(m.dropRegions[0].start, 0.0);
            // The file runs at 24 kHz and the markers at 48 kHz, so offset 700 becomes 1400. The
            // region starts at 0, not at cue 0.
            EXPECT_EQ(m.dropRegions[0].end, 1400.0);
            EXPECT_TRUE(m.markers[1].drop);
        }
    }
}

TEST_F(Markers, ChunkClaimingMoreThanTheFileAfterTheFormIsNeverRead)
{
    const auto f = scratch.File("claims.wav");
    ASSERT_TRUE(WriteJuceWav(f, 48000.0, 1, 16, 0.1));
    WriteWaveMarkers(f.getFullPathName(), Numbered(2, 100.0, 48000.0));
    {
        // A FileOutputStream on an existing file writes at its end, so the chunk lands behind the
        // markers. The inner scope closes the stream, which puts the bytes on disk before the
        // read.
        juce::FileOutputStream out(f);
        Bytes cue;
        Append(cue, "cue ");
        AppendU32(cue, 0xFFFFFFF0u);
        AppendU32(cue, 1);
        out.write(cue.data(), cue.size());
    }
    // The chunk lies past the end of the RIFF form, where neither the check nor JUCE's reader looks: the
    // file's own markers are read and the claimed size is never allocated.
    AllocationCounter counter;
    RecordingMarkers m;
    ReadRecordingMarkers(juce::StringArray{ f.getFullPathName() }, m, wavFormats);
    EXPECT_EQ(m.markers.size(), 2u);
    if (PLEXO_COUNTING_ALLOCATIONS())
    {
        EXPECT_LT(counter.Bytes(), 1024u * 1024u);
    }
}

TEST_F(Markers, ListEndingPastTheFileIsRefusedBeforeJucesReaderLoopsOnIt)
{
    // A "LIST" of 0x0500002C bytes behind a malformed chunk identifier.
    const auto f = scratch.File("list.wav");
    // Works on a copy, so the stored fixture stays as it is whatever the read does.
    ASSERT_TRUE(Fixture("formats/list_past_end.wav").copyFileTo(f));
    RecordingMarkers m;
    ReadRecordingMarkers(juce::StringArray{ f.getFullPathName() }, m, wavFormats);
    EXPECT_TRUE(m.markers.empty());
}

// A recording holding the cap of markers, as the recorder writes them at Stop: every marker is read back by
// the program's own parser of the cue chunk, in a few megabytes at most, and opening a reader builds no
// metadata per cue point (JUCE's would be about eight strings each, 162 MB for this file).
TEST(MarkersAtTheCap, AllAreReadWithoutJucesMetadata)
{
    ScratchFolder scratch;
    const auto f = scratch.File("cap.wav");
    ASSERT_TRUE(WriteJuceWav(f, 48000.0, 2, 24, 1.0));
    RecordingMarkers written;
    written.sampleRate = 48000.0;
    for (int i = 0; i < maxRecordingCuePoints; ++i)
        written.markers.push_back({ 0, false, static_cast<double>(i) * 700.0 });
    WriteWaveMarkers(f.getFullPathName(), written);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Counting starts after the formats and the file are ready, so that only the read is measured.
    AllocationCounter counter;
    RecordingMarkers read;
    ReadRecordingMarkers(juce::StringArray{ f.getFullPathName() }, read, formats);
    // Taken before the checks below, which may allocate memory themselves.
    const auto readBytes = counter.Bytes();
    ASSERT_EQ(read.markers.size(), static_cast<size_t>(maxRecordingCuePoints));
    // Steps of 997 check 132 markers spread over the list, and the last one is checked on its own,
    // where a cut would show first.
    for (int i = 0; i < maxRecordingCuePoints; i += 997)
        EXPECT_EQ(read.markers[static_cast<size_t>(i)].position, i * 700.0) << i;
    EXPECT_EQ(read.markers.back().position, (maxRecordingCuePoints - 1) * 700.0);
    EXPECT_TRUE(read.dropRegions.empty());

    // Starts again from zero, so that openBytes covers the opening of the reader alone.
    counter.Reset();
    const auto reader = plexo::CreateAudioReader(formats, f);
    const auto openBytes = counter.Bytes();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 48000);
    // Only the count is passed on as metadata; a pair for each cue point would show up here and in
    // openBytes.
    EXPECT_EQ(reader->metadataValues.size(), 1) << reader->metadataValues.getDescription();
    EXPECT_EQ(reader->metadataValues.getValue("NumCuePoints", ""), juce::String(maxRecordingCuePoints));
    if (PLEXO_COUNTING_ALLOCATIONS())
    {
        EXPECT_LT(readBytes, 4u << 20); // the 131,072 markers themselves take 2 MB
        EXPECT_LT(openBytes, 256u << 10);
    }
}

// A file with more cue points than the cap gives as many as the cap; in a label file (".UGG", here a RIFF form)
// the labels, the k-th "labl" chunk for cue point k, decide which are dropouts.
TEST(MarkersAtTheCap, MoreAreCutAndLabelsDecideDrops)
{
    ScratchFolder scratch;
    const int count = maxRecordingCuePoints + 4464;
    Bytes cue, labels;
    AppendU32(cue, static_cast<std::uint32_t>(count));
    Append(labels, "adtl");
    // Cue points and labels are built side by side, so the k-th label belongs to the k-th cue
    // point. The sample offset is the last of a cue point's six fields and equals i, so each
    // position shows which entry it came from.
    for (int i = 0; i < count; ++i)
    {
        AppendU32(cue, static_cast<std::uint32_t>(i) | (i % 2 == 0 ? 0x80000000u : 0u)); // dropout bit on even ids
        AppendU32(cue, 0);
        Append(cue, "data");
        AppendU32(cue, 0);
        AppendU32(cue, 0);
        AppendU32(cue, static_cast<std::uint32_t>(i));
        Bytes label;
        AppendU32(label, static_cast<std::uint32_t>(i));
        // Only the first of the three texts may count as a dropout. It ends in a zero byte that
        // must not spoil the match, "Dropouts" has one letter too many, and "User" with its zero
        // byte makes an odd chunk size that needs a pad byte.
        Append(label, i % 3 == 0 ? std::string("DROPOUT", 8) : i % 3 == 1 ? std::string("Dropouts") : std::string("User", 5));
        AppendChunk(labels, "labl", label);
    }
    Bytes b;
    Append(b, "RIFF");
    AppendU32(b, 0);
    Append(b, "WAVE");
    AppendChunk(b, "fmt ", PcmFormatBody(48000));
    AppendChunk(b, "data", Bytes(96000));
    AppendChunk(b, "cue ", cue);
    AppendChunk(b, "LIST", labels);
    // The form size is known only now, so it replaces the 0 written at offset 4, low byte first.
    const auto form = static_cast<std::uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + static_cast<size_t>(i)] = static_cast<std::uint8_t>(form >> (8 * i));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The same bytes are read under two names, so a difference in the dropouts can come only from
    // the extension.
    for (const auto* name : { "many.wav", "many.UGG" })
    {
        SCOPED_TRACE(name);
        const auto f = scratch.File(name);
        ASSERT_TRUE(WriteBytes(f, b));
        const bool labelMode = juce::String(name).endsWith(".UGG");
        RecordingMarkers read;
        ReadRecordingMarkers(juce::StringArray{ f.getFullPathName() }, read, formats);
        ASSERT_EQ(read.markers.size(), static_cast<size_t>(maxRecordingCuePoints));
        // Indexes 0 to 5 pair even and odd identifiers with each of the three labels. The two
        // rules disagree at 2, 3 and 4, so a mix-up would show there.
        for (int i : { 0, 1, 2, 3, 4, 5, maxRecordingCuePoints - 1 })
        {
            EXPECT_EQ(read.markers[static_cast<size_t>(i)].position, static_cast<double>(i)) << i;
            EXPECT_EQ(read.markers[static_cast<size_t>(i)].drop, labelMode ? i % 3 == 0 : i % 2 == 0) << i;
        }
    }
}

// The index counts from 0 and the label from 1, with at least two digits. Index 999 gives "1000"
// and four spaces, 8 characters, so the cut to 7 takes one space away.
TEST(MarkerLabels, NumbersWithFourSpacesCutToSevenCharacters)
{
    EXPECT_EQ(plexo::MarkerLabelText(0), "01    ");
    EXPECT_EQ(plexo::MarkerLabelText(98), "99    ");
    EXPECT_EQ(plexo::MarkerLabelText(99), "100    ");
    EXPECT_EQ(plexo::MarkerLabelText(999), "1000   ");
}
