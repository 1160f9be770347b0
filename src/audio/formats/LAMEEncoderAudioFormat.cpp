#include "audio/formats/LAMEEncoderAudioFormat.h"

#include "audio/formats/Mp3Frames.h"

#include <lame/lame.h>

#include <cstdarg>
#include <cstdlib>

#include <mutex>
#include <pthread.h>

// The decoder's own frame call (LAME 3.100's mpglib, linked from the static library): decodes what `in`
// completes into `out` (at least 4608 bytes), interleaved 16-bit samples; *done is the bytes written. It
// returns 0 with a frame, 1 when it needs more input, -1 on an error. hip_decode1 calls it with one
// buffer of the whole process and copies out of that; called with the reader's own buffer, decoders on
// several threads share nothing while they decode.
extern "C" int decodeMP3(hip_t decoder, unsigned char* in, int inSize, char* out, int outSize, int* done);

namespace talo {

namespace {

const char* const mp3FormatName = "MP3 file";

void Quiet(const char*, va_list) {}

/** What LAME's decoder (3.100) shares between its decoders, and so what is held apart here:
    - the tables made when the process's first decoder is made (hip_decode_init: the synthesis window, the
      layer III tables; it marks them made before it fills them), so a decoder made meanwhile would decode
      with half-made tables;
    - one output buffer of the whole process that hip_decode1 and its siblings decode every frame into and
      copy out of, so two decodes at once hand each other's samples back.
    Making a decoder and reading a file's headers (hip_decode1_headersB, at open) take this lock. Frames are
    decoded by the decoder's own frame call into the reader's own buffer (below), which touches only that
    decoder's state and the finished tables: decoders decode side by side without any lock.
    The lock hands its holder the priority of a waiter, so a read-ahead that waits for it never waits behind a
    holder that a busy machine keeps from running. */
class DecoderSetUpLock
{
public:
    DecoderSetUpLock()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init(&mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    void lock() { pthread_mutex_lock(&mutex); }
    void unlock() { pthread_mutex_unlock(&mutex); }

private:
    pthread_mutex_t mutex;
};

DecoderSetUpLock& SetUpLock()
{
    static DecoderSetUpLock lock;
    return lock;
}

template <typename Call>
auto SettingUp(Call&& call)
{
    const std::lock_guard<DecoderSetUpLock> hold(SetUpLock());
    return call();
}

hip_t NewDecoder()
{
    const std::lock_guard<DecoderSetUpLock> hold(SetUpLock());
    hip_t h = hip_decode_init();
    if (h != nullptr)
    {
        hip_set_errorf(h, Quiet);
        hip_set_debugf(h, Quiet);
        hip_set_msgf(h, Quiet);
    }
    return h;
}

/** Room for what one decode call returns: at most one frame, 1152 samples per channel. */
constexpr int pcmCapacity = 4608;

constexpr int bitrates[4] = { 128, 192, 256, 320 };

} // namespace

const char* const LAMEEncoderAudioFormat::ignoreSeekTableKey = "ignoreSeekTableKey";

LAMEEncoderAudioFormat::LAMEEncoderAudioFormat() : juce::AudioFormat(mp3FormatName, ".mp3") {}
LAMEEncoderAudioFormat::~LAMEEncoderAudioFormat() = default;

juce::Array<int> LAMEEncoderAudioFormat::getPossibleSampleRates() { return { 32000, 44100, 48000 }; }
juce::Array<int> LAMEEncoderAudioFormat::getPossibleBitDepths() { return { 16, 24 }; }
bool LAMEEncoderAudioFormat::canDoStereo() { return true; }
bool LAMEEncoderAudioFormat::canDoMono() { return true; }
bool LAMEEncoderAudioFormat::isCompressed() { return true; }
juce::StringArray LAMEEncoderAudioFormat::getQualityOptions() { return {}; }

juce::AudioFormatReader* LAMEEncoderAudioFormat::createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    if (stream == nullptr)
        return nullptr;
    auto reader = std::make_unique<Reader>(stream, useSeekTable.Get());
    if (reader->Open())
        return reader.release();
    if (!deleteStreamIfOpeningFails)
    {
        reader->input = nullptr; // the stream stays with the caller
        stream->setPosition(0);
    }
    return nullptr;
}

juce::AudioFormatWriter* LAMEEncoderAudioFormat::createWriterFor(juce::OutputStream* stream, double sampleRate,
                                                                 unsigned int numChannels, int bitsPerSample,
                                                                 const juce::StringPairArray& metadata, int quality)
{
    if (stream == nullptr || numChannels < 1 || numChannels > 2 || quality < 0 || quality > 7)
        return nullptr;
    return new Writer(stream, sampleRate, numChannels, bitsPerSample, metadata, quality, useSeekTable.Get());
}

//==============================================================================
LAMEEncoderAudioFormat::Reader::Reader(juce::InputStream* stream, bool useSeekTable)
    : juce::AudioFormatReader(stream, mp3FormatName), useTable(useSeekTable)
{
    usesFloatingPointData = false;
    bitsPerSample = 0;
}

LAMEEncoderAudioFormat::Reader::~Reader()
{
    if (decoder != nullptr)
        hip_decode_exit(decoder); // frees this decoder's own buffers only
}

void LAMEEncoderAudioFormat::Reader::ResetDecoder()
{
    if (decoder != nullptr)
        hip_decode_exit(decoder);
    decoder = NewDecoder();
}

bool LAMEEncoderAudioFormat::Reader::ParseFirstHeader()
{
    // The tags are skipped by their sizes, never searched: frames inside a tag are not the file's.
    input->setPosition(0);
    if (!FindAudioStart(*input))
        return false;
    firstFrame = input->getPosition();

    std::uint8_t bytes[100];
    if (input->read(bytes, 4) != 4)
        return false;
    plexo::mp3::FrameHeader header;
    if (!plexo::mp3::ParseHeader(bytes, header, false))
        return false;
    samplesPerFrame = static_cast<std::uint32_t>(header.samplesPerFrame);
    ringSize = 256 * samplesPerFrame;

    pcmLeft.assign(pcmCapacity, 0);
    pcmRight.assign(pcmCapacity, 0);
    pcmInterleaved.assign(2 * pcmCapacity, 0);
    ResetDecoder();
    if (decoder == nullptr)
        return false;

    mp3data_struct info{};
    int encoderDelay = -1, encoderPadding = -1;
    int length = 4;
    // Enough for the Info/Xing frame and the header after it, however the encoder laid them out.
    const auto feedLimit = firstFrame + 64 * plexo::mp3::maxFrameBytes;
    for (;;)
    {
        if (SettingUp([&] {
                return hip_decode1_headersB(decoder, bytes, static_cast<size_t>(length), pcmLeft.data(), pcmRight.data(),
                                            &info, &encoderDelay, &encoderPadding);
            })
            < 0)
            return false;
        if (info.header_parsed != 0)
            break;
        if (input->getPosition() >= feedLimit)
            return false;
        length = input->read(bytes, 100);
        if (length != 100)
            return false;
    }

    if (info.samplerate <= 0 || info.stereo < 1 || info.stereo > 2)
        return false;
    headerLength = -1;
    sampleRate = info.samplerate;
    numChannels = static_cast<unsigned int>(info.stereo);
    if (info.totalframes < 1)
    {
        dropFirst = false;
        lengthInSamples = 0xFFFFFFFF; // no header frame: the length comes from the table
    }
    else
    {
        dropFirst = true;
        tagFrames = info.totalframes;
        lengthInSamples = static_cast<juce::int64>(info.nsamp);
        // The LAME tag says how many samples the encoder put before and after the sound: leave them out,
        // so the sound reads back where it was and as long as it was.
        if (encoderDelay >= 0 && encoderPadding >= 0)
        {
            decoderSkip = encoderDelay + decoderDelay;
            lengthInSamples = juce::jmax<juce::int64>(0, lengthInSamples - encoderDelay - encoderPadding);
        }
        headerLength = lengthInSamples;
    }
    return true;
}

bool LAMEEncoderAudioFormat::Reader::TagAgreesWithTable() const noexcept
{
    return dropFirst && std::abs(tagFrames - static_cast<juce::int64>(seekTable.size())) <= 1;
}

void LAMEEncoderAudioFormat::Reader::TakeLengthFromTable()
{
    const auto present = static_cast<juce::int64>(seekTable.size()) * samplesPerFrame;
    // The Info/Xing frame's count (and with it the encoder's padding) holds only where it agrees with
    // the frames found: files joined end to end, a file cut short or a count that was never right
    // take their length from the frames present.
    if (headerLength >= 0 && TagAgreesWithTable() && present >= headerLength + decoderSkip)
        lengthInSamples = headerLength;
    else
        lengthInSamples = juce::jmax<juce::int64>(0, present - decoderSkip);
}

void LAMEEncoderAudioFormat::Reader::ScanSeekTable()
{
    BuildSeekTableFrom(seekTable, *input, firstFrame, dropFirst);
    tableConfirmed = true;
    TakeLengthFromTable();
}

bool LAMEEncoderAudioFormat::Reader::Open()
{
    if (!ParseFirstHeader())
        return false;

    if (useTable)
    {
        // A sidecar that disagrees with the Info/Xing frame's count is not this file's: the frames are scanned
        // (from the first frame found above, not searched for again). Without that frame nothing holds the
        // table's size, so every entry is checked.
        const bool loaded = LoadSeekTable(seekTable, *input, firstFrame, dropFirst);
        tableConfirmed = !loaded;
        if (!loaded || (dropFirst && !TagAgreesWithTable()))
            ScanSeekTable();
        else
            TakeLengthFromTable();
    }

    ResetDecoder();
    leftRing.reset(new std::int16_t[ringSize]);
    rightRing.reset(new std::int16_t[ringSize]);
    frameBytes.assign(plexo::mp3::maxFrameBytes + 4, 0);
    bufferStart = decodedEnd = 0;
    readIndex = writeIndex = 0;
    frameIndex = streamFrame = 0;
    return decoder != nullptr && sampleRate > 0;
}

void LAMEEncoderAudioFormat::Reader::SeekToFrame(juce::int64 startSample)
{
    ResetDecoder();
    readIndex = writeIndex = 0;
    // Two frames of lead-in fill the decoder's bit reservoir before the frame wanted.
    frameIndex = static_cast<std::int32_t>(juce::jmax<juce::int64>(0, startSample / samplesPerFrame - 2));
    streamFrame = frameIndex;
    bufferStart = decodedEnd = static_cast<juce::int64>(frameIndex) * samplesPerFrame;
    ++seeks;
}

void LAMEEncoderAudioFormat::Reader::StoreFrame(const short* left, const short* right, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto at = (writeIndex + static_cast<std::uint32_t>(i)) % ringSize;
        leftRing[at] = left != nullptr ? left[i] : 0;
        rightRing[at] = right != nullptr ? right[i] : 0;
    }
    writeIndex = (writeIndex + static_cast<std::uint32_t>(count)) % ringSize;
    decodedEnd += count;
    ++frameIndex;
    const auto overwritten = decodedEnd - static_cast<juce::int64>(ringSize) - bufferStart;
    if (overwritten > 0)
    {
        readIndex = static_cast<std::uint32_t>((readIndex + overwritten) % ringSize);
        bufferStart += overwritten;
    }
}

