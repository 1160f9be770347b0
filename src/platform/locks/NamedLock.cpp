#include "platform/locks/NamedLock.h"

#include "core/UserFolders.h"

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

NamedLock::NamedLock(const juce::String& n) : NamedLock(n, DefaultFolders()) {}

NamedLock::NamedLock(const juce::String& n, const juce::File& f) : NamedLock(n, juce::Array<juce::File>{f}) {}

NamedLock::NamedLock(const juce::String& n, juce::Array<juce::File> f) : name(n), folders(std::move(f)) {}

NamedLock::NamedLock(const juce::String& n, juce::Array<juce::File> f, juce::Array<juce::File> g)
    : name(n), folders(std::move(f)), guarded(std::move(g))
{
}

NamedLock::~NamedLock() { ReleaseAll(); }

juce::Array<juce::File> NamedLock::DefaultFolders()
{
    juce::Array<juce::File> result;
    // Where the desktop keeps runtime locks; writable even when the home folder is not.
    if (const auto runtime = EnvironmentBytes("XDG_RUNTIME_DIR"); !runtime.empty() && runtime.front() == '/')
        result.add(FileOfPathBytes(ChildPathBytes(runtime, "TALO")));
    // And the cache folder, where a start without XDG_RUNTIME_DIR (a plain terminal, another session) looks:
    // two starts on the same files meet there, whatever their environment.
    result.addIfNotAlreadyThere(FileOfPathBytes(ChildPathBytes(HomeBytes(), ".cache/TALO")));
    return result;
}

juce::File NamedLock::GetLockFile() const
{
    if (!IsUsableName(name) || folders.isEmpty())
        return {};
    return folders.getFirst().getChildFile(name + ".lock");
}

bool NamedLock::Enter(int timeOutMs)
{
    if (!held.empty())
    {
        ++count;
        return true;
    }
    // The guarded folders first: another holder of the same files is met there, whatever its lock folders.
    for (const auto& folder : guarded)
    {
        Held h;
        const Outcome outcome = LockFolderItself(folder, timeOutMs, h);
        if (outcome == Outcome::heldElsewhere)
        {
            ReleaseAll();
            unusable = false;
            return false;
        }
        if (outcome == Outcome::locked)
            held.push_back(h);
    }
    // Every folder that can hold the lock file takes it, in order; one whose lock another holds ends the try.
    bool anyUsable = false;
    for (const auto& folder : folders)
    {
        Held h;
        const Outcome outcome = OpenAndLock(folder, timeOutMs, h);
        if (outcome == Outcome::unusable)
            continue;
        anyUsable = true;
        if (outcome == Outcome::heldElsewhere)
        {
            ReleaseAll();
            unusable = false;
            return false;
        }
        if (outcome == Outcome::locked)
            held.push_back(h);
    }
    unusable = !anyUsable;
    if (unusable)
        ReleaseAll();
    if (held.empty())
        return false;
    count = 1;
    return true;
}

void NamedLock::Exit()
{
    if (held.empty() || --count > 0)
        return;
    ReleaseAll();
}

void NamedLock::ReleaseAll()
{
    for (const auto& h : held)
    {
        ::flock(h.fd, LOCK_UN);
        ::close(h.fd);
    }
    held.clear();
    count = 0;
}

NamedLock::Outcome NamedLock::OpenAndLock(const juce::File& folder, int timeOutMs, Held& into) const
{
    if (!IsUsableName(name) || !PrepareFolder(folder))
        return Outcome::unusable;
    const auto file = folder.getChildFile(name + ".lock");

    const int handle =
        ::open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0)
        return Outcome::unusable;

    struct stat st {};
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(handle);
        return Outcome::unusable;
    }

    return Take(handle, file, timeOutMs, into);
}

NamedLock::Outcome NamedLock::LockFolderItself(const juce::File& folder, int timeOutMs, Held& into) const
{
    // Made with its parents when missing, and reached through links: every path to these files meets here.
    if (!folder.isDirectory() && folder.createDirectory().failed())
        return Outcome::unusable;
    const int handle = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return Outcome::unusable;
    return Take(handle, folder, timeOutMs, into);
}

NamedLock::Outcome NamedLock::Take(int handle, const juce::File& file, int timeOutMs, Held& into) const
{
    // What was opened, not the path it was opened by: a link may lead to a folder or file locked already.
    struct stat opened {};
    if (::fstat(handle, &opened) != 0)
    {
        ::close(handle);
        return Outcome::unusable;
    }
    const auto device = static_cast<std::uint64_t>(opened.st_dev), inode = static_cast<std::uint64_t>(opened.st_ino);
    for (const auto& h : held)
        if (h.device == device && h.inode == inode)
        {
            ::close(handle);
            return Outcome::alreadyHeld;
        }

    // Only "another holder has it" counts as held; any other failure means the lock cannot be had here.
    Outcome outcome = Outcome::heldElsewhere;
    if (timeOutMs < 0)
    {
        int r;
        while ((r = ::flock(handle, LOCK_EX)) != 0 && errno == EINTR)
        {
        }
        outcome = r == 0 ? Outcome::locked : Outcome::unusable;
    }
    else
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeOutMs;
        for (;;)
        {
            if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
            {
                outcome = Outcome::locked;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
            {
                outcome = Outcome::unusable;
                break;
            }
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (outcome != Outcome::locked)
    {
        ::close(handle);
        return outcome;
    }
    into = { file, handle, device, inode };
    return outcome;
}

} // namespace plexo
