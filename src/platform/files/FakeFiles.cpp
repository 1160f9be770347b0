/*
 * Answers birth times from a map guarded by a mutex, while renames go to the real disk through
 * juce::File.
 */
#include "platform/files/FakeFiles.h"

namespace plexo::files {

void FakeFiles::SetBirthTime(const juce::String& path, std::int64_t ms)
{
    std::lock_guard<std::mutex> guard(lock);
    birthTimes[path] = ms;
}

std::int64_t FakeFiles::BirthTimeMs(const juce::String& path) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = birthTimes.find(path);
    return it != birthTimes.end() ? it->second : 0;
}

bool FakeFiles::RenameNoReplace(const juce::String& from, const juce::String& to)
{
    const juce::File target(to);
    // moveFileTo would replace an existing target, so a taken name is refused before it is called.
    if (target.exists() || !juce::File(from).exists())
        return false;
    return juce::File(from).moveFileTo(target);
}

} // namespace plexo::files