bool LAMEEncoderAudioFormat::Reader::ReadFrameHeader(plexo::mp3::FrameHeader& header)
{
    const auto index = static_cast<size_t>(streamFrame);
    const bool indexed = streamFrame >= 0 && index < seekTable.size();
    // A table from a sidecar was checked only in part when the file was opened, so each frame read confirms
    // its entry: following on from the frame before, the scan finds the entry there, and the frame that
    // stands there ends before the next entry.
    bool fits = true;
    if (indexed)
    {
        const juce::int64 offset = seekTable[index];
        if (input->getPosition() != offset)
        {
            if (!tableConfirmed && sequentialFrame == streamFrame)
            {
                plexo::mp3::FrameHeader skipped;
                fits = NextScannedFrame(*input, input->getTotalLength(), skipped) == offset;
            }
            input->setPosition(offset);
        }
    }
    ++streamFrame;

    const bool ok = input->read(frameBytes.data(), 4) == 4
                    && plexo::mp3::ParseHeader(frameBytes.data(), header, true) && header.length >= 4;
    if (!indexed || tableConfirmed)
        return ok;
    fits = fits && ok
           && (index + 1 >= seekTable.size()
               || static_cast<juce::int64>(seekTable[index + 1]) - seekTable[index] >= header.length);
    if (fits)
        return true;

    // The sidecar does not describe this file: index its frames by a scan (the length follows what it
    // finds), then read this frame again.
    ScanSeekTable();
    sequentialFrame = -1;
    --streamFrame;
    return ReadFrameHeader(header);
}

