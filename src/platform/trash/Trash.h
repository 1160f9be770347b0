#pragma once
// Moving files and folders to the user's Trash, where the desktop's file manager can restore them.

#include <juce_core/juce_core.h>

#include <string>

namespace plexo::trash {

class Trash
{
public:
    virtual ~Trash() = default;

    /** Moves the file or folder (a link itself, not what it leads to) into the Trash. False, with the item
        left where it was, when it does not exist or cannot be moved; it is never copied. */
    virtual bool MoveToTrash(const juce::File& item) = 0;
};

/** The service in use: the Linux one unless a test installed another. */
Trash& GetTrash();

/** Installs a service (not owned); nullptr restores the Linux one. Returns the one installed before. */
Trash* SetTrash(Trash* trash);

/** Installs a service for the life of the object and restores the previous one after. */
class ScopedTrash
{
public:
    explicit ScopedTrash(Trash& t) : previous(SetTrash(&t)) {}
    ~ScopedTrash() { SetTrash(previous); }
    ScopedTrash(const ScopedTrash&) = delete;
    ScopedTrash& operator=(const ScopedTrash&) = delete;

private:
    Trash* previous;
};

/** The path's bytes with every link resolved, or "" when it does not exist. */
std::string CanonicalPath(const juce::File& file);

/** Whether the item, with links resolved, sits directly inside the folder (with links resolved). */
bool IsDirectChildOf(const juce::File& item, const juce::File& folder);

} // namespace plexo::trash
