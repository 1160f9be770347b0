/*
 * Builds small RIFF and WAVE files in a scratch folder and checks how CRiffFile and CWaveFile
 * read, search and extend them. The write path runs Open with "wb", ReadFormHeader, CreateChunk,
 * Write, Ascend, Close, and the test then reads the raw bytes back from disk. That order matters:
 * without the form header read first, a new chunk and the file keep their old size fields. The
 * read path opens with "rb", then either seeks to 12 and walks the chunks or lets ReadWaveHeader
 * gather the format and sizes.
 */
#include "audio/formats/CRiffFile.h"
#include "audio/formats/CWaveFile.h"

#include "FormatsTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace plexo::test;

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees files left by another.
class Riff : public ::testing::Test
{
protected:
    ScratchFolder scratch;

    /** "RIFF" <size> "WAVE" "fmt " (48 kHz mono 16-bit) and the given chunks after it. */
    juce::File MakeWave(const juce::String& name, const std::vector<std::pair<std::string, Bytes>>& chunks = {})
    {
        Bytes body;
        Append(body, "WAVE");
        AppendChunk(body, "fmt ", PcmFormatBody(48000));
        for (const auto& c : chunks)
            AppendChunk(body, c.first, c.second);
        Bytes file;
        Append(file, "RIFF");
        // The form size counts from "WAVE" on, not the eight bytes before it. With no extra chunks
        // that is 4 + 8 + 16 = 28 in a file of 36 bytes.
        AppendU32(file, static_cast<std::uint32_t>(body.size()));
        file.insert(file.end(), body.begin(), body.end());
        const auto f = scratch.File(name);
        EXPECT_TRUE(WriteBytes(f, file));
        return f;
    }
};

} // namespace

