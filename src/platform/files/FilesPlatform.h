#pragma once
// File-system services the recordings code needs beyond what juce::File offers: the birth (creation) time
// of a file, and a rename that never replaces an existing file.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace plexo::files {

class FilesPlatform
{
public:
    virtual ~FilesPlatform() = default;

    /** Birth time of the file in milliseconds since 1970 (seconds x 1000 + nanoseconds / 1000000), or 0 when
        the file system does not record it or the file cannot be queried. */
    virtual std::int64_t BirthTimeMs(const juce::String& path) const = 0;

    /** Renames from to to unless to exists. False, with nothing changed, when to exists or the rename fails. */
    virtual bool RenameNoReplace(const juce::String& from, const juce::String& to) = 0;
};

/** The service in use: the Linux one unless a test installed another. */
FilesPlatform& GetFilesPlatform();

/** Installs a service (not owned); nullptr restores the Linux one. Returns the one installed before. */
FilesPlatform* SetFilesPlatform(FilesPlatform* platform);

} // namespace plexo::files