int LAMEEncoderAudioFormat::Reader::DecodeInto(std::uint8_t* bytes, int length)
{
    int done = 0;
    const int result = decodeMP3(decoder, bytes, length, reinterpret_cast<char*>(pcmInterleaved.data()),
                                 static_cast<int>(pcmInterleaved.size() * sizeof(short)), &done);
    if (result == 1)
        return 0; // more input needed
    if (result != 0)
        return -1;
    // As hip_decode1 gives it: each channel on its own, the frame's samples per channel. A frame of one
    // channel (in a stereo file too) gives that channel to both.
    const bool oneChannel = numChannels < 2 || done == static_cast<int>(samplesPerFrame * sizeof(short));
    const int channels = oneChannel ? 1 : 2;
    const int count = juce::jmin(done / static_cast<int>(sizeof(short)) / channels, pcmCapacity);
    for (int i = 0; i < count; ++i)
    {
        pcmLeft[(size_t) i] = pcmInterleaved[(size_t) (i * channels)];
        pcmRight[(size_t) i] = pcmInterleaved[(size_t) (i * channels + channels - 1)];
    }
    return count;
}

void LAMEEncoderAudioFormat::Reader::DecodeNextFrame()
{
    std::uint8_t none[1] = { 0 };
    auto held = [this, &none] { return DecodeInto(none, 0); };

    int produced = decoder != nullptr ? held() : -1;
    if (produced == 0)
    {
        plexo::mp3::FrameHeader header;
        const bool headerOk = ReadFrameHeader(header);
        const int rest = headerOk ? header.length - 4 : 0;
        const bool whole = headerOk && input->read(frameBytes.data() + 4, rest) == rest;
        sequentialFrame = whole ? streamFrame : -1;
        if (whole)
        {
            produced = DecodeInto(frameBytes.data(), header.length);
            // A fresh decoder keeps a whole first frame back until asked again. A frame that still gives
            // nothing was dropped (its bit reservoir lay before a seek): it counts as this frame, so the
            // frames after it keep their places.
            if (produced == 0)
                produced = held();
        }
        else
        {
            produced = -1;
        }
    }

    if (produced > 0)
    {
        const int count = juce::jmin(produced, pcmCapacity);
        StoreFrame(pcmLeft.data(), numChannels > 1 ? pcmRight.data() : pcmLeft.data(), count);
    }
    else
    {
        // A frame that cannot be decoded plays as one frame of silence.
        StoreFrame(nullptr, nullptr, static_cast<int>(samplesPerFrame));
    }
}

