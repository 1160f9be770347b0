#pragma once
// A named lock shared by the processes of one user, in place of juce::InterProcessLock (whose lock files
// live in a folder every user can write to). Each name is an flock() on "<folder>/<name>.lock" in each of
// the lock's folders, made private (0700). By default these are the desktop's runtime folder
// ($XDG_RUNTIME_DIR/TALO) and the cache folder (~/.cache/TALO): the runtime folder is writable even when the
// home folder is not, and the cache folder is where a start without XDG_RUNTIME_DIR meets the same lock.
// Either may fail to hold a lock (a FIFO or a link at its name, a folder of another owner), and two starts
// may be given different runtime folders: a lock that guards files therefore also locks the folders those
// files are in, themselves, so that two holders meet at the files whatever their lock folders.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace plexo {

class NamedLock
{
public:
    /** A lock of this name in the default folders. */
    explicit NamedLock(const juce::String& name);
    /** A lock of this name in the given folder (made 0700 when missing). */
    NamedLock(const juce::String& name, const juce::File& folder);
    /** A lock of this name in each of the given folders that can hold it. */
    NamedLock(const juce::String& name, juce::Array<juce::File> folders);
    /** The same, guarding the given folders of files as well: each is locked itself (an flock on the folder,
        reached through links, made when missing), so that a second holder of these files is refused even
        when it was given other lock folders. A guarded folder that cannot be made or opened is passed over:
        nothing can be written there either. Folders and lock files are told apart by device and inode: one
        reached by two paths (a link between them) is locked once. */
    NamedLock(const juce::String& name, juce::Array<juce::File> folders, juce::Array<juce::File> guarded);
    ~NamedLock();

    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    /** Takes the lock in every folder that can hold a lock file; a folder that cannot is passed over.
        timeOutMs −1 waits for as long as it takes, 0 tries once, n tries for n ms in each folder.
        Entering a lock this object already holds counts once more and succeeds, as juce::InterProcessLock does.
        Returns false when another holder keeps it in any folder or any guarded folder, or when no folder can
        hold a lock file. */
    bool Enter(int timeOutMs = -1);

    /** Gives up one Enter; the lock is released when every Enter has been matched. */
    void Exit();

    bool IsHeld() const noexcept { return !held.empty(); }

    /** The lock file in the first folder (empty for a name that cannot be a file name). */
    juce::File GetLockFile() const;

    /** True when the last Enter failed because no folder or lock file could be used, not because another
        holder keeps the lock. */
    bool FolderUnusable() const noexcept { return unusable; }

    /** The folders of the locks, in the order they are taken: $XDG_RUNTIME_DIR/TALO when XDG_RUNTIME_DIR
        names an absolute path, then ~/.cache/TALO. */
    static juce::Array<juce::File> DefaultFolders();

private:
    struct Held
    {
        juce::File file;
        int fd = -1;
        std::uint64_t device = 0, inode = 0;
    };
    enum class Outcome
    {
        locked,
        alreadyHeld, // one more path to a file or folder this object has locked already
        heldElsewhere,
        unusable
    };
    Outcome OpenAndLock(const juce::File& folder, int timeOutMs, Held& into) const;
    Outcome LockFolderItself(const juce::File& folder, int timeOutMs, Held& into) const;
    /** Locks the open handle, keeping it in `into` when locked and closing it otherwise. A handle to a file
        or folder this object holds already (the same device and inode, reached by another path) is closed
        and not locked again: two opens of one file exclude each other even within one process. */
    Outcome Take(int handle, const juce::File& file, int timeOutMs, Held& into) const;
    void ReleaseAll();

    juce::String name;
    juce::Array<juce::File> folders;
    juce::Array<juce::File> guarded;
    std::vector<Held> held;
    int count = 0;
    bool unusable = false;
};

/** Holds a NamedLock for as long as it lives, when it could be entered. */
class ScopedNamedLock
{
public:
    ScopedNamedLock(NamedLock& l, int timeOutMs) : lock(l), entered(l.Enter(timeOutMs)) {}
    ~ScopedNamedLock()
    {
        if (entered)
            lock.Exit();
    }

private:
    NamedLock& lock;
    bool entered;
};

} // namespace plexo
