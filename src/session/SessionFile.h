#pragma once
// The session file, "<Documents>/TALO Plexo/TALO Plexo.rus": one SessionData record as cereal XML.

#include "session/SessionData.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

/** The session file's path; creates nothing. */
juce::File GetSessionFilePath();

/**
    Writes the record to the path, replacing the file only once the new one is complete. The folder must
    exist. Returns false when the file could not be written; the previous file then stays as it was.
*/
bool SaveSessionFile(const SessionData& data, const std::string& path);

/** Writes the record to GetSessionFilePath(), creating the application's folder when it is missing, as the
    partner of the pads file that is there (plexo::SaveSessionAndPads). */
bool SaveSessionFile(const SessionData& data);

namespace plexo {

/** Stored files longer than this are not read. */
inline constexpr size_t maxStoredFileBytes = size_t{ 16 } * 1024 * 1024;

/** The document SaveSessionFile writes for the record; a generation other than 0 is written beside the
    record (saveGenerationElement) and names the pads file saved with it. */
std::string WriteSessionXml(const SessionData& data, uint64_t generation = 0);

/**
    Reads a session document. Returns true with the record filled, or false with `data` reset to a default
    record when the document cannot be used: malformed, a required element missing, a bad number, too deep,
    or a version of 2 or lower. Never throws. generation, when given, gets the document's save generation
    (0 for a file saved without one).
*/
bool ReadSessionXml(std::string text, SessionData& data, uint64_t* generation = nullptr);

/** ReadSessionXml on a file's contents; false as well when the file is missing, unreadable or too large. */
bool ReadSessionFile(const juce::File& file, SessionData& data, uint64_t* generation = nullptr);

} // namespace plexo