bool LAMEEncoderAudioFormat::Reader::ReadPiece(int* const* dest, int numDest, int offset, juce::int64 start, int count)
{
    const bool continues = start == nextReadPosition || (bufferStart < decodedEnd && bufferStart <= start && start <= decodedEnd);
    if (!continues)
    {
        SeekToFrame(start);
        if (static_cast<size_t>(frameIndex) >= seekTable.size())
        {
            nextReadPosition = -1;
            return false;
        }
    }

    while (decodedEnd < start + count)
        DecodeNextFrame();

    for (int ch = 0; ch < numDest; ++ch)
    {
        if (dest[ch] == nullptr)
            continue;
        const std::int16_t* ring = ch == 0 ? leftRing.get() : rightRing.get();
        int* out = dest[ch] + offset;
        auto at = static_cast<std::uint32_t>((static_cast<juce::int64>(readIndex) + (start - bufferStart)) % ringSize);
        for (int j = 0; j < count; ++j)
        {
            out[j] = static_cast<int>(ring[at]) * 65536;
            if (++at == ringSize)
                at = 0;
        }
    }
    nextReadPosition = start + count;
    return true;
}

bool LAMEEncoderAudioFormat::Reader::readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                                 juce::int64 startSampleInFile, int numSamples)
{
    if (numSamples <= 0)
        return true;
    if (startSampleInFile < 0 || leftRing == nullptr)
        return false;

    startSampleInFile += decoderSkip;
    // Reads longer than half the rings go in pieces, so that a piece never overwrites itself.
    const int maxPiece = static_cast<int>(ringSize / 2);
    while (numSamples > 0)
    {
        const int piece = juce::jmin(numSamples, maxPiece);
        if (!ReadPiece(destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, piece))
        {
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destChannels[ch] != nullptr)
                    std::fill_n(destChannels[ch] + startOffsetInDestBuffer, numSamples, 0);
            return false;
        }
        numSamples -= piece;
        startOffsetInDestBuffer += piece;
        startSampleInFile += piece;
    }
    return true;
}

