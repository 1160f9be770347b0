#include "updates/packages/OpenedFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexo {

std::unique_ptr<OpenedFile> OpenedFile::Open(const juce::File& file, std::int64_t maxBytes)
{
    if (file == juce::File())
        return nullptr;
    // O_NONBLOCK: a pipe or device put at the name is never waited on; a regular file ignores the flag.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || info.st_size > maxBytes)
    {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<OpenedFile>(new OpenedFile(fd, std::int64_t(info.st_size)));
}

OpenedFile::~OpenedFile() { ::close(fd); }

int OpenedFile::read(void* destBuffer, int maxBytesToRead)
{
    // Reads stop at the length checked at opening: a file that grows meanwhile gives no more than was checked.
    const auto wanted = std::min<std::int64_t>(std::max(maxBytesToRead, 0), length - position);
    if (wanted <= 0)
        return 0;
    ssize_t n;
    do
        n = ::pread(fd, destBuffer, size_t(wanted), off_t(position));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return -1;
    position += n;
    return int(n);
}

bool OpenedFile::setPosition(juce::int64 newPosition)
{
    position = juce::jlimit<std::int64_t>(0, length, newPosition);
    return position == newPosition;
}

std::optional<juce::MemoryBlock> ReadSmallFile(const juce::File& file, std::int64_t maxBytes)
{
    auto in = OpenedFile::Open(file, maxBytes);
    if (in == nullptr)
        return std::nullopt;
    juce::MemoryBlock block;
    if (in->getTotalLength() > 0 && in->readIntoMemoryBlock(block) != size_t(in->getTotalLength()))
        return std::nullopt;
    return block;
}

} // namespace plexo
