#pragma once
// Writes small audio files for tests and benchmarks: 16-bit WAV or MP3 from a sample function.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

namespace plexo::test {

/** A stereo 48 kHz WAV file of no frames, byte for byte as `sox -n -r 48000 -c 2 f.wav trim 0 0` writes it
    (80 bytes: an extensible 32-bit PCM format chunk, a fact chunk of 0 frames and an empty data chunk). */
inline bool WriteEmptyWav(const juce::File& file)
{
    static const unsigned char bytes[] = {
        0x52, 0x49, 0x46, 0x46, 0x48, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20,
        0x28, 0x00, 0x00, 0x00, 0xfe, 0xff, 0x02, 0x00, 0x80, 0xbb, 0x00, 0x00, 0x00, 0xdc, 0x05, 0x00,
        0x08, 0x00, 0x20, 0x00, 0x16, 0x00, 0x20, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71, 0x66, 0x61, 0x63, 0x74,
        0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x00, 0x00, 0x00,
    };
    return file.replaceWithData(bytes, sizeof(bytes));
}

/** Writes `numSamples` frames of `channels` channels at `rate`; sample(channel, index) gives each value. */
inline bool WriteTestWav(const juce::File& file, double rate, int channels, juce::int64 numSamples,
                         const std::function<float(int, juce::int64)>& sample)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, unsigned(channels), 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    constexpr int block = 65536;
    juce::AudioBuffer<float> buffer(channels, block);
    for (juce::int64 done = 0; done < numSamples;)
    {
        const int n = int(std::min<juce::int64>(block, numSamples - done));
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, sample(ch, done + i));
        if (!writer->writeFromAudioSampleBuffer(buffer, 0, n))
            return false;
        done += n;
    }
    return true;
}

/** A 16-bit WAV of `totalSamples` frames whose first `writtenSamples` come from sample(channel, index) and
    whose rest is silence left as a hole in the file, so that hours of audio cost no disk space or time. */
inline bool WriteLongTestWav(const juce::File& file, double rate, int channels, juce::int64 writtenSamples,
                             juce::int64 totalSamples, const std::function<float(int, juce::int64)>& sample)
{
    if (!WriteTestWav(file, rate, channels, writtenSamples, sample))
        return false;
    juce::MemoryBlock head;
    if (!file.loadFileAsData(head) || head.getSize() < 44)
        return false;
    // The data chunk is the writer's last chunk: grow it and the RIFF size to the full length.
    const auto* bytes = static_cast<const char*>(head.getData());
    std::size_t at = 12;
    while (at + 8 <= head.getSize() && std::memcmp(bytes + at, "data", 4) != 0)
        at += 8 + juce::ByteOrder::littleEndianInt(bytes + at + 4);
    if (at + 8 > head.getSize())
        return false;
    const juce::int64 dataBytes = totalSamples * channels * 2;
    const juce::int64 fileBytes = juce::int64(at) + 8 + dataBytes;
    if (dataBytes > 0xFFFFFFF0LL)
        return false;
    {
        juce::FileOutputStream out(file);
        if (!out.openedOk())
            return false;
        out.setPosition(4);
        out.writeInt(static_cast<int>(fileBytes - 8));
        out.setPosition(juce::int64(at) + 4);
        out.writeInt(static_cast<int>(dataBytes));
    }
    std::error_code error;
    std::filesystem::resize_file(file.getFullPathName().toStdString(), static_cast<std::uintmax_t>(fileBytes), error);
    return !error;
}

/** Writes an MP3 file with the given format object (the program's MP3 format), without a seek-table sidecar;
    sample(channel, index) gives each value. */
inline bool WriteTestMp3(juce::AudioFormat& mp3, const juce::File& file, double rate, int channels,
                         juce::int64 numSamples, const std::function<float(int, juce::int64)>& sample)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::StringPairArray metadata;
    metadata.set("ignoreSeekTableKey", "1");
    std::unique_ptr<juce::AudioFormatWriter> writer(
        mp3.createWriterFor(stream.get(), rate, unsigned(channels), 16, metadata, 1));
    if (writer == nullptr)
        return false;
    stream.release();
    juce::AudioBuffer<float> buffer(channels, int(numSamples));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < int(numSamples); ++i)
            buffer.setSample(ch, i, sample(ch, i));
    return writer->writeFromAudioSampleBuffer(buffer, 0, int(numSamples));
}

/** Puts `head` and then `zeros` zero bytes (a hole: no disk space, no time) before the bytes of `file`. */
inline bool PrefixFile(const juce::File& file, const juce::MemoryBlock& head, juce::int64 zeros)
{
    juce::MemoryBlock body;
    if (!file.loadFileAsData(body))
        return false;
    {
        juce::FileOutputStream out(file);
        if (!out.openedOk() || !out.setPosition(0) || out.truncate().failed()
            || !out.write(head.getData(), head.getSize()))
            return false;
    }
    std::error_code error;
    std::filesystem::resize_file(file.getFullPathName().toStdString(),
                                 static_cast<std::uintmax_t>(juce::int64(head.getSize()) + zeros), error);
    if (error)
        return false;
    juce::FileOutputStream out(file); // appends
    return out.openedOk() && out.write(body.getData(), body.getSize());
}

} // namespace plexo::test
