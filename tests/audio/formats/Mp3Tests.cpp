/*
 * Encodes synthetic sines to MP3 files in a scratch folder, opens them again through the format
 * under test, and checks lengths, seek tables, positions and samples against the source, a second
 * read or what ffmpeg decodes. Tests share one base fixture whose encode and open helpers do the
 * round trip; derived fixtures add the program's registered formats. Many tests change the encoded
 * bytes before opening: they corrupt or cut frames, rewrite tag fields, or put tags and zeros in
 * front. Encoding leaves a seek-table sidecar beside the file unless told not to, so a file
 * altered afterwards also tests whether a stale sidecar is refused. Streams that count bytes or
 * moves show what an open or a read costs.
 */
#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "audio/formats/Mp3Frames.h"
#include "audio/formats/ProgramFormats.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "platform/files/RegularFile.h"

#include "FormatsTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/TestAudioFiles.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace plexo::test;
using talo::LAMEEncoderAudioFormat;

namespace {

/** A file input stream that counts the moves of its position. */
class CountingFileStream : public juce::FileInputStream
{
public:
    using juce::FileInputStream::FileInputStream;
    // Hides the base method and forwards to it, so the stream behaves as usual while it is
    // watched.
    bool setPosition(juce::int64 pos) override
    {
        // A call that asks for the position already held is not a move. A reader may therefore set
        // the position before each read and still count as reading straight on.
        if (pos != getPosition())
        {
            ++moves;
            lastTarget = pos;
        }
        return juce::FileInputStream::setPosition(pos);
    }
    int moves = 0;
    juce::int64 lastTarget = -1;
};

// Base fixture: Encode makes the input, Open gives the concrete reader type, and the two static
// helpers look into the raw bytes.
class Mp3 : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    LAMEEncoderAudioFormat format;

    /** Encodes a 440 Hz sine (330 Hz on the right) of the given length. */
    juce::File Encode(const juce::String& name, double rate, int channels, double seconds, int quality,
                      const juce::StringPairArray& metadata = {})
    {
        const auto f = scratch.File(name);
        // A juce::FileOutputStream opens an existing file at its end, so without this a second
        // Encode under the same name would append to the first file.
        f.deleteFile();
        auto* out = new juce::FileOutputStream(f);
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(out, rate, static_cast<unsigned>(channels), 16, metadata, quality));
        EXPECT_NE(writer, nullptr);
        // A writer takes over the stream only when one is made. On failure the stream still
        // belongs to this function and is deleted here.
        if (writer == nullptr)
        {
            delete out;
            return f;
        }
        const int n = static_cast<int>(rate * seconds);
        juce::AudioBuffer<float> buffer(channels, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * (c == 0 ? 440.0f : 330.0f) * i / static_cast<float>(rate)));
        // The writer owns the stream, and both go when the function returns, so the file is
        // finished before a caller reads it.
        EXPECT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, n));
        return f;
    }

    // Null when no reader is made, since a dynamic_cast of null is null; callers assert on that.
    // The stream is handed over with the delete-on-failure flag, so nothing is left to free here.
    std::unique_ptr<LAMEEncoderAudioFormat::Reader> Open(const juce::File& f)
    {
        return std::unique_ptr<LAMEEncoderAudioFormat::Reader>(
            dynamic_cast<LAMEEncoderAudioFormat::Reader*>(format.createReaderFor(new juce::FileInputStream(f), true)));
    }

    // Byte offset just past a leading ID3v2 tag, or 0 without one. The size is four groups of
    // seven bits and leaves out the ten-byte header: size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257,
    // so the result is 267.
    static juce::int64 Id3End(const Bytes& b)
    {
        if (b.size() < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3')
            return 0;
        return 10 + ((b[6] & 0x7F) << 21 | (b[7] & 0x7F) << 14 | (b[8] & 0x7F) << 7 | (b[9] & 0x7F));
    }

    // The text has to lie wholly between from and to. The end is cut to the size of the data, so
    // to may point past it, but from must not be greater than that end.
    static bool Contains(const Bytes& b, size_t from, size_t to, const std::string& text)
    {
        return std::search(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(std::min(to, b.size())),
                           text.begin(), text.end()) != b.begin() + static_cast<long>(std::min(to, b.size()));
    }
};

} // namespace

// Each refusal has one cause: three channels, none, a quality above the range or one below it, and
// last a missing stream. The output stream is on the stack, which fits because a refused stream
// stays with the caller.
TEST_F(Mp3, NoWriterForUnsupportedChannelsOrQualities)
{
    struct Case
    {
        unsigned channels;
        int quality;
    };
    for (const auto& c : { Case{ 3, 1 }, Case{ 0, 1 }, Case{ 1, 8 }, Case{ 2, -1 } })
    {
        juce::MemoryOutputStream out;
        EXPECT_EQ(format.createWriterFor(&out, 44100.0, c.channels, 16, {}, c.quality), nullptr) << c.channels << "/" << c.quality;
    }
    EXPECT_EQ(format.createWriterFor(nullptr, 44100.0, 2, 16, {}, 1), nullptr);
    EXPECT_EQ(format.getFormatName(), "MP3 file");
}

