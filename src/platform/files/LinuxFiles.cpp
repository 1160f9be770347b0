/*
 * Asks the kernel directly for birth times and for renames that refuse a taken name, with a hard
 * link as the second way to rename.
 */
#include "platform/files/LinuxFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plexo::files {

std::int64_t LinuxFiles::BirthTimeMs(const juce::String& path) const
{
    if (path.isEmpty())
        return 0;
    struct statx sx {};
    if (statx(AT_FDCWD, path.toRawUTF8(), AT_STATX_SYNC_AS_STAT, STATX_BTIME, &sx) != 0)
        return 0;
    // The call can succeed without a birth time; the returned mask tells.
    if ((sx.stx_mask & STATX_BTIME) == 0)
        return 0;
    // 5 s and 250000000 ns give 5250.
    return static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000;
}

bool LinuxFiles::RenameNoReplace(const juce::String& from, const juce::String& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
#ifdef SYS_renameat2
    if (syscall(SYS_renameat2, AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), 1u /* RENAME_NOREPLACE */) == 0)
        return true;
    // Only an unsupported flag or call goes on to the link; a taken name ends here.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A hard link fails when the name is taken; then the old name goes.
    if (link(from.toRawUTF8(), to.toRawUTF8()) != 0)
        return false;
    unlink(from.toRawUTF8());
    return true;
}

} // namespace plexo::files
