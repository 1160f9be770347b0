#pragma once
// The MP3 format: reads MP3 sound files with frame-accurate seeking through a seek table (cached in a
// ".rsk" sidecar), and writes MP3 files at constant or average bit rate with an ID3v2 tag and an
// Info/Xing header frame. Encoding and decoding are LAME's.

#include "core/Property.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <vector>

struct lame_global_struct;
struct hip_global_struct;
namespace plexo::mp3 {
struct FrameHeader;
}

namespace talo {

class LAMEEncoderAudioFormat : public juce::AudioFormat
{
public:
    /** Metadata key that suppresses the ".rsk" sidecar of a written file (exports set it). */
    static const char* const ignoreSeekTableKey;

    LAMEEncoderAudioFormat();
    ~LAMEEncoderAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;
    juce::StringArray getQualityOptions() override;

    juce::AudioFormatReader* createReaderFor(juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
    /** Quality option index: 0-3 constant 128/192/256/320 kbit/s, 4-7 average bit rate at the same. */
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                             unsigned int numberOfChannels, int bitsPerSample,
                                             const juce::StringPairArray& metadataValues,
                                             int qualityOptionIndex) override;

    /** The frequency (Hz) above which the encoder drops the sound at a quality option, 0 when none or when
        the settings are refused. */
    static double LowpassFor(double sampleRate, unsigned int numberOfChannels, int qualityOptionIndex);

    /** What the encoder is set to for a quality option: the bit rate, constant or average, LAME's algorithm
        quality (0 best to 9 fastest) and the channel mode. */
    struct EncoderSettings
    {
        int kbps = 0;
        bool averageBitRate = false;
        int algorithmQuality = 2;
        bool mono = false;
    };
    static EncoderSettings EncoderSettingsFor(unsigned int numberOfChannels, int qualityOptionIndex);

    Property<bool> useSeekTable{ true };

    class Reader;
    class Writer;
};

class LAMEEncoderAudioFormat::Reader : public juce::AudioFormatReader
{
public:
    Reader(juce::InputStream* stream, bool useSeekTable);
    ~Reader() override;

    /** Reads the stream's tags and first frame and builds or loads the seek table; false: no reader. */
    bool Open();

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;

    const std::vector<std::uint32_t>& GetSeekTable() const { return seekTable; }
    std::uint32_t GetSamplesPerFrame() const { return samplesPerFrame; }
    /** Decoded samples before the first sample of the sound: the encoder's delay from the LAME tag plus
        the decoder's own, 0 without a tag. Sample 0 of the reader is this decoded sample. */
    juce::int64 GetDecoderSkip() const { return decoderSkip; }

    /** The decoder's delay on top of the encoder's. */
    static constexpr int decoderDelay = 529;

    /** Where the decoded samples in the rings stand, for checks of the read-ahead. */
    struct Positions
    {
        juce::int64 bufferStart;
        juce::int64 decodedEnd;
        std::int32_t frameIndex;
        int seeks;
    };
    Positions GetPositions() const { return { bufferStart, decodedEnd, frameIndex, seeks }; }

private:
    bool ParseFirstHeader();
    void ResetDecoder();
    void SeekToFrame(juce::int64 startSample);
    void DecodeNextFrame();
    /** Decodes what `bytes` completes with this reader's decoder into pcmLeft/pcmRight: the samples per
        channel, 0 when the decoder needs more, -1 on an error. */
    int DecodeInto(std::uint8_t* bytes, int length);
    /** Reads the header of frame streamFrame where the table puts it and moves streamFrame on; a table from a
        sidecar that does not hold there is replaced by a scan first. */
    bool ReadFrameHeader(plexo::mp3::FrameHeader& header);
    /** Whether the Info/Xing frame's frame count agrees with the table (false without such a frame). */
    bool TagAgreesWithTable() const noexcept;
    /** Sets lengthInSamples from the table: the header frame's length where it agrees, else the frames found. */
    void TakeLengthFromTable();
    /** Replaces the table by a scan of the frames from the first one and takes the length from it. */
    void ScanSeekTable();
    void StoreFrame(const short* left, const short* right, int count);
    bool ReadPiece(int* const* dest, int numDest, int offset, juce::int64 start, int count);

    bool useTable;
    std::vector<std::uint32_t> seekTable;
    juce::int64 nextReadPosition = -1;
    juce::int64 bufferStart = 0;
    juce::int64 decodedEnd = 0;
    std::uint32_t readIndex = 0;
    std::uint32_t writeIndex = 0;
    std::int32_t frameIndex = 0;
    std::int32_t streamFrame = 0; // next frame to read from the stream
    std::int32_t sequentialFrame = -1; // the frame whose start the stream stands at, -1 when unknown
    bool tableConfirmed = true; // false while the table is a sidecar's, not yet read through
    std::uint32_t samplesPerFrame = 1152;
    std::uint32_t ringSize = 256 * 1152;
    hip_global_struct* decoder = nullptr;
    bool dropFirst = false;
    juce::int64 tagFrames = 0; // the frame count the Info/Xing frame gives, 0 without one
    juce::int64 decoderSkip = 0;
    juce::int64 firstFrame = -1;   // stream offset of the first frame (the Info/Xing frame when there is one)
    juce::int64 headerLength = -1; // the length the Info/Xing frame gives, -1 without one
    // The decoded-sample rings. Only samples decoded since the last seek are ever read from them, so they
    // are left uninitialised: their pages cost nothing until the first frames are decoded into them.
    std::unique_ptr<std::int16_t[]> leftRing;
    std::unique_ptr<std::int16_t[]> rightRing;
    std::vector<short> pcmLeft;
    std::vector<short> pcmRight;
    std::vector<short> pcmInterleaved; // what the decoder's frame call writes, both channels in turn
    std::vector<std::uint8_t> frameBytes;
    int seeks = 0;
};

class LAMEEncoderAudioFormat::Writer : public juce::AudioFormatWriter
{
public:
    Writer(juce::OutputStream* stream, double sampleRate, unsigned int numChannels, int bitsPerSample,
           const juce::StringPairArray& metadata, int qualityOptionIndex, bool useSeekTable);
    ~Writer() override;

    bool write(const int** samplesToWrite, int numSamples) override;

private:
    lame_global_struct* encoder = nullptr;
    std::vector<unsigned char> outBuffer;
    bool skipSeekTable = false;
    juce::int64 audioStart = 0;
};

} // namespace talo
