#pragma once
// A named lock shared by the processes of one user, in place of juce::InterProcessLock (whose lock files
// live in a folder every user can write to). Each name is an flock() on "<folder>/<name>.lock"; the folder
// is ~/.cache/TALO whatever the environment, so every start on the same files meets the same lock, and is
// made private (0700).

#include <juce_core/juce_core.h>

namespace plexo {

class NamedLock
{
public:
    /** A lock of this name in the default folder. */
    explicit NamedLock(const juce::String& name);
    /** A lock of this name in the given folder (made 0700 when missing). */
    NamedLock(const juce::String& name, const juce::File& folder);
    ~NamedLock();

    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    /** Takes the lock. timeOutMs −1 waits for as long as it takes, 0 tries once, n tries for n ms.
        Entering a lock this object already holds counts once more and succeeds, as juce::InterProcessLock does.
        Returns false when another holder keeps it, or when the lock file cannot be opened safely. */
    bool Enter(int timeOutMs = -1);

    /** Gives up one Enter; the lock is released when every Enter has been matched. */
    void Exit();

    bool IsHeld() const noexcept { return fd >= 0; }

    /** The lock file this object uses (empty for a name that cannot be a file name). */
    juce::File GetLockFile() const;

    /** True when the last Enter failed because the folder or the lock file could not be used, not because
        another holder keeps the lock. */
    bool FolderUnusable() const noexcept { return unusable; }

    /** The folder of the locks: ~/.cache/TALO. */
    static juce::File DefaultFolder();

private:
    bool OpenAndLock(int timeOutMs);

    juce::String name;
    juce::File folder;
    int fd = -1;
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