// Quality 1 stands for the constant-rate case and quality 5 for the average-rate one. Both must
// come out near the same size, so the tag's name is what tells them apart.
TEST_F(Mp3, HeaderFrameIsInfoForConstantAndXingForAverageRate)
{
    struct Case
    {
        int quality;
        const char* tag;
    };
    for (const auto& c : { Case{ 1, "Info" }, Case{ 5, "Xing" } })
    {
        const auto f = Encode("tag.mp3", 44100.0, 2, 3.0, c.quality);
        const auto bytes = ReadBytes(f);
        const auto start = static_cast<size_t>(Id3End(bytes));
        ASSERT_GT(start, 0u) << "an ID3v2 tag comes first";
        plexo::mp3::FrameHeader header;
        ASSERT_TRUE(plexo::mp3::ParseHeader(bytes.data() + start, header));
        // The search stops at the end of the first frame, so the same letters further on in the
        // sound data cannot pass for the header frame.
        EXPECT_TRUE(Contains(bytes, start, start + static_cast<size_t>(header.length), c.tag)) << c.quality;

        // Three seconds at 192 kbit/s are 72,000 bytes, and 72,000 * 8 / 3 / 1000 gives back 192.
        // The margin of 40 leaves room for the tags and for an average rate that does not land
        // exactly on its target.
        const double kbps = static_cast<double>(bytes.size()) * 8.0 / 3.0 / 1000.0;
        EXPECT_NEAR(kbps, 192.0, 40.0) << c.quality;
        if (c.quality == 1)
        {
            EXPECT_EQ(header.bitrate, 192);
        }
    }
}

// Three properties on one file: the length is exact, a following read costs no seek, and the sound
// is not shifted in time.
TEST_F(Mp3, StereoRoundTripReadsOnWithoutSeeking)
{
    const auto f = Encode("round.mp3", 44100.0, 2, 2.0, 1);
    auto* stream = new CountingFileStream(f);
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(stream, true));
    ASSERT_NE(reader, nullptr);
    // The cast to a reference throws if the reader is of another type, so no null check follows.
    auto& mp3 = dynamic_cast<LAMEEncoderAudioFormat::Reader&>(*reader);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->getFormatName(), "MP3 file");
    // The LAME tag's delay and padding leave exactly the sound that was encoded.
    EXPECT_EQ(reader->lengthInSamples, 88200);
    EXPECT_EQ(mp3.GetDecoderSkip(), 576 + LAMEEncoderAudioFormat::Reader::decoderDelay);
    // The table must cover the skipped samples as well as the sound: 1105 + 88,200 = 89,305
    // samples need at least 78 frames of 1152, as 77 hold only 88,704.
    EXPECT_GE(static_cast<juce::int64>(mp3.GetSeekTable().size()) * 1152, mp3.GetDecoderSkip() + 88200);

    juce::AudioBuffer<float> a(2, 512), b(2, 512);
    ASSERT_TRUE(reader->read(&a, 0, 512, 0, true, true));
    // Opening the file and the first read may move the stream, so the counts are taken here and
    // only what the second read adds is judged.
    const int seeksAfterFirst = mp3.GetPositions().seeks;
    const int movesAfterFirst = stream->moves;
    ASSERT_TRUE(reader->read(&b, 0, 512, 512, true, true));
    EXPECT_EQ(mp3.GetPositions().seeks, seeksAfterFirst);
    EXPECT_EQ(stream->moves, movesAfterFirst) << "the second read carries on where the first ended";

    // The decoded sine lines up with the source: no lag fits better than none.
    juce::AudioBuffer<float> all(2, 44100);
    ASSERT_TRUE(reader->read(&all, 0, 44100, 0, true, true));
    double best = 0.0;
    int bestLag = -1;
    // Correlates the left channel with the source tone shifted by each lag, divided by the tone's
    // energy so that a perfect match gives about 1. The range takes in 1105, the lag that would
    // show if the delays were left in the output. Starting at sample 4000 keeps i - lag positive
    // and stays clear of the onset.
    for (int lag = -200; lag < 3000; ++lag)
    {
        double dot = 0.0, energy = 0.0;
        for (int i = 4000; i < 40000; ++i)
        {
            const float want = 0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * (i - lag) / 44100.0f);
            dot += want * all.getSample(0, i);
            energy += want * want;
        }
        // The tone repeats about every 100.2 samples, so lags such as 100 fit almost as well as 0.
        // The strict comparison keeps the earlier lag when two fit equally.
        if (dot / energy > best)
        {
            best = dot / energy;
            bestLag = lag;
        }
    }
    EXPECT_GT(best, 0.9);
    EXPECT_EQ(bestLag, 0);
}

// A far read has to give the same samples as reading from the start, although it decodes only a
// few frames. An MP3 frame can use bits and overlap from the frames before it, which is why a seek
// needs a lead-in.
TEST_F(Mp3, ReadFarAheadSeeksTwoFramesEarly)
{
    const auto f = Encode("long.mp3", 44100.0, 2, 23.0, 1);
    std::unique_ptr<juce::AudioFormatReader> whole(Open(f).release());
    ASSERT_NE(whole, nullptr);
    juce::AudioBuffer<float> expected(2, 1000);
    // The whole file is decoded in one read by a separate reader, so the reference never depends
    // on a seek.
    juce::AudioBuffer<float> everything(2, static_cast<int>(whole->lengthInSamples));
    ASSERT_TRUE(whole->read(&everything, 0, everything.getNumSamples(), 0, true, true));

    auto* stream = new CountingFileStream(f);
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(stream, true));
    ASSERT_NE(reader, nullptr);
    auto& mp3 = dynamic_cast<LAMEEncoderAudioFormat::Reader&>(*reader);
    // Frame 869 is needed below, so the table must hold more than 870 entries. 23 seconds are
    // 1,014,300 samples, and with the 1105 skipped ones they fill at least 882 frames.
    ASSERT_GT(mp3.GetSeekTable().size(), 870u);

    juce::AudioBuffer<float> got(2, 1000);
    // Frame 869 begins at decoded sample 1,001,088, so the read starts 17 samples into it and ends
    // before sample 1017 of its 1152. One frame holds the whole read, which makes the positions
    // checked below exact.
    ASSERT_TRUE(reader->read(&got, 0, 1000, 1000000, true, true));
    // Sample 1,000,000 is decoded sample 1,001,105 (after the encoder's and decoder's delays), in frame 869.
    ASSERT_EQ(mp3.GetDecoderSkip(), 1105);
    const auto pos = mp3.GetPositions();
    EXPECT_EQ(pos.bufferStart, 867 * 1152);
    EXPECT_EQ(pos.frameIndex, 870) << "867 and 868 as lead-in, then 869 holding the samples";
    EXPECT_EQ(stream->lastTarget, static_cast<juce::int64>(mp3.GetSeekTable()[867]));
    // Compared for equality, not closeness: after the two lead-in frames the decoder has to be in
    // the same state as one that came from the start.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(got.getSample(c, i), everything.getSample(c, 1000000 + i)) << c << ":" << i;

    EXPECT_FALSE(reader->read(&got, 0, 10, 10'000'000, true, true)) << "beyond the table";
}

