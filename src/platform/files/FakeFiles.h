#pragma once
// File services for tests: birth times set by the test, renames on the real disk that refuse taken names.

#include "platform/files/FilesPlatform.h"

#include <map>
#include <mutex>

namespace plexo::files {

class FakeFiles final : public FilesPlatform
{
public:
    /** The birth time BirthTimeMs reports for a path; paths never set report 0. */
    void SetBirthTime(const juce::String& path, std::int64_t ms);

    std::int64_t BirthTimeMs(const juce::String& path) const override;
    bool RenameNoReplace(const juce::String& from, const juce::String& to) override;

private:
    mutable std::mutex lock;
    std::map<juce::String, std::int64_t> birthTimes;
};

/** Installs a service for the life of the object and restores the previous one after. */
class ScopedFilesPlatform
{
public:
    explicit ScopedFilesPlatform(FilesPlatform& p) : previous(SetFilesPlatform(&p)) {}
    ~ScopedFilesPlatform() { SetFilesPlatform(previous); }
    ScopedFilesPlatform(const ScopedFilesPlatform&) = delete;
    ScopedFilesPlatform& operator=(const ScopedFilesPlatform&) = delete;

private:
    FilesPlatform* previous;
};

} // namespace plexo::files
