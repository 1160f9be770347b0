#include "ui/pads/SoundFileCheck.h"

#include "audio/formats/Mp3Frames.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "ui/toolkit/AlertOver.h"

#include <cstring>

namespace pad_drops {

namespace {

bool StartsWith(const juce::MemoryBlock& block, size_t at, const char* magic)
{
    const auto n = std::strlen(magic);
    return block.getSize() >= at + n && std::memcmp(static_cast<const char*>(block.getData()) + at, magic, n) == 0;
}

juce::MemoryBlock ReadAt(juce::InputStream& stream, juce::int64 position, int count)
{
    juce::MemoryBlock block;
    if (position < 0 || !stream.setPosition(position))
        return block;
    block.setSize(size_t(count));
    const int got = stream.read(block.getData(), count);
    block.setSize(size_t(std::max(got, 0)));
    return block;
}

/** A frame header that a second one follows at the frame's length (or the window ends first). */
bool HasMp3Frame(const juce::MemoryBlock& window)
{
    const auto* bytes = static_cast<const std::uint8_t*>(window.getData());
    const size_t size = window.getSize();
    for (size_t i = 0; i + 4 <= size; ++i)
    {
        plexo::mp3::FrameHeader h;
        if (bytes[i] != 0xff || !plexo::mp3::ParseHeader(bytes + i, h, true) || h.length <= 0)
            continue;
        const size_t next = i + size_t(h.length);
        if (next + 4 > size || plexo::mp3::IsValidHeader(bytes + next))
            return true;
    }
    return false;
}

bool LooksLikeMp3(juce::InputStream& stream)
{
    const juce::int64 total = stream.getTotalLength();
    juce::int64 position = 0;
    // ID3v2 tags are skipped by the size they state (a syncsafe number), without reading them.
    for (int tags = 0; tags < 16; ++tags)
    {
        const auto head = ReadAt(stream, position, 10);
        if (head.getSize() < 10 || !StartsWith(head, 0, "ID3"))
            break;
        const auto* b = static_cast<const std::uint8_t*>(head.getData());
        if ((b[6] | b[7] | b[8] | b[9]) & 0x80)
            return false;
        const juce::int64 size = (juce::int64(b[6]) << 21) | (b[7] << 14) | (b[8] << 7) | b[9];
        position += 10 + size + ((b[5] & 0x10) != 0 ? 10 : 0);
        if (total >= 0 && position >= total)
            return false;
    }
    return HasMp3Frame(ReadAt(stream, position, maxSniffBytes));
}

struct Remembered
{
    juce::String path;
    juce::int64 size = -1;
    juce::Time modified;
    bool answer = false;
};

} // namespace

bool HeaderMatches(const juce::String& extension, juce::InputStream& stream)
{
    const auto ext = extension.toLowerCase();
    if (ext == ".mp3")
        return LooksLikeMp3(stream);
    const auto head = ReadAt(stream, 0, 12);
    if (ext == ".wav" || ext == ".wave" || ext == ".bwf")
        return (StartsWith(head, 0, "RIFF") || StartsWith(head, 0, "RF64")) && StartsWith(head, 8, "WAVE");
    if (ext == ".aif" || ext == ".aiff")
        return StartsWith(head, 0, "FORM");
    if (ext == ".flac")
        return StartsWith(head, 0, "fLaC");
    if (ext == ".ogg")
        return StartsWith(head, 0, "OggS");
    return true;
}

bool LooksReadable(juce::AudioFormatManager& formats, const juce::File& file)
{
    static Remembered last;
    if (formats.findFormatForFileExtension(file.getFileExtension()) == nullptr || !plexo::IsRegularFile(file))
        return false;
    const auto size = file.getSize();
    const auto modified = file.getLastModificationTime();
    if (last.path == file.getFullPathName() && last.size == size && last.modified == modified)
        return last.answer;
    juce::FileInputStream stream(file);
    const bool answer = stream.openedOk() && HeaderMatches(file.getFileExtension(), stream);
    last = { file.getFullPathName(), size, modified, answer };
    return answer;
}

void AskToReplace(juce::Component& owner, const juce::String& currentPath, std::function<void(bool)> answered)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::NoIcon)
                       .withTitle(TRANS("SOUNDPAD_REPLACE") + " " + juce::File(currentPath).getFileName())
                       .withMessage(TRANS("SOUNDPAD_REPLACE_CONFIRMATION"))
                       .withButton(TRANS("CANCEL"))
                       .withButton(TRANS("SOUNDPAD_REPLACE"));
    plexo::ShowAlertOver(owner, options, [answered = std::move(answered)](int result) { answered(result == 1); });
}

} // namespace pad_drops
