/*
 * Judges a dragged file by its extension and first bytes, and asks before a drop replaces a pad's
 * sound. TakesDrop accepts a single file whose path is not UTF-8 or which passes LooksReadable;
 * that opens the file once and hands the open stream to HeaderMatches. The static last answer in
 * LooksReadable is the state kept between calls: an unchanged file is opened again for its
 * identity, but its header is not read again.
 */
#include "ui/pads/SoundFileCheck.h"

#include "audio/formats/Mp3Frames.h"
#include "core/PathBytes.h"
#include "platform/files/RegularFile.h"
#include "ui/toolkit/AlertOver.h"

#include <cstring>
#include <string_view>

namespace pad_drops {

namespace {

/** The last step of the path, by its bytes: a stored path may hold bytes JUCE's steps would misread. */
juce::String FileNameOf(const juce::String& path)
{
    std::string_view s = path.toRawUTF8();
    if (const auto slash = s.rfind('/'); slash != std::string_view::npos)
        s.remove_prefix(slash + 1);
    return plexo::StringFromBytes(s);
}

bool StartsWith(const juce::MemoryBlock& block, size_t at, const char* magic)
{
    const auto n = std::strlen(magic);
    // The length is tested first, so a short block never lets memcmp read past its end: "WAVE" at
    // 8 needs 12 bytes, and an 11-byte file simply fails.
    return block.getSize() >= at + n && std::memcmp(static_cast<const char*>(block.getData()) + at, magic, n) == 0;
}

juce::MemoryBlock ReadAt(juce::InputStream& stream, juce::int64 position, int count)
{
    juce::MemoryBlock block;
    if (position < 0 || !stream.setPosition(position))
        return block;
    block.setSize(size_t(count));
    const int got = stream.read(block.getData(), count);
    // Cut to what was really read. A failed read (a negative count) leaves an empty block, which
    // matches no magic.
    block.setSize(size_t(std::max(got, 0)));
    return block;
}

struct Remembered
{
    juce::String path;
    plexo::files::FileIdentity identity;
    bool answer = false;
};

} // namespace

bool HeaderMatches(const juce::String& extension, juce::InputStream& stream)
{
    const auto ext = extension.toLowerCase();
    // Where the reader finds the first frame (past the tags, by their sizes), looked for as far as it looks.
    if (ext == ".mp3")
        return stream.setPosition(0) && FindAudioStart(stream);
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
    if (formats.findFormatForFileExtension(file.getFileExtension()) == nullptr)
        return false;
    // Opened once: what was opened is checked (a regular file), known again by what it is, and read.
    const auto stream = plexo::files::RegularFileStream::Open(file);
    if (stream == nullptr)
        return false;
    const auto identity = stream->Identity();
    // The path alone is not enough: a file rewritten under the same name has another identity and
    // is checked afresh.
    if (last.path == file.getFullPathName() && last.identity == identity)
        return last.answer;
    const bool answer = HeaderMatches(file.getFileExtension(), *stream);
    last = { file.getFullPathName(), identity, answer };
    return answer;
}

bool IsRefusedPath(const juce::String& path)
{
    return !plexo::IsValidUtf8(path);
}

bool TakesDrop(juce::AudioFormatManager& formats, const juce::StringArray& files)
{
    // The path's bytes are tested first, so no juce::File is made from a path that is not UTF-8.
    return files.size() == 1 && (IsRefusedPath(files[0]) || LooksReadable(formats, juce::File(files[0])));
}

juce::String DraggedName(const juce::StringArray& files)
{
    return files.isEmpty() ? juce::String() : plexo::PathStemOf(files[0]);
}

void AskToReplace(juce::Component& owner, const juce::String& currentPath, std::function<void(bool)> answered)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::NoIcon)
                       .withTitle(TRANS("SOUNDPAD_REPLACE") + " " + FileNameOf(currentPath))
                       .withMessage(TRANS("SOUNDPAD_REPLACE_CONFIRMATION"))
                       .withButton(TRANS("CANCEL"))
                       .withButton(TRANS("SOUNDPAD_REPLACE"));
    // Only result 1 counts as Replace; every other result reaches the caller as false.
    plexo::ShowAlertOver(owner, options, [answered = std::move(answered)](int result) { answered(result == 1); });
}

} // namespace pad_drops