TEST_F(Mp3, CorruptMiddleFrameMakesTheSidecarStale)
{
    const auto f = Encode("corrupt.mp3", 44100.0, 2, 2.0, 1);
    // The table is copied and the reader closed before the file is changed. The copy then gives
    // the offset to damage and the entries the rebuilt table must repeat.
    std::vector<std::uint32_t> table;
    {
        auto reader = Open(f);
        ASSERT_NE(reader, nullptr);
        table = reader->GetSeekTable();
    }
    // Without a sidecar from before the damage, the second open would have nothing stale to
    // refuse.
    ASSERT_TRUE(GetSeekTablePath(f).existsAsFile());
    {
        juce::FileOutputStream out(f);
        // The stream opens at the end of the existing file. Moving back to entry 40 overwrites
        // that frame's four header bytes in place and leaves the file's length as it was.
        ASSERT_TRUE(out.setPosition(table[40]));
        const std::uint8_t junk[4] = { 0x12, 0x34, 0x56, 0x78 };
        out.write(junk, 4);
    }

    // The sidecar's entry 40 no longer stands on a header, so it is not used; the scan that replaces it ends
    // where the frames stop following each other.
    auto reader = Open(f);
    ASSERT_NE(reader, nullptr);
    const auto rebuilt = reader->GetSeekTable();
    // Frames 0 to 39 still follow one another, which makes 40 entries, and their offsets are
    // unchanged because the damage lies behind them.
    ASSERT_EQ(rebuilt.size(), 40u);
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), table.begin()));
}

TEST_F(Mp3, HostileMp3TruncatedFileReportsTheLengthItHolds)
{
    const auto f = Encode("cut.mp3", 44100.0, 2, 4.0, 1);
    juce::int64 fullLength = 0;
    std::vector<std::uint32_t> table;
    {
        auto reader = Open(f);
        ASSERT_NE(reader, nullptr);
        fullLength = reader->lengthInSamples;
        table = reader->GetSeekTable();
    }
    ASSERT_GE(fullLength, 4 * 44100);
    // Cut the file after frame 80 (of about 153); the sidecar made from the whole file stays beside it.
    ASSERT_GT(table.size(), 100u);
    // The cut falls on the start of entry 80, so entries 0 to 79 keep whole frames. The tag in the
    // first frame still describes the full file.
    ASSERT_EQ(::truncate(f.getFullPathName().toRawUTF8(), static_cast<off_t>(table[80])), 0);
    auto reader = Open(f);
    ASSERT_NE(reader, nullptr);
    // The bounds allow one frame either way around the 80 that remain.
    EXPECT_LE(reader->GetSeekTable().size(), 81u) << "the stale sidecar is not used";
    EXPECT_GE(reader->GetSeekTable().size(), 79u);
    EXPECT_LE(reader->lengthInSamples, 81 * 1152);
    // 80 frames hold 92,160 samples; less the 1105 skipped ones that is 91,055, just above this
    // bound of 91,008. A length taken from the tag would be at least 176,400 and fail the check
    // above.
    EXPECT_GE(reader->lengthInSamples, 79 * 1152);
}

TEST_F(Mp3, FailedOpenLeavesTheStreamWithTheCaller)
{
    auto stream = std::make_unique<juce::MemoryInputStream>("this is not an mp3 file at all", 30, true);
    EXPECT_EQ(format.createReaderFor(stream.get(), false), nullptr);
    EXPECT_EQ(stream->getTotalLength(), 30);
    // Reading runs from the current position to the end, so getting the first word also shows that
    // the failed open left the stream at its start.
    EXPECT_EQ(stream->readEntireStreamAsString().substring(0, 4), "this");
}

