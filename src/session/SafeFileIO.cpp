#include "session/SafeFileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexo {

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd; }
    void Reset(int newFd)
    {
        Close();
        fd = newFd;
    }
    bool Close()
    {
        if (fd < 0)
            return true;
        const bool ok = ::close(fd) == 0;
        fd = -1;
        return ok;
    }

private:
    int fd;
};

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const juce::File& target, const std::string& bytes)
{
    const juce::File folder = target.getParentDirectory();
    if (!folder.isDirectory() || target.isDirectory())
        return false;

    // A fresh, unpredictable name beside the target; O_EXCL refuses anything already there.
    juce::File temporary;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 16 && fd.Get() < 0; ++attempt)
    {
        temporary = folder.getChildFile("." + target.getFileName() + ".tmp-"
                                        + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
        fd.Reset(::open(temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0666));
        if (fd.Get() < 0 && errno != EEXIST)
            return false;
    }
    if (fd.Get() < 0)
        return false;

    // Keep the permissions a user may have given the existing file.
    struct stat existing {};
    if (::stat(target.getFullPathName().toRawUTF8(), &existing) == 0)
        ::fchmod(fd.Get(), existing.st_mode & 07777);

    const bool written = WriteAll(fd.Get(), bytes.data(), bytes.size()) && ::fsync(fd.Get()) == 0;
    const bool closed = fd.Close();
    if (!written || !closed
        || ::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink(temporary.getFullPathName().toRawUTF8());
        return false;
    }

    // Make the rename itself durable.
    FileDescriptor dir(::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
    return true;
}

BoundedReadResult ReadFileBounded(const juce::File& file, size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    FileDescriptor fd(::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return BoundedReadResult::unopenable;

    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return BoundedReadResult::unopenable;
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return BoundedReadResult::tooLarge;

    // The file may grow while we read: read at most one byte past the bound to notice.
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    for (;;)
    {
        if (filled == bytes.size())
        {
            if (bytes.size() > maxBytes)
            {
                bytes.clear();
                return BoundedReadResult::tooLarge;
            }
            bytes.resize(std::min(maxBytes + 1, bytes.size() + 65536));
        }
        const ssize_t got = ::read(fd.Get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            bytes.clear();
            return BoundedReadResult::unopenable;
        }
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return BoundedReadResult::ok;
}

} // namespace plexo
