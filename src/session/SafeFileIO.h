#pragma once
// Whole-file reads with a size bound and whole-file writes that never leave a half-written file behind.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace plexo {

/**
    Writes the bytes to a new temporary file in the target's folder, flushes them to disk and renames the
    temporary file over the target, so a crash or a failed write leaves the previous file as it was. Does not
    create the folder. Returns false, leaving no temporary file, when anything fails.
*/
bool WriteFileAtomically(const juce::File& target, const std::string& bytes);

enum class BoundedReadResult
{
    ok,
    unopenable, // missing, a folder, or not readable
    tooLarge    // longer than the bound
};

/** Reads a whole file into `bytes` unless it is longer than maxBytes. */
BoundedReadResult ReadFileBounded(const juce::File& file, size_t maxBytes, std::string& bytes);

} // namespace plexo
