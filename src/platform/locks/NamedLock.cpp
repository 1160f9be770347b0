#include "platform/locks/NamedLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace plexo {
namespace {

bool IsUsableName(const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsChar('/') && !name.containsChar('\0');
}

/** Makes the folder (and its missing parents) and checks that it is ours alone: a real folder, not a link,
    owned by this user, with no access for others. */
bool PrepareFolder(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    struct stat st {};
    if (::lstat(path.toRawUTF8(), &st) != 0)
    {
        if (errno != ENOENT)
            return false;
        if (!folder.getParentDirectory().createDirectory())
            return false;
        if (::mkdir(path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::lstat(path.toRawUTF8(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.toRawUTF8(), 0700) != 0)
        return false;
    return true;
}

} // namespace

NamedLock::NamedLock(const juce::String& n) : NamedLock(n, DefaultFolder()) {}

NamedLock::NamedLock(const juce::String& n, const juce::File& f) : name(n), folder(f) {}

NamedLock::~NamedLock()
{
    if (fd >= 0)
        ::close(fd);
}

juce::File NamedLock::DefaultFolder()
{
    // Not the runtime folder: a start with XDG_RUNTIME_DIR and one without must meet the same lock.
    return juce::File("~/.cache").getChildFile("TALO");
}

juce::File NamedLock::GetLockFile() const
{
    if (!IsUsableName(name))
        return {};
    return folder.getChildFile(name + ".lock");
}

bool NamedLock::Enter(int timeOutMs)
{
    if (fd >= 0)
    {
        ++count;
        return true;
    }
    if (!OpenAndLock(timeOutMs))
        return false;
    count = 1;
    return true;
}

void NamedLock::Exit()
{
    if (fd < 0 || --count > 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
    count = 0;
}

bool NamedLock::OpenAndLock(int timeOutMs)
{
    unusable = true; // until the lock file is open
    const auto file = GetLockFile();
    if (file == juce::File() || !PrepareFolder(folder))
        return false;

    const int handle =
        ::open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0)
        return false;

    struct stat st {};
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(handle);
        return false;
    }
    unusable = false;

    bool locked = false;
    if (timeOutMs < 0)
    {
        int r;
        while ((r = ::flock(handle, LOCK_EX)) != 0 && errno == EINTR)
        {
        }
        locked = r == 0;
    }
    else
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeOutMs;
        for (;;)
        {
            if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
            {
                locked = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    if (!locked)
    {
        ::close(handle);
        return false;
    }
    fd = handle;
    return true;
}

} // namespace plexo
