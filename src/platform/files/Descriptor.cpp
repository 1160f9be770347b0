/*
 * Moves a whole byte range between memory and a file at a given position, repeating the system
 * call until done. The descriptor's own file offset is neither used nor moved.
 */
#include "platform/files/Descriptor.h"

#include <cerrno>

namespace plexo::files {

std::size_t ReadAt(int fd, void* dest, std::size_t n, std::int64_t at, bool* failed)
{
    auto* bytes = static_cast<char*>(dest);
    std::size_t done = 0;
    if (failed != nullptr)
        *failed = false;
    while (done < n)
    {
        // With n 100 and at 1000, a first read of 60 leaves 40 to read at 1060.
        const ssize_t got = ::pread(fd, bytes + done, n - done, static_cast<off_t>(at + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && failed != nullptr)
            *failed = true;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool WriteAt(int fd, const void* data, std::size_t n, std::int64_t at)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n)
    {
        const ssize_t put = ::pwrite(fd, bytes + done, n - done, static_cast<off_t>(at + static_cast<std::int64_t>(done)));
        if (put < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, otherwise the loop could spin without progress.
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace plexo::files
