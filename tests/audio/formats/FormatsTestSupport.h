#pragma once
// Helpers for the file-format tests: a scratch folder and small byte builders.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plexo::test {

/** A fresh folder under the system's temporary folder, deleted with everything in it. */
class ScratchFolder
{
public:
    ScratchFolder()
        // A unique name: test programs run in parallel, and a "first free name" can be taken by two of them.
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("plexo-formats-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    juce::File File(const juce::String& name) const { return folder.getChildFile(name); }
    const juce::File& Folder() const { return folder; }

private:
    juce::File folder;
};

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

inline void AppendU32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void AppendU16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

/** A chunk with its header and pad byte. */
inline void AppendChunk(Bytes& b, const std::string& id, const Bytes& body)
{
    Append(b, id);
    AppendU32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        b.push_back(0);
}

inline Bytes PcmFormatBody(std::uint32_t rate, std::uint16_t channels = 1, std::uint16_t bits = 16)
{
    Bytes b;
    AppendU16(b, 1);
    AppendU16(b, channels);
    AppendU32(b, rate);
    AppendU32(b, rate * channels * bits / 8);
    AppendU16(b, static_cast<std::uint16_t>(channels * bits / 8));
    AppendU16(b, bits);
    return b;
}

inline bool WriteBytes(const juce::File& f, const Bytes& b)
{
    return f.replaceWithData(b.data(), b.size());
}

inline Bytes ReadBytes(const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData(block);
    const auto* p = static_cast<const std::uint8_t*>(block.getData());
    return Bytes(p, p + block.getSize());
}

inline std::uint32_t U32At(const Bytes& b, size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8
           | static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

/** Writes a WAV file through JUCE's writer: `seconds` of a quiet ramp. */
inline bool WriteJuceWav(const juce::File& f, double rate, int channels, int bits, double seconds)
{
    f.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out = std::make_unique<juce::FileOutputStream>(f);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(out.get(), rate, static_cast<unsigned>(channels), bits, {}, 0));
    if (writer == nullptr)
        return false;
    out.release();
    const int n = static_cast<int>(rate * seconds);
    juce::AudioBuffer<float> buffer(channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample(c, i, 0.001f * static_cast<float>(i % 100));
    return writer->writeFromAudioSampleBuffer(buffer, 0, n);
}

} // namespace plexo::test
