#pragma once
// Files the update code reads back from its own folders (a cached package, its checksum and record, a
// downloaded release archive): each is opened once, without following a link and without waiting on a
// special file, what was opened is checked (a regular file, within a size), and every byte read comes from
// that descriptor. Nothing re-opens the path it checked.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace plexo {

/** A regular file opened once, read through its own descriptor. Seekable; owns the descriptor. */
class OpenedFile final : public juce::InputStream
{
public:
    /** Opens `file` when it is a regular file (not a link, a folder, a device or a pipe) of at most `maxBytes`;
        null otherwise. */
    static std::unique_ptr<OpenedFile> Open(const juce::File& file, std::int64_t maxBytes);
    ~OpenedFile() override;

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    OpenedFile(int descriptor, std::int64_t size) : fd(descriptor), length(size) {}

    int fd;
    std::int64_t length;
    std::int64_t position = 0;
};

/** The whole content of a small regular file, opened as OpenedFile::Open does; none when it is missing,
    not a regular file, larger than `maxBytes` or unreadable. */
std::optional<juce::MemoryBlock> ReadSmallFile(const juce::File& file, std::int64_t maxBytes);

} // namespace plexo
