/*
 * Hands out the installed service through an atomic pointer, falling back to a Linux one when that
 * is null.
 */
#include "platform/files/FilesPlatform.h"

#include "platform/files/LinuxFiles.h"

#include <atomic>

namespace plexo::files {

namespace {
std::atomic<FilesPlatform*> installed{ nullptr };

FilesPlatform& LinuxPlatform()
{
    // Built at the first call that finds nothing installed.
    static LinuxFiles platform;
    return platform;
}
} // namespace

FilesPlatform& GetFilesPlatform()
{
    if (auto* p = installed.load(std::memory_order_acquire))
        return *p;
    return LinuxPlatform();
}

FilesPlatform* SetFilesPlatform(FilesPlatform* platform)
{
    return installed.exchange(platform, std::memory_order_acq_rel);
}

} // namespace plexo::files
