#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexo::files {

std::unique_ptr<RegularFileStream> RegularFileStream::Open(const juce::File& file, OpenRefusal* why)
{
    const auto refuse = [why](OpenRefusal reason) {
        if (why != nullptr)
            *why = reason;
        return std::unique_ptr<RegularFileStream>();
    };
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return refuse(OpenRefusal::unopenable);
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer. Only a regular file is kept.
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return refuse(OpenRefusal::unopenable);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return refuse(OpenRefusal::notRegular);
    }
    if (why != nullptr)
        *why = OpenRefusal::none;
    return std::unique_ptr<RegularFileStream>(new RegularFileStream(file, fd));
}

RegularFileStream::~RegularFileStream()
{
    if (fd >= 0)
        ::close(fd);
}

FileIdentity RegularFileStream::Identity() const
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    return { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
             static_cast<std::int64_t>(info.st_size),
             static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

juce::int64 RegularFileStream::getTotalLength()
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
    {
        failed = true;
        return -1;
    }
    return static_cast<juce::int64>(info.st_size);
}

bool RegularFileStream::isExhausted() { return position >= getTotalLength(); }

int RegularFileStream::read(void* destBuffer, int maxBytesToRead)
{
    if (destBuffer == nullptr || maxBytesToRead <= 0)
        return 0;
    auto* dest = static_cast<char*>(destBuffer);
    int done = 0;
    while (done < maxBytesToRead)
    {
        const ssize_t got = ::pread(fd, dest + done, static_cast<size_t>(maxBytesToRead - done), position + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        done += static_cast<int>(got);
    }
    position += done;
    bytesRead += done;
    return done;
}

bool RegularFileStream::setPosition(juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;
    position = newPosition;
    return true;
}

juce::File FileBehind(const juce::InputStream& stream)
{
    if (const auto* own = dynamic_cast<const RegularFileStream*>(&stream))
        return own->GetFile();
    if (const auto* juceStream = dynamic_cast<const juce::FileInputStream*>(&stream))
        return juceStream->getFile();
    return {};
}

WholeReadResult ReadRegularFile(const juce::File& file, std::size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    const auto in = RegularFileStream::Open(file);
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
            bytes.resize(std::min(maxBytes + 1, bytes.size() + 65536));
        }
        const auto want = static_cast<int>(std::min<std::size_t>(bytes.size() - filled, 1 << 30));
        const int got = in->read(bytes.data() + filled, want);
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
    const int got = in->read(bytes.data(), want);
    bytes.resize(static_cast<std::size_t>(got));
    return !in->Failed();
}

} // namespace plexo::files
