#pragma once
// Shared pieces of the stream and player tests: generated WAV files whose samples encode their index,
// a read-ahead thread that is never started (tests call useTimeSlice themselves), and a temporary folder.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

namespace plexo::test {

/** Sample value that encodes a frame index exactly in a 32-bit float WAV (exact below 2^20 frames). */
inline float IndexSample(int64_t index, int channel = 0)
{
    return static_cast<float>(channel) * 0.5f + static_cast<float>(index) / 1048576.0f;
}

class TempFolder
{
public:
    TempFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("plexo-io-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~TempFolder()
    {
        // Removed by bytes: JUCE's own removal lists the folder, which names that are no UTF-8 overrun.
        std::error_code ignored;
        std::filesystem::remove_all(folder.getFullPathName().toStdString(), ignored);
    }
    juce::File operator[](const juce::String& name) const { return folder.getChildFile(name); }
    const juce::File& Get() const { return folder; }

private:
    juce::File folder;
};

/** Writes a 32-bit float WAV; value(frame, channel) gives each sample (IndexSample by default). */
inline juce::File WriteWav(const juce::File& file, double rate, int frames, int channels = 1,
                           std::function<float(int64_t, int)> value = {}, int64_t firstIndex = 0)
{
    if (!value)
        value = [](int64_t i, int ch) { return IndexSample(i, ch); };
    juce::AudioBuffer<float> data(channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            data.setSample(ch, i, value(firstIndex + i, ch));
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto out = std::make_unique<juce::FileOutputStream>(file);
    EXPECT_TRUE(out->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(out.get(), rate, (unsigned) channels, 32, {}, 0));
    EXPECT_NE(writer, nullptr);
    out.release();
    writer->writeFromAudioSampleBuffer(data, 0, frames);
    return file;
}

/** Reads a whole WAV file back (empty buffer when it cannot be read). */
inline juce::AudioBuffer<float> ReadWav(const juce::File& file, double* rate = nullptr)
{
    juce::WavAudioFormat wav;
    auto stream = file.createInputStream(); // none for a file that is not there
    if (stream == nullptr)
        return {};
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return {};
    if (rate != nullptr)
        *rate = reader->sampleRate;
    juce::AudioBuffer<float> data((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read(&data, 0, (int) reader->lengthInSamples, 0, true, true);
    return data;
}

/** What the file stream tests need around them. */
struct StreamEnvironment
{
    StreamEnvironment() { formats.registerBasicFormats(); }
    juce::TimeSliceThread thread { "test read-ahead" };
    juce::AudioFormatManager formats;
    TempFolder folder;
};

} // namespace plexo::test
