#pragma once
// Reading files that come from outside (sound files, their sidecars, markers, recordings metadata, settings):
// a path is opened once, what was opened is checked, and every byte read comes from that descriptor. The open
// never waits (a FIFO or a device at the path would hold it for ever), and only a regular file is kept, so no
// check by path can be outrun by a file swapped in before a second open.

#include "platform/files/Descriptor.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace plexo::files {

/** What an opened file is, from the descriptor: enough to tell one file, or one version of it, from another. */
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileIdentity& o) const noexcept
    {
        return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
    }
    bool operator!=(const FileIdentity& o) const noexcept { return !(*this == o); }
};

enum class OpenRefusal
{
    none,
    unopenable, // missing, unreadable, or the open failed (a link, when links are not followed)
    notRegular, // a folder, FIFO, socket or device
    tooLarge    // longer than the bound the open was given
};

/** What an open accepts beyond "a regular file". */
struct OpenRules
{
    /** False for files in the application's own folders: a link put at the name is refused, never followed. */
    bool followLinks = true;
    /** The longest file kept; reads never hand out bytes past it, however the file grows afterwards. */
    std::int64_t maxBytes = std::numeric_limits<std::int64_t>::max();
};

/** Opens the path once without waiting, for reading or for reading and writing, and keeps the descriptor
    only when what was opened is a regular file within the rules' bound; an empty one otherwise, with the
    reason in `why` when given. Everything done to the file afterwards goes through this descriptor. */
Descriptor OpenRegularFile(const juce::File& file, const OpenRules& rules, bool writable, OpenRefusal* why = nullptr);

/** A regular file opened once for reading. Reads, seeks and lengths all come from the one descriptor. */
class RegularFileStream final : public juce::InputStream
{
public:
    /** Opens the path without waiting and keeps it only when what was opened is a regular file; null otherwise,
        with the reason in `why` when given. */
    static std::unique_ptr<RegularFileStream> Open(const juce::File& file, OpenRefusal* why = nullptr);
    /** The same, held to `rules`. */
    static std::unique_ptr<RegularFileStream> Open(const juce::File& file, const OpenRules& rules,
                                                   OpenRefusal* why = nullptr);

    ~RegularFileStream() override;
    RegularFileStream(const RegularFileStream&) = delete;
    RegularFileStream& operator=(const RegularFileStream&) = delete;

    /** The path it was opened by (for naming things beside it; never opened again through this object). */
    const juce::File& GetFile() const noexcept { return file; }
    /** The opened file as it is now. */
    FileIdentity Identity() const;
    /** True once a read or a seek of the descriptor failed. */
    bool Failed() const noexcept { return failed; }
    /** Bytes handed out by read() so far. */
    std::int64_t BytesRead() const noexcept { return bytesRead; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    RegularFileStream(const juce::File& f, Descriptor descriptor, std::int64_t bound)
        : file(f), fd(std::move(descriptor)), maxBytes(bound)
    {
    }

    juce::File file;
    Descriptor fd;
    std::int64_t maxBytes;
    juce::int64 position = 0;
    std::int64_t bytesRead = 0;
    bool failed = false;
};

/** Whether the two paths lead, links followed, to one and the same file or folder (device and inode); false
    when either leads nowhere. */
bool IsSameEntry(const juce::File& a, const juce::File& b);

/** The file a stream reads when it is a RegularFileStream or a juce::FileInputStream; juce::File() otherwise. */
juce::File FileBehind(const juce::InputStream& stream);

enum class WholeReadResult
{
    ok,
    unopenable, // missing, a folder, a FIFO or device, or not readable
    tooLarge    // longer than the bound
};

/** Reads a whole regular file, opened once, into `bytes` unless it is longer than maxBytes. A file that grows
    while it is read is still held to the bound. Links are followed unless `followLinks` is false. */
WholeReadResult ReadRegularFile(const juce::File& file, std::size_t maxBytes, std::string& bytes,
                                bool followLinks = true);

/** Reads at most `limit` bytes of a regular file whose stated size means nothing (kernel files under /proc and
    /sys report 0 or a page), opened once without waiting. False, with `bytes` empty, when it is not a
    regular file or a read fails. */
bool ReadRegularFilePrefix(const juce::File& file, std::size_t limit, std::string& bytes);

} // namespace plexo::files