// The tag states 0x0FFFFFFF bytes, about 256 MB, in a block of 1024. The stated size must not
// decide how much memory is asked for.
TEST_F(Mp3, HugeId3TagGivesNoReaderWithoutAllocatingIt)
{
    juce::MemoryBlock block(1024, true);
    auto* b = static_cast<std::uint8_t*>(block.getData());
    std::memcpy(b, "ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10);
    // Fills the rest with words that begin with a frame's sync bits, so there is something that
    // looks like a frame inside the range the tag claims.
    for (size_t i = 10; i + 4 <= 1024; i += 4)
        std::memcpy(b + i, "\xff\xfb\x90\x00", 4);
    // Counting starts once the block is built, and the stream below refers to the block without
    // copying it, so the figure is that of the open itself.
    AllocationCounter counter;
    auto* stream = new juce::MemoryInputStream(block, false);
    EXPECT_EQ(format.createReaderFor(stream, true), nullptr);
    // Where allocations are not counted, the missing reader is all this test can show.
    if (PLEXO_COUNTING_ALLOCATIONS())
    {
        EXPECT_LT(counter.Bytes(), 1024u * 1024u);
    }
}

TEST_F(Mp3, TruncatedTagsAndAidHeadersGiveNoReader)
{
    // Lengths are passed explicitly because the strings hold zero bytes, at which a plain literal
    // would end. The inputs stop inside an ID3 header, inside or just after an AID header, after
    // two bytes, and before any byte.
    const std::vector<std::string> inputs = {
        std::string("ID3\x03\x00\x00\x00\x00", 8),
        std::string("AID\x01\x02\x00", 6) + std::string(100, '\0'),
        std::string("AI"),
        std::string(),
    };
    for (const auto& input : inputs)
    {
        auto* stream = new juce::MemoryInputStream(input.data(), input.size(), true);
        EXPECT_EQ(format.createReaderFor(stream, true), nullptr) << input.size();
    }
}

TEST_F(Mp3, MonoAndMpeg2FilesDecode)
{
    struct Case
    {
        double rate;
        int channels;
        std::uint32_t samplesPerFrame;
    };
    // MPEG-1 Layer III frames hold 1152 samples per channel. The lower rates of MPEG-2, 22,050 Hz
    // among them, hold 576, so code that takes 1152 for granted fails on the second case.
    for (const auto& c : { Case{ 48000.0, 1, 1152 }, Case{ 22050.0, 2, 576 } })
    {
        const auto f = Encode("other.mp3", c.rate, c.channels, 1.0, 0);
        auto reader = Open(f);
        ASSERT_NE(reader, nullptr) << c.rate;
        EXPECT_EQ(reader->sampleRate, c.rate);
        EXPECT_EQ(reader->numChannels, static_cast<unsigned>(c.channels));
        EXPECT_EQ(reader->GetSamplesPerFrame(), c.samplesPerFrame);
        juce::AudioBuffer<float> all(c.channels, static_cast<int>(reader->lengthInSamples));
        ASSERT_TRUE(reader->read(&all, 0, all.getNumSamples(), 0, true, true));
        // Looks at 2000 samples from the middle, away from the edges and many periods long. The
        // source peaks at 0.5, so 0.2 tells sound from silence without judging the codec's
        // accuracy.
        EXPECT_GT(all.getMagnitude(0, all.getNumSamples() / 2, 2000), 0.2f);
    }
}

// One read of the whole file must equal the same file read in blocks of 4096. Nine seconds are
// 396,900 samples, more than the 294,912 in 256 frames, so the single read cannot be served in one
// piece.
TEST_F(Mp3, LongReadsGoThroughTheRingsInPieces)
{
    const auto f = Encode("piece.mp3", 44100.0, 2, 9.0, 1);
    auto reader = Open(f);
    ASSERT_NE(reader, nullptr);
    const int n = static_cast<int>(reader->lengthInSamples);
    ASSERT_GT(n, 256 * 1152) << "longer than the rings";
    juce::AudioBuffer<float> once(2, n);
    ASSERT_TRUE(reader->read(&once, 0, n, 0, true, true));

    auto again = Open(f);
    juce::AudioBuffer<float> blocks(2, n);
    for (int at = 0; at < n; at += 4096)
        ASSERT_TRUE(again->read(&blocks, at, std::min(4096, n - at), at, true, true));
    // The step of 97 shares no factor with 4096 or 1152, so the samples checked fall at changing
    // places within blocks and frames.
    for (int i = 0; i < n; i += 97)
        ASSERT_EQ(once.getSample(1, i), blocks.getSample(1, i)) << i;
}

// The second file, encoded alike but without the key, shows that it is the key that keeps the
// sidecar away.
TEST_F(Mp3, IgnoreSeekTableKeySkipsTheSidecar)
{
    juce::StringPairArray metadata;
    metadata.set("ignoreseektablekey", "1");
    const auto f = Encode("export.mp3", 44100.0, 2, 0.5, 1, metadata);
    EXPECT_FALSE(GetSeekTablePath(f).exists());
    const auto g = Encode("take.mp3", 44100.0, 2, 0.5, 1);
    EXPECT_TRUE(GetSeekTablePath(g).existsAsFile());
}

namespace {

/** Samples per channel ffmpeg decodes from a file (scripts/install-deps installs it), -1 when it cannot. */
juce::int64 FfmpegDecodedSamples(const juce::File& f)
{
    // Mixed to one channel of 16-bit samples, the output has two bytes for each sample per
    // channel, whatever the file's channel count: 88,200 bytes mean 44,100 samples.
    const auto run = plexo::test::RunTool({ "ffmpeg", "-v", "error", "-i", f.getFullPathName(), "-ac", "1", "-f", "s16le", "-" },
                                          plexo::test::ToolRun::Capture::Output);
    return run.succeeded ? (juce::int64) run.output.size() / 2 : -1;
}

/** Where the Info/Xing frame's fields stand in an encoded file. */
struct XingFields
{
    size_t frames = 0; // the big-endian frame count
    size_t lame = 0;   // the "LAME" tag; delay and padding at +21
};

// A field left at 0 means it was not found; neither can really stand at byte 0. Both searches end
// at byte 4096, as the header frame is near the start.
XingFields FindXing(const Bytes& b)
{
    XingFields x;
    // The four bytes after the tag's name are flags, and the lowest bit of the last one says that
    // a frame count follows. Without that bit there is no count to rewrite, so the match is passed
    // over.
    for (size_t i = 0; i + 8 < b.size() && i < 4096; ++i)
        if ((std::memcmp(&b[i], "Xing", 4) == 0 || std::memcmp(&b[i], "Info", 4) == 0) && (b[i + 7] & 1) != 0)
        {
            x.frames = i + 8;
            break;
        }
    // Starts at the frame count, so it runs only when that was found. The bound of 24 bytes keeps
    // the delay and padding at +21 to +23 inside the data.
    for (size_t i = x.frames; x.frames != 0 && i + 24 < b.size() && i < 4096; ++i)
        if (std::memcmp(&b[i], "LAME", 4) == 0 || std::memcmp(&b[i], "Lavc", 4) == 0)
        {
            x.lame = i;
            break;
        }
    return x;
}

// Overwrites four bytes in place, highest first: 5 becomes 0, 0, 0, 5. The caller makes sure that
// at + 4 does not pass the end.
void PutBigEndian(Bytes& b, size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + (size_t) k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

/** Sets the LAME tag's delay and padding (12 bits each) and its CRC, so that decoders take them. */
void SetDelayAndPadding(Bytes& b, const XingFields& x, int delay, int padding)
{
    // Two 12-bit values share three bytes, so both must be from 0 to 4095. A delay of 576 (0x240)
    // and a padding of 3000 (0xBB8) are stored as 0x24, 0x0B, 0xB8.
    b[x.lame + 21] = static_cast<std::uint8_t>(delay >> 4);
    b[x.lame + 22] = static_cast<std::uint8_t>((delay & 0x0F) << 4 | (padding >> 8));
    b[x.lame + 23] = static_cast<std::uint8_t>(padding & 0xFF);
    // CRC-16 (0x8005, reflected) of the header frame's first 190 bytes, which end where it is stored.
    const size_t crcAt = x.lame + 34, frameStart = crcAt - 190;
    // Computed after the new values are written, because those three bytes lie within the 190 it
    // covers. 0xA001 is 0x8005 with its bits reversed, which is why the register shifts right.
    std::uint16_t crc = 0;
    for (size_t i = frameStart; i < crcAt; ++i)
    {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k)
            crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    // Stored high byte first, like the tag's other numbers.
    b[crcAt] = static_cast<std::uint8_t>(crc >> 8);
    b[crcAt + 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

class HostileMp3Tags : public Mp3
{
};

} // namespace

// The length comes from the frames present; the tag's count, delay and padding only where they agree with
// them. ffmpeg, which decodes every frame, is the reference.
TEST_F(HostileMp3Tags, LengthsComeFromTheFramesPresent)
{
    const auto a = Encode("a.mp3", 44100.0, 2, 3.0, 1);
    // About 1323 samples, fewer than the padding of 3000 set on it below, so taking the padding as
    // written would leave less than nothing.
    const auto tiny = Encode("tiny.mp3", 44100.0, 2, 0.03, 1);
    const auto original = ReadBytes(a);
    const auto xing = FindXing(original);
    ASSERT_NE(xing.frames, 0u);
    ASSERT_NE(xing.lame, 0u);

    struct Case
    {
        const char* name;
        std::function<Bytes()> make;
        bool asFfmpeg = true; // false: the decoders disagree on the tag (ours ignores delays past 3000)
    };
    // Each case builds its bytes when the loop calls it. The lambdas refer to the locals above and
    // work on copies, so the original stays whole for the next case.
    const Case cases[] = {
        { "two files joined", [&] {
             Bytes b = original;
             b.insert(b.end(), original.begin(), original.end());
             return b;
         } },
        { "count of 5", [&] {
             Bytes b = original;
             PutBigEndian(b, xing.frames, 5);
             return b;
         } },
        { "count of 0x7FFFFFFF", [&] {
             Bytes b = original;
             PutBigEndian(b, xing.frames, 0x7FFFFFFF);
             return b;
         } },
        { "count of 0", [&] {
             Bytes b = original;
             PutBigEndian(b, xing.frames, 0);
             return b;
         } },
        { "delay and padding of 4095", [&] {
             Bytes b = original;
             SetDelayAndPadding(b, xing, 4095, 4095);
             return b;
         },
          false },
        { "padding longer than the file", [&] {
             Bytes b = ReadBytes(tiny);
             const auto x = FindXing(b);
             if (x.lame != 0)
                 SetDelayAndPadding(b, x, 576, 3000);
             return b;
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The index in the name gives each case its own file, so a sidecar written for one case
        // cannot lie beside another.
        const auto f = scratch.File(juce::String("hostile-") + juce::String(&c - cases) + ".mp3");
        const auto bytes = c.make();
        ASSERT_TRUE(f.replaceWithData(bytes.data(), bytes.size()));
        auto reader = Open(f);
        ASSERT_NE(reader, nullptr);
        const auto frames = static_cast<juce::int64>(reader->GetSeekTable().size());
        EXPECT_GE(reader->lengthInSamples, 0);
        // Holds for each case, whatever the tag states: a reader cannot report more samples than
        // its frames contain.
        EXPECT_LE(reader->lengthInSamples, frames * 1152);
        const auto decoded = FfmpegDecodedSamples(f);
        ASSERT_GE(decoded, 0) << "ffmpeg could not decode " << f.getFullPathName();
        if (c.asFfmpeg)
        {
            // Two frames either way, 2304 samples, allow for differences in how the two decoders
            // treat the edges. A wrong count of 5 frames, or one joined file lost, is far outside
            // that.
            EXPECT_NEAR(static_cast<double>(reader->lengthInSamples), static_cast<double>(decoded), 2 * 1152.0)
                << "frames found: " << frames;
        }

        // Every sample it reports reads, and the last stretch is sound, not a wrapped position's silence.
        juce::AudioBuffer<float> all(2, static_cast<int>(juce::jmax<juce::int64>(1, reader->lengthInSamples)));
        // The buffer has at least one sample even when the length is 0; reading 0 samples must
        // then still succeed.
        ASSERT_TRUE(reader->read(&all, 0, static_cast<int>(reader->lengthInSamples), 0, true, true));
        if (reader->lengthInSamples > 10000)
        {
            // The window covers the samples from 4000 to 2000 before the end, near enough to show
            // a wrong position but clear of any fade in the last frames.
            EXPECT_GT(all.getMagnitude(0, static_cast<int>(reader->lengthInSamples) - 4000, 2000), 0.1f);
        }
    }
}

namespace {

/** What /dev/zero is to a file stream: a size of 0 and zeros for ever (here: until 64 MB, so that a scan
    that does not stop fails instead of hanging). */
class EndlessZeros : public juce::InputStream
{
public:
    // Says 0 although read gives data, so a scan bounded by the stated size stops at once, while
    // one that waits for the data to run out keeps going.
    juce::int64 getTotalLength() override { return 0; }
    bool isExhausted() override { return false; }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 p) override
    {
        position = p;
        return true;
    }
    int read(void* dest, int n) override
    {
        // Counts what has been given in all, not the position, so a scan that goes back and reads
        // again also comes to an end.
        if (given > (64 << 20))
            return 0;
        std::memset(dest, 0, static_cast<size_t>(n));
        position += n;
        given += n;
        return n;
    }
    juce::int64 given = 0;

private:
    juce::int64 position = 0;
};

} // namespace

// The same stream goes through the frame search, the table scan and the open in turn, and its
// count is never reset. The final bound of 1 MB is therefore for the three together.
TEST_F(HostileMp3Tags, AStreamThatNeverEndsIsScannedOnlyToItsSize)
{
    EndlessZeros zeros;
    EXPECT_FALSE(FindFirstFrame(zeros));
    std::vector<std::uint32_t> table;
    BuildSeekTable(table, zeros, true);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(format.createReaderFor(&zeros, false), nullptr);
    EXPECT_LT(zeros.given, 1 << 20);
}

namespace {

/** What ffprobe reads of a file's first audio stream: sample rate and channels; zeros when it cannot. */
std::pair<int, int> FfprobeRateAndChannels(const juce::File& f)
{
    // These options print plain key=value lines such as sample_rate=48000 and channels=2, which
    // are picked out below by their key and not by their order.
    const auto probe = plexo::test::RunTool({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                              "stream=sample_rate,channels", "-of", "default=noprint_wrappers=1",
                                              f.getFullPathName() },
                                            plexo::test::ToolRun::Capture::Output);
    if (!probe.succeeded)
        return { 0, 0 };
    const auto lines = juce::StringArray::fromLines(probe.Text());
    int rate = 0, channels = 0;
    for (const auto& line : lines)
    {
        if (line.startsWith("sample_rate="))
            rate = line.fromFirstOccurrenceOf("=", false, false).getIntValue();
        if (line.startsWith("channels="))
            channels = line.fromFirstOccurrenceOf("=", false, false).getIntValue();
    }
    return { rate, channels };
}

// Writes the low 28 bits as four groups of seven, highest first, the form Id3End reads back: 257
// becomes 0, 0, 2, 1. Bits above the 28th are dropped, so v must not exceed 0x0FFFFFFF.
void AppendSyncsafe(Bytes& b, std::uint32_t v)
{
    for (int shift = 21; shift >= 0; shift -= 7)
        b.push_back(static_cast<std::uint8_t>((v >> shift) & 0x7F));
}

/** An ID3v2.4 tag holding one PRIV frame with `data`. */
Bytes PrivTag(const Bytes& data)
{
    // Built from the inside out, as each size has to be known before what follows it. Neither size
    // counts its own ten-byte header: 100 bytes of data make a frame size of 10 + 1 + 100 = 111, a
    // tag size of 121 and 131 bytes in all.
    Bytes frame;
    Append(frame, "PRIV");
    const std::string owner("plexo-test");
    AppendSyncsafe(frame, static_cast<std::uint32_t>(owner.size() + 1 + data.size()));
    frame.push_back(0);
    frame.push_back(0);
    Append(frame, owner);
    // The zero byte ends the owner's name, and the data begins right after it. It is the 1 in the
    // frame size above.
    frame.push_back(0);
    frame.insert(frame.end(), data.begin(), data.end());
    Bytes tag;
    Append(tag, "ID3");
    tag.push_back(4);
    tag.push_back(0);
    tag.push_back(0);
    AppendSyncsafe(tag, static_cast<std::uint32_t>(frame.size()));
    tag.insert(tag.end(), frame.begin(), frame.end());
    return tag;
}

// Adds the program's format list, so tests can open files the way the program does and compare
// that with calling the MP3 format directly.
class Mp3TagsHideNoFrames : public Mp3
{
protected:
    juce::AudioFormatManager formats;
    Mp3TagsHideNoFrames() { plexo::RegisterProgramFormats(formats); }

    /** The first two frames after the tags of an encoded file: valid frames that follow one another. */
    Bytes TwoFrames(const juce::File& f)
    {
        // Gives an empty result when either header cannot be read, which the caller asserts on.
        // The size is checked before each header, as parsing one needs four bytes.
        const auto b = ReadBytes(f);
        juce::MemoryInputStream in(b.data(), b.size(), false);
        if (!FindAudioStart(in))
            return {};
        const auto start = static_cast<size_t>(in.getPosition());
        plexo::mp3::FrameHeader first, second;
        if (b.size() < start + 4 || !plexo::mp3::ParseHeader(&b[start], first, true))
            return {};
        // The second header must stand exactly where the first frame ends. A single match could be
        // chance, while two in a row are what a frame search looks for.
        const auto next = start + static_cast<size_t>(first.length);
        if (b.size() < next + 4 || !plexo::mp3::ParseHeader(&b[next], second, true))
            return {};
        return Bytes(b.begin() + static_cast<long>(start), b.begin() + static_cast<long>(next + static_cast<size_t>(second.length)));
    }
};

} // namespace

// Two 8 kHz mono frames inside a PRIV frame before a 48 kHz stereo file: the tag is skipped by its size, so
// the frames in it are never taken for the file's. What ffmpeg reads is the reference.
TEST_F(Mp3TagsHideNoFrames, PrivFramesInsideATagAreNotTheFormat)
{
    const auto plain = Encode("plain.mp3", 48000.0, 2, 2.0, 1);
    const auto hidden = TwoFrames(Encode("low.mp3", 8000.0, 1, 0.5, 0));
    ASSERT_FALSE(hidden.empty());
    // The plain file keeps its own tag, so the result starts with two tags one after the other,
    // and the search has to pass both before the first frame.
    auto bytes = PrivTag(hidden);
    // Taken before the plain file is appended, so it is the offset at which that file begins. Any
    // frame found below it came from inside the tag.
    const auto tagBytes = static_cast<juce::int64>(bytes.size());
    const auto plainBytes = ReadBytes(plain);
    bytes.insert(bytes.end(), plainBytes.begin(), plainBytes.end());
    const auto f = scratch.File("priv.mp3");
    ASSERT_TRUE(f.replaceWithData(bytes.data(), bytes.size()));

    {
        // The file shows the fault: a search from byte 0 lands inside the tag.
        juce::MemoryInputStream raw(bytes.data(), bytes.size(), false);
        ASSERT_TRUE(FindFirstFrame(raw));
        ASSERT_LT(raw.getPosition(), tagBytes);
        // The first search left the stream at the frame it found, so it goes back to the start for
        // the second.
        raw.setPosition(0);
        ASSERT_TRUE(FindAudioStart(raw));
        EXPECT_GE(raw.getPosition(), tagBytes);
    }

    const auto [rate, channels] = FfprobeRateAndChannels(f);
    ASSERT_EQ(rate, 48000) << "ffprobe could not read " << f.getFullPathName();
    ASSERT_EQ(channels, 2);
    const auto decoded = FfmpegDecodedSamples(f);
    ASSERT_GT(decoded, 0);

    const auto reader = plexo::CreateAudioReader(formats, f);
    const auto reference = plexo::CreateAudioReader(formats, plain);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reader->sampleRate, rate);
    EXPECT_EQ(static_cast<int>(reader->numChannels), channels);
    // Exact here, unlike the tests with altered tags: the delay and padding are as the encoder
    // wrote them, so both decoders should trim to the same length.
    EXPECT_EQ(reader->lengthInSamples, decoded);
    EXPECT_EQ(reader->lengthInSamples, reference->lengthInSamples);
    auto* mp3 = dynamic_cast<LAMEEncoderAudioFormat::Reader*>(reader.get());
    ASSERT_NE(mp3, nullptr);
    ASSERT_FALSE(mp3->GetSeekTable().empty());
    // Table entries are offsets in the whole file, so even the first must lie past the added tag.
    EXPECT_GE(static_cast<juce::int64>(mp3->GetSeekTable().front()), tagBytes);

    // The same sound as the file without the tag, sample for sample, and not near silence.
    juce::AudioBuffer<float> got(2, 4096), want(2, 4096);
    ASSERT_TRUE(reader->read(&got, 0, 4096, 40000, true, true));
    ASSERT_TRUE(reference->read(&want, 0, 4096, 40000, true, true));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT(got.getMagnitude(ch, 0, 4096), 0.3f);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(got.getSample(ch, i), want.getSample(ch, i)) << "channel " << ch << " sample " << i;
    }
}

// A tag of 256 MB (sparse) costs one seek, not a scan: opening reads a few kilobytes wherever the open is
// (the reader, its seek table, the drop check's search).
TEST_F(Mp3TagsHideNoFrames, AHugeTagCostsNoScan)
{
    const auto plain = Encode("plain.mp3", 48000.0, 2, 1.0, 1);
    const auto f = scratch.File("huge tag.mp3");
    constexpr std::uint32_t body = 0x0FFFFFFF; // the largest size a tag states
    {
        Bytes header;
        Append(header, "ID3");
        header.push_back(4);
        header.push_back(0);
        header.push_back(0);
        AppendSyncsafe(header, body);
        ASSERT_TRUE(f.replaceWithData(header.data(), header.size()));
        std::error_code error;
        // Extends the ten-byte file to 268,435,465 bytes without writing them, so where the file
        // system keeps holes the tag takes almost no disk space.
        std::filesystem::resize_file(f.getFullPathName().toStdString(), 10 + body, error);
        ASSERT_FALSE(error);
        const auto plainBytes = ReadBytes(plain);
        // Lives only in this block, so what it buffers is in the file before the first open below.
        juce::FileOutputStream out(f); // appends
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(out.write(plainBytes.data(), plainBytes.size()));
    }

    const auto reader = plexo::CreateAudioReader(formats, f);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    EXPECT_EQ(reader->numChannels, 2u);
    // The reader keeps the stream it was opened with. Getting it back as its concrete type gives
    // the bytes read by the whole open, the seek table's scan included.
    const auto* opened = dynamic_cast<plexo::files::RegularFileStream*>(reader->input);
    ASSERT_NE(opened, nullptr);
    EXPECT_LT(opened->BytesRead(), 256 * 1024) << "the tag was read";
    const auto reference = plexo::CreateAudioReader(formats, plain);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reader->lengthInSamples, reference->lengthInSamples);

    const auto sniffed = plexo::files::RegularFileStream::Open(f);
    ASSERT_NE(sniffed, nullptr);
    EXPECT_TRUE(FindAudioStart(*sniffed));
    const auto plainBytes = ReadBytes(plain);
    juce::MemoryInputStream plainStream(plainBytes.data(), plainBytes.size(), false);
    ASSERT_TRUE(FindAudioStart(plainStream));
    // The plain file, its own tag included, begins 10 + body bytes in, so its first frame is found
    // at the same distance from there as when it stands alone.
    EXPECT_EQ(sniffed->getPosition(), juce::int64(10) + body + plainStream.getPosition());
    EXPECT_LT(sniffed->BytesRead(), 256 * 1024);
}

// ---------------------------------------------------------------------------------------------------------

namespace {

/** "ID3" and a header whose size bytes are not 7-bit groups: no tag the search can skip. */
juce::MemoryBlock MalformedTagHeader()
{
    const unsigned char header[10] = { 'I', 'D', '3', 4, 0, 0, 0x80, 0x80, 0x80, 0x80 };
    return juce::MemoryBlock(header, sizeof(header));
}

} // namespace

// Takes over the registered formats and helpers of its base; what differs is that these tests put
// data that cannot be skipped by size before the frames.
class Mp3SearchBounded : public Mp3TagsHideNoFrames
{
};

// The first frame is looked for only so far past the tags. Zeros before the frames (a pre-allocated or partly
// downloaded file) or a tag header with a malformed size cost what that bound costs, and a file whose frames
// lie past it is refused; within it the file opens, searched once for the reader and its seek table.
TEST_F(Mp3SearchBounded, FramesPastTheBoundAreRefusedAfterLittleReading)
{
    const auto plain = Encode("plain.mp3", 48000.0, 2, 1.0, 1);
    const auto plainBytes = ReadBytes(plain);
    const auto tag = Id3End(plainBytes); // the encoder's own tag comes first; frames follow it
    constexpr juce::int64 bound = plexo::mp3::maxFrameSearchBytes;
    constexpr juce::int64 huge = 256ll << 20;
    struct Case
    {
        const char* what;
        juce::MemoryBlock head;
        juce::int64 zeros;
        bool opens;
    };
    // The zeros are chosen with the encoder's tag counted in: bound + 1 - tag puts the first frame
    // one byte past the bound, and bound - 1500 - tag puts it 1500 bytes inside. The last case has
    // no zeros, so it shows that a header that cannot be skipped does not by itself make the file
    // unreadable.
    const Case cases[] = {
        { "256 MB of zeros", {}, huge, false },
        { "a malformed tag header, then 256 MB of zeros", MalformedTagHeader(), huge, false },
        { "frames just past the bound", {}, bound + 1 - tag, false },
        { "frames just inside the bound", {}, bound - 1500 - tag, true },
        { "a malformed tag header right before the encoder's tag", MalformedTagHeader(), 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto f = scratch.File("prefixed.mp3");
        // Each case starts from a fresh copy, because the prefix is added to the file itself.
        ASSERT_TRUE(plain.copyFileTo(f));
        ASSERT_TRUE(PrefixFile(f, c.head, c.zeros));
        // Offset of the first frame in the prefixed file: the malformed header if there is one,
        // then the zeros, then the encoder's own tag.
        const juce::int64 firstFrame = static_cast<juce::int64>(c.head.getSize()) + c.zeros + tag;

        auto stream = plexo::files::RegularFileStream::Open(f);
        ASSERT_NE(stream, nullptr);
        // Kept for its byte count. It stays valid whether the stream remains here or passes to the
        // reader, as both live until the end of the case.
        auto* opened = stream.get();
        std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(opened, false));
        if (reader != nullptr)
            (void) stream.release(); // the reader owns it now
        EXPECT_EQ(reader != nullptr, c.opens);
        if (c.opens)
        {
            ASSERT_NE(reader, nullptr);
            const auto reference = plexo::CreateAudioReader(formats, plain);
            ASSERT_NE(reference, nullptr);
            EXPECT_EQ(reader->lengthInSamples, reference->lengthInSamples);
            // One search: what lies before the first frame is read once, plus the frames' headers.
            EXPECT_LT(opened->BytesRead(), firstFrame + 32 * 1024);
        }
        else
        {
            // A refusal may read up to twice the bound, still a small part of the files with 256
            // MB of zeros.
            EXPECT_LT(opened->BytesRead(), 2 * bound) << "read " << opened->BytesRead() << " of " << f.getSize();
        }

        // The drop check and the program's open agree, each reading as little.
        auto sniffed = plexo::files::RegularFileStream::Open(f);
        ASSERT_NE(sniffed, nullptr);
        EXPECT_EQ(FindAudioStart(*sniffed), c.opens);
        EXPECT_LT(sniffed->BytesRead(), 2 * bound);
        EXPECT_EQ(plexo::CreateAudioReader(formats, f) != nullptr, c.opens);
        // The next case uses the same name, and the large files do not pile up in the scratch
        // folder.
        f.deleteFile();
    }
}