//==============================================================================
namespace {

/** The encoder settings of a quality option (see createWriterFor). */
void ConfigureEncoder(lame_t encoder, double rate, unsigned int channels, int quality)
{
    const int intRate = static_cast<int>(rate);
    if (intRate > 0)
        lame_set_in_samplerate(encoder, intRate);
    for (int allowed : { 0, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 })
        if (intRate == allowed)
            lame_set_out_samplerate(encoder, intRate);

    const auto settings = LAMEEncoderAudioFormat::EncoderSettingsFor(channels, quality);
    lame_set_quality(encoder, settings.algorithmQuality);
    if (!settings.averageBitRate)
    {
        lame_set_VBR(encoder, vbr_off);
        lame_set_brate(encoder, settings.kbps);
    }
    else
    {
        lame_set_preset(encoder, settings.kbps); // LAME's average-bit-rate preset at that rate
        lame_set_VBR(encoder, vbr_abr);
        lame_set_VBR_mean_bitrate_kbps(encoder, settings.kbps);
    }

    lame_set_num_channels(encoder, static_cast<int>(channels));
    lame_set_mode(encoder, settings.mono ? MONO : STEREO);
}

} // namespace

LAMEEncoderAudioFormat::EncoderSettings LAMEEncoderAudioFormat::EncoderSettingsFor(unsigned int channels, int quality)
{
    EncoderSettings s;
    s.kbps = bitrates[((quality % 4) + 4) % 4];
    s.averageBitRate = quality >= 4;
    s.algorithmQuality = 2;
    s.mono = channels == 1;
    return s;
}

double LAMEEncoderAudioFormat::LowpassFor(double rate, unsigned int channels, int quality)
{
    if (channels < 1 || channels > 2 || quality < 0 || quality > 7)
        return 0.0;
    lame_t encoder = lame_init();
    if (encoder == nullptr)
        return 0.0;
    ConfigureEncoder(encoder, rate, channels, quality);
    lame_set_write_id3tag_automatic(encoder, 0);
    const double frequency = lame_init_params(encoder) < 0 ? 0.0 : std::max(0, lame_get_lowpassfreq(encoder));
    lame_close(encoder);
    return frequency;
}