TEST_F(Riff, OpenOfAMissingPathOrFolderReturnsNoFileInEveryMode)
{
    const auto missing = scratch.File("missing.wav");
    // With the C library's fopen the "w" and "a" modes would create the missing file; here they
    // must fail just as the reading modes do.
    for (const char* mode : { "rb", "r", "w", "w+", "wb", "", "a+" })
    {
        CFile file;
        EXPECT_EQ(file.Open(missing.getFullPathName(), mode), CFile::resultNoFile) << mode;
        EXPECT_EQ(file.Open(scratch.Folder().getFullPathName(), mode), CFile::resultNoFile) << mode;
        EXPECT_EQ(file.Open("", mode), CFile::resultNoFile) << mode;
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_FALSE(missing.exists()) << "an open must never create the file";
}

TEST_F(Riff, OddChunkGetsOnePadByteAndCloseRewritesTheFormSize)
{
    const auto f = MakeWave("odd.wav");
    const auto before = ReadBytes(f);

    CRiffFile riff;
    // Unlike fopen, "wb" on an existing file keeps its contents; the byte comparison further down
    // relies on it.
    ASSERT_EQ(riff.Open(f.getFullPathName(), "wb"), CFile::resultOk);
    FourCC type = 0;
    std::uint32_t size = 0;
    ASSERT_EQ(riff.ReadFormHeader(type, size), CFile::resultOk);
    EXPECT_EQ(type, MakeFourCC("WAVE"));
    EXPECT_EQ(size, before.size() - 8);
    ASSERT_EQ(riff.CreateChunk(MakeFourCC("abcd")), CFile::resultOk);
    ASSERT_TRUE(riff.Write("xyz", 3));
    riff.Ascend();
    EXPECT_EQ(riff.Close(), CFile::resultOk);

    const auto after = ReadBytes(f);
    // Eight bytes of chunk header, three of data and one of padding: the 36-byte file grows to 48,
    // and its form size becomes 40.
    ASSERT_EQ(after.size(), before.size() + 8 + 3 + 1);
    // Bytes 0 to 7 are left out because the form size at offset 4 has to change.
    EXPECT_TRUE(std::equal(before.begin() + 8, before.end(), after.begin() + 8)) << "only the size may change";
    EXPECT_EQ(U32At(after, before.size() + 4), 3u) << "the header keeps the odd size";
    EXPECT_EQ(after.back(), 0u);
    EXPECT_EQ(U32At(after, 4), after.size() - 8);
}

TEST_F(Riff, CloseWithoutAFormHeaderWritesNoSizes)
{
    const auto f = MakeWave("plain.wav");
    const auto before = ReadBytes(f);
    CRiffFile riff;
    ASSERT_EQ(riff.Open(f.getFullPathName(), "wb"), CFile::resultOk);
    ASSERT_EQ(riff.CreateChunk(MakeFourCC("abcd")), CFile::resultOk);
    riff.Close();
    // The new chunk's header begins where the old file ended, so its size field is four bytes
    // further on. It still holds the 0 that CreateChunk put there.
    const auto after = ReadBytes(f);
    EXPECT_EQ(U32At(after, 4), U32At(before, 4));
    EXPECT_EQ(U32At(after, before.size() + 4), 0u) << "nothing is ascended without the form header";
}

TEST_F(Riff, ReadFormHeaderNeedsWriteModeAndARiffFile)
{
    const auto wave = MakeWave("a.wav");
    const auto text = scratch.File("b.wav");
    // At 15 bytes the text is longer than a 12-byte RIFF form header, so it is refused for its
    // contents and not for being short.
    text.replaceWithText("not a riff file");
    FourCC type = 0;
    std::uint32_t size = 0;

    CRiffFile reading;
    ASSERT_EQ(reading.Open(wave.getFullPathName(), "rb"), CFile::resultOk);
    EXPECT_EQ(reading.ReadFormHeader(type, size), CFile::resultNotWritable);

    CRiffFile other;
    ASSERT_EQ(other.Open(text.getFullPathName(), "wb"), CFile::resultOk);
    EXPECT_EQ(other.ReadFormHeader(type, size), CFile::resultNotRiff);
    EXPECT_FALSE(other.IsRiffOpen());
    // Closed before the comparison, so that a size written on closing would show up in the text as
    // well.
    other.Close();
    EXPECT_EQ(text.loadFileAsString(), "not a riff file");

    CRiffFile noWrite;
    EXPECT_EQ(noWrite.CreateChunk(MakeFourCC("abcd")), CFile::resultNoFile);
}

TEST_F(Riff, Rf64DataChunkGetsItsSizeInDs64)
{
    const auto f = scratch.File("rf64.wav");
    // The test writes into the file, so it works on a copy and leaves the fixture as it was.
    ASSERT_TRUE(Fixture("formats/rf64_before.wav").copyFileTo(f));

    CRiffFile riff;
    ASSERT_EQ(riff.Open(f.getFullPathName(), "wb"), CFile::resultOk);
    FourCC type = 0;
    std::uint32_t size = 0;
    ASSERT_EQ(riff.ReadFormHeader(type, size), CFile::resultOk);
    ASSERT_EQ(riff.CreateChunk(CRiffFile::dataId), CFile::resultOk);
    const std::uint8_t samples[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    ASSERT_TRUE(riff.Write(samples, sizeof(samples)));
    riff.Ascend();
    EXPECT_EQ(riff.GetDataSize(), 10);
    riff.Close();

    EXPECT_EQ(ReadBytes(f), ReadBytes(Fixture("formats/rf64_after.wav")));
}

TEST_F(Riff, ReadChunkAcceptsOnlySpacesDigitsAndLetters)
{
    struct Case
    {
        std::string id;
        bool accepted;
    };
    // The id with a zero byte needs its length given, or the string would end at "ab". The split
    // literals keep the letters after a \x escape from being read as more hex digits.
    const Case cases[] = { { "fmt ", true }, { "1234", true }, { "LIST", true },   { "ab-d", false },
                           { std::string("ab\0d", 4), false }, { "ab\x01" "d", false }, { "\xff" "abc", false } };
    for (const auto& c : cases)
    {
        Bytes b;
        Append(b, "RIFF");
        AppendU32(b, 4 + 8 + 2);
        Append(b, "WAVE");
        AppendChunk(b, c.id, { 1, 2 });
        const auto f = scratch.File("id.wav");
        ASSERT_TRUE(WriteBytes(f, b));
        CRiffFile riff;
        ASSERT_EQ(riff.Open(f.getFullPathName(), "rb"), CFile::resultOk);
        // Offset 12 is the first chunk header, after "RIFF", the size and the form type.
        ASSERT_TRUE(riff.Seek(12));
        EXPECT_EQ(riff.ReadChunk(), c.accepted) << c.id;
        EXPECT_EQ(riff.GetChunks().size(), c.accepted ? 1u : 0u);
    }
}

TEST_F(Riff, FindChunkRestartsAtTwelveAndSearchesInsideLists)
{
    Bytes list;
    Append(list, "adtl");
    AppendChunk(list, "labl", { 1, 2, 3 });
    AppendChunk(list, "note", { 4, 5 });
    // The order in the file is aaaa, LIST, zzzz, and labl comes before note within the list.
    // Looking for the later one first forces the search to start over.
    const auto f = MakeWave("find.wav", { { "aaaa", { 1 } }, { "LIST", list }, { "zzzz", { 9, 9 } } });

    CRiffFile riff;
    ASSERT_EQ(riff.Open(f.getFullPathName(), "rb"), CFile::resultOk);
    ASSERT_TRUE(riff.Seek(12));
    ASSERT_TRUE(riff.FindChunk(MakeFourCC("zzzz")));
    riff.Ascend();
    ASSERT_TRUE(riff.FindChunk(MakeFourCC("aaaa"))) << "a chunk before the position is found by restarting at 12";
    riff.Ascend();

    ASSERT_TRUE(riff.FindChunk(CRiffFile::listId));
    ASSERT_TRUE(riff.FindChunk(MakeFourCC("note")));
    riff.Ascend();
    ASSERT_TRUE(riff.FindChunk(MakeFourCC("labl"))) << "inside a LIST the restart skips the list type";
    // The open chunks are nested: the LIST and the labl inside it. Those found and ascended from
    // earlier no longer count.
    EXPECT_EQ(riff.GetChunks().size(), 2u);
    riff.Ascend();
    // Only labl was ascended from, so the LIST is still open and bounds the search, although zzzz
    // does follow it in the file.
    EXPECT_FALSE(riff.FindChunk(MakeFourCC("zzzz"))) << "a list holds no sibling of itself";
}

TEST_F(Riff, WaveHeaderOfJuceFiles)
{
    struct Case
    {
        int channels;
        int bits;
        std::uint16_t tag;
    };
    for (const auto& c : { Case{ 2, 16, 1 }, Case{ 1, 24, 1 }, Case{ 4, 24, 1 }, Case{ 2, 32, 3 } })
    {
        const auto f = scratch.File("juce.wav");
        ASSERT_TRUE(WriteJuceWav(f, 44100.0, c.channels, c.bits, 0.1));
        CWaveFile wave;
        ASSERT_EQ(wave.Open(f.getFullPathName(), "rb"), CFile::resultOk);
        wave.ReadWaveHeader();
        EXPECT_TRUE(wave.IsWaveValid());
        EXPECT_EQ(wave.GetFormatTag(), c.tag) << c.channels << "ch " << c.bits << " bit";
        // 0.1 s at 44.1 kHz is 4410 frames; for 2 channels of 16 bits that makes 4410 * 2 * 16 / 8
        // = 17640 bytes.
        EXPECT_EQ(wave.GetDataSize(), 4410 * c.channels * c.bits / 8);
        EXPECT_EQ(wave.GetRiffSize(), static_cast<std::uint64_t>(f.getSize() - 8));
        // Reading the header leaves the position at the first chunk, ready for a walk through the
        // chunks.
        EXPECT_EQ(wave.GetPosition(), 12);
    }
}

TEST_F(Riff, OversizedFormatBodyIsRefusedWithoutAllocating)
{
    // Just 16 bytes of body follow the header, so even the modest 40 claims more than the file
    // holds.
    for (std::uint32_t declared : { 0xFFFFFFF0u, 1025u, 40u })
    {
        // A "fmt " header whose body is not all there, or too big to be real.
        Bytes b;
        Append(b, "RIFF");
        AppendU32(b, 100);
        Append(b, "WAVE");
        Append(b, "fmt ");
        AppendU32(b, declared);
        const Bytes body = PcmFormatBody(48000);
        b.insert(b.end(), body.begin(), body.end());
        const auto f = scratch.File("big.wav");
        ASSERT_TRUE(WriteBytes(f, b));

        // Created before the wave and read after it is destroyed, so the count covers opening,
        // reading and closing.
        AllocationCounter counter;
        {
            CWaveFile wave;
            ASSERT_EQ(wave.Open(f.getFullPathName(), "rb"), CFile::resultOk);
            wave.ReadWaveHeader();
            EXPECT_FALSE(wave.IsWaveValid()) << declared;
            // Capacity is checked rather than size because a vector that was filled and then
            // cleared would still show its allocation here.
            EXPECT_EQ(wave.GetFormat().capacity(), 0u) << declared;
        }
        // The count is checked just where the build counts allocations. A buffer of the largest
        // declared size would take almost 4 GiB, far over the limit of 1 MiB.
        if (PLEXO_COUNTING_ALLOCATIONS())
        {
            EXPECT_LT(counter.Bytes(), 1024u * 1024u) << declared;
        }
    }
}

TEST_F(Riff, ShortDs64BodyKeepsTheSizes)
{
    Bytes b;
    Append(b, "RF64");
    // In RF64 this value means that the real size is in the ds64 chunk. The eight-byte body below
    // is too short for the three 64-bit values that ds64 starts with, so the sizes stay 0.
    AppendU32(b, 0xFFFFFFFF);
    Append(b, "WAVE");
    AppendChunk(b, "ds64", { 1, 2, 3, 4, 5, 6, 7, 8 });
    AppendChunk(b, "fmt ", PcmFormatBody(48000));
    const auto f = scratch.File("short64.wav");
    ASSERT_TRUE(WriteBytes(f, b));

    CWaveFile wave;
    ASSERT_EQ(wave.Open(f.getFullPathName(), "rb"), CFile::resultOk);
    wave.ReadWaveHeader();
    EXPECT_EQ(wave.GetRiffSize(), 0u);
    EXPECT_EQ(wave.GetDataSize(), 0);
    EXPECT_FALSE(wave.IsWaveValid());
    // The short ds64 does not stop the walk: the "fmt " chunk after it is still read in full.
    EXPECT_EQ(wave.GetFormat().size(), 16u);
}

TEST_F(Riff, NotRiffLeavesTheWaveInvalid)
{
    const auto f = scratch.File("text.wav");
    f.replaceWithText("ID3 and other things that are not RIFF at all");
    CWaveFile wave;
    // Open does not look at the contents, so it succeeds; the refusal shows only in the state
    // after ReadWaveHeader.
    ASSERT_EQ(wave.Open(f.getFullPathName(), "rb"), CFile::resultOk);
    wave.ReadWaveHeader();
    EXPECT_FALSE(wave.IsRiffOpen());
    EXPECT_FALSE(wave.IsWaveValid());
}
