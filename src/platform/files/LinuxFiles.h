#pragma once
// Birth times through statx (STATX_BTIME) and renames through renameat2 (RENAME_NOREPLACE), with a
// hard-link fallback on file systems that refuse the flag.

#include "platform/files/FilesPlatform.h"

namespace plexo::files {

class LinuxFiles final : public FilesPlatform
{
public:
    std::int64_t BirthTimeMs(const juce::String& path) const override;
    bool RenameNoReplace(const juce::String& from, const juce::String& to) override;
};

} // namespace plexo::files