LAMEEncoderAudioFormat::Writer::Writer(juce::OutputStream* stream, double rate, unsigned int channels, int bits,
                                       const juce::StringPairArray& metadata, int quality, bool useSeekTable)
    : juce::AudioFormatWriter(stream, mp3FormatName, rate, channels, bits)
{
    usesFloatingPointData = false;
    skipSeekTable = !useSeekTable || metadata.containsKey(ignoreSeekTableKey);

    encoder = lame_init();
    if (encoder == nullptr)
        return;

    ConfigureEncoder(encoder, rate, channels, quality);
    id3tag_init(encoder);
    lame_set_write_id3tag_automatic(encoder, 0);
    id3tag_add_v2(encoder);

    if (lame_init_params(encoder) < 0)
    {
        lame_close(encoder);
        encoder = nullptr;
        return;
    }

    outBuffer.resize(8480);
    auto tagSize = lame_get_id3v2_tag(encoder, outBuffer.data(), outBuffer.size());
    if (tagSize > outBuffer.size())
    {
        std::vector<unsigned char> tag(tagSize);
        tagSize = lame_get_id3v2_tag(encoder, tag.data(), tag.size());
        if (tagSize <= tag.size())
            output->write(tag.data(), tagSize);
    }
    else if (tagSize > 0)
    {
        output->write(outBuffer.data(), tagSize);
    }
    audioStart = output->getPosition();
}

LAMEEncoderAudioFormat::Writer::~Writer()
{
    if (encoder != nullptr)
    {
        const int flushed = lame_encode_flush(encoder, outBuffer.data(), static_cast<int>(outBuffer.size()));
        if (flushed > 0)
            output->write(outBuffer.data(), static_cast<size_t>(flushed));

        unsigned char v1[128];
        const auto v1Size = lame_get_id3v1_tag(encoder, v1, sizeof(v1));
        if (v1Size > 0 && v1Size <= sizeof(v1))
            output->write(v1, v1Size);

        if (lame_get_bWriteVbrTag(encoder) != 0 && lame_get_frameNum(encoder) > 0)
        {
            // The Info (constant rate) or Xing (average rate) frame replaces the placeholder written first.
            std::vector<unsigned char> frame(plexo::mp3::maxFrameBytes + 1);
            auto size = lame_get_lametag_frame(encoder, frame.data(), frame.size());
            if (size > frame.size())
            {
                frame.resize(size);
                size = lame_get_lametag_frame(encoder, frame.data(), frame.size());
            }
            if (size > 0 && size <= frame.size())
            {
                const auto end = output->getPosition();
                if (output->setPosition(audioStart))
                {
                    output->write(frame.data(), size);
                    output->setPosition(end);
                }
            }
        }
        lame_close(encoder);
        encoder = nullptr;
    }

    if (!skipSeekTable && output != nullptr)
        SaveSeekTable(*output);
}

bool LAMEEncoderAudioFormat::Writer::write(const int** samples, int numSamples)
{
    if (numSamples == 0)
        return true;
    if (encoder == nullptr || samples == nullptr || samples[0] == nullptr || numSamples < 0)
        return false;

    const int* left = samples[0];
    const int* right = (numChannels > 1 && samples[1] != nullptr) ? samples[1] : samples[0];
    for (int done = 0; done < numSamples;)
    {
        const int block = juce::jmin(1024, numSamples - done);
        const int bytes = lame_encode_buffer_int(encoder, left + done, right + done, block, outBuffer.data(),
                                                 static_cast<int>(outBuffer.size()));
        if (bytes < 0)
            return false;
        if (bytes > 0 && !output->write(outBuffer.data(), static_cast<size_t>(bytes)))
            return false;
        done += block;
    }
    return true;
}

} // namespace talo
