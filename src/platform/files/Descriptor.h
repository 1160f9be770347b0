#pragma once
// A file descriptor that closes itself: the one owner of every descriptor the program opens by hand.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace plexo::files {

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) noexcept : fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.fd, -1));
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const noexcept { return fd; }
    bool IsOpen() const noexcept { return fd >= 0; }
    /** Closes the one held and keeps newFd. */
    void Reset(int newFd = -1) noexcept
    {
        Close();
        fd = newFd;
    }
    /** Closes it now; false when the close reported an error (a write that did not reach the file). */
    bool Close() noexcept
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

/** Reads up to n bytes at position `at` through pread, going on after short reads and signals; the bytes read,
    fewer at the end of the file or when a read fails (failed, when given, says which). */
std::size_t ReadAt(int fd, void* dest, std::size_t n, std::int64_t at, bool* failed = nullptr);

/** Writes all n bytes at position `at` through pwrite, going on after short writes and signals; false when
    they could not all be written. */
bool WriteAt(int fd, const void* data, std::size_t n, std::int64_t at);

} // namespace plexo::files
