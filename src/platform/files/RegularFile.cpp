/*
 * Opens files only when they prove to be regular and within a size bound, then reads them by
 * position. OpenRegularFile does the checks on the open descriptor; RegularFileStream wraps that
 * descriptor and keeps its own position, and the whole-file and prefix readers are built on the
 * stream. A read error shows only as a short count, so those readers ask Failed() before they
 * trust the bytes.
 */
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexo::files {

std::unique_ptr<RegularFileStream> RegularFileStream::Open(const juce::File& file, OpenRefusal* why)
{
    return Open(file, OpenRules {}, why);
}

Descriptor OpenRegularFile(const juce::File& file, const OpenRules& rules, bool writable, OpenRefusal* why)
{
    const auto refuse = [why](OpenRefusal reason) {
        if (why != nullptr)
            *why = reason;
        return Descriptor();
    };
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return refuse(OpenRefusal::unopenable);
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer. Only a regular file is kept.
    Descriptor fd(::open(path.toRawUTF8(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK
                                               | (rules.followLinks ? 0 : O_NOFOLLOW)));
    if (!fd.IsOpen())
        return refuse(errno == EISDIR ? OpenRefusal::notRegular : OpenRefusal::unopenable);
    struct stat info {};
    // Asked of the descriptor, not the path, so the answer is about the file actually opened even
    // if the name has since been given to another. A refusal from here on closes it through fd's
    // destructor.
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return refuse(OpenRefusal::notRegular);
    if (info.st_size > rules.maxBytes)
        return refuse(OpenRefusal::tooLarge);
    if (why != nullptr)
        *why = OpenRefusal::none;
    return fd;
}

std::unique_ptr<RegularFileStream> RegularFileStream::Open(const juce::File& file, const OpenRules& rules,
                                                           OpenRefusal* why)
{
    Descriptor fd = OpenRegularFile(file, rules, false, why);
    if (!fd.IsOpen())
        return nullptr;
    return std::unique_ptr<RegularFileStream>(
        new RegularFileStream(file, std::move(fd), std::max<std::int64_t>(rules.maxBytes, 0)));
}

RegularFileStream::~RegularFileStream() = default;

// Device and inode name the file, size and modification time its state; 2 s and 5 ns become
// 2000000005. All fields are value-initialised when the query fails.
FileIdentity RegularFileStream::Identity() const
{
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        return {};
    return { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
             static_cast<std::int64_t>(info.st_size),
             static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

juce::int64 RegularFileStream::getTotalLength()
{
    // Queried anew at each call, so growth since opening shows.
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
    {
        failed = true;
        return -1;
    }
    return static_cast<juce::int64>(info.st_size);
}

// A failed length query gives -1, which also counts as exhausted, so a reading loop ends.
bool RegularFileStream::isExhausted() { return position >= getTotalLength(); }

int RegularFileStream::read(void* destBuffer, int maxBytesToRead)
{
    if (destBuffer == nullptr || maxBytesToRead <= 0 || position >= maxBytes)
        return 0;
    // Never past the bound the file was opened with, whatever it has grown to since.
    maxBytesToRead = static_cast<int>(std::min<std::int64_t>(maxBytesToRead, maxBytes - position));
    bool readFailed = false;
    const int done = static_cast<int>(
        ReadAt(fd.Get(), destBuffer, static_cast<std::size_t>(maxBytesToRead), position, &readFailed));
    // Sticky: a later good read does not clear an earlier failure.
    failed = failed || readFailed;
    position += done;
    bytesRead += done;
    return done;
}

bool RegularFileStream::setPosition(juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;
    // A position past the end is accepted; reading there gives 0 bytes.
    position = newPosition;
    return true;
}

bool IsSameEntry(const juce::File& a, const juce::File& b)
{
    // stat follows symbolic links, so a link and its target count as the same entry, as do two
    // hard links. False when either path is empty or cannot be queried.
    struct stat one {}, other {};
    return a.getFullPathName().isNotEmpty() && b.getFullPathName().isNotEmpty()
           && ::stat(a.getFullPathName().toRawUTF8(), &one) == 0 && ::stat(b.getFullPathName().toRawUTF8(), &other) == 0
           && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

juce::File FileBehind(const juce::InputStream& stream)
{
    if (const auto* own = dynamic_cast<const RegularFileStream*>(&stream))
        return own->GetFile();
    if (const auto* juceStream = dynamic_cast<const juce::FileInputStream*>(&stream))
        return juceStream->getFile();
    return {};
}

WholeReadResult ReadRegularFile(const juce::File& file, std::size_t maxBytes, std::string& bytes, bool followLinks)
{
    bytes.clear();
    OpenRules rules;
    rules.followLinks = followLinks;
    const auto in = RegularFileStream::Open(file, rules);
    // Every refusal from Open is reported as unopenable, whatever its reason.
    if (in == nullptr)
        return WholeReadResult::unopenable;
    const auto size = in->getTotalLength();
    if (size < 0)
        return WholeReadResult::unopenable;
    if (static_cast<unsigned long long>(size) > maxBytes)
        return WholeReadResult::tooLarge;

    // The file may grow while it is read: read at most one byte past the bound to notice.
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    for (;;)
    {
        if (filled == bytes.size())
        {
            if (bytes.size() > maxBytes)
            {
                bytes.clear();
                return WholeReadResult::tooLarge;
            }
            // With maxBytes 100 and a 10-byte file, the buffer grows to 101 once full; the next
            // read gives 0 and the result is cut back to 10. Had the file grown to fill all 101,
            // the check above would report tooLarge.
            bytes.resize(std::min(maxBytes + 1, bytes.size() + 65536));
        }
        // read takes an int, so one request is capped at 1073741824 bytes.
        const auto want = static_cast<int>(std::min<std::size_t>(bytes.size() - filled, 1 << 30));
        const int got = in->read(bytes.data() + filled, want);
        // Checked before the count, since a failed read can also return 0 and would pass for the
        // end of the file.
        if (in->Failed())
        {
            bytes.clear();
            return WholeReadResult::unopenable;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return WholeReadResult::ok;
}

bool ReadRegularFilePrefix(const juce::File& file, std::size_t limit, std::string& bytes)
{
    bytes.clear();
    const auto in = RegularFileStream::Open(file);
    if (in == nullptr)
        return false;
    bytes.resize(limit);
    const auto want = static_cast<int>(std::min<std::size_t>(limit, 1 << 30));
    // One call is enough, as ReadAt goes on after short reads. A file shorter than limit gives all
    // it has and still succeeds.
    const int got = in->read(bytes.data(), want);
    bytes.resize(static_cast<std::size_t>(got));
    if (in->Failed())
    {
        bytes.clear();
        return false;
    }
    return true;
}

} // namespace plexo::files
