#pragma once
// The session file and the pads file are saved as a pair. They lie in two folders, so no one rename can
// replace both; instead each save gives both files the same save generation, and the pads of the previous
// pair are kept beside the pads file until the new pair is complete:
//   1. the pads the session on disk goes with are kept in the "previous" file (".<pads name>.previous"):
//      the pads file as it is, unless the previous file already holds them (a start-up could not put them
//      back); the previous file is the program's own, written new whatever stood at its name;
//   2. the new pads file is written, then 3. the new session file, each replaced whole (WriteFileAtomically).
// Wherever a save stops, the session file on disk names pads that are on disk: the pads file once the pair
// is complete, the previous file before. The start-up load takes the pads whose generation the session
// names. Files saved without a generation (older saves) carry 0 and pair with each other as before.

#include "session/PadsFile.h"
#include "session/SessionData.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace plexo {

/** Where the pads of the previous pair are kept while a new pair is written. */
juce::File PreviousPadsFile(const juce::File& padsFile);

/** Told the name of each step of a pair save as it is reached, so a test can stop the save there. */
using PairSaveSteps = std::function<void(const char* step)>;

/**
    Saves the session and, when pads are given, the pads as a pair; with no pads (or when the pads cannot be
    written) the session is saved as the partner of the pads the session on disk goes with: the pads file,
    or the previous file when only that carries the session's generation (the pads the program applied). Makes the session's folder
    and the pads' folder when missing. Returns the full paths of the files that could not be written (none
    when all went well); a file that failed keeps its previous content.
*/
juce::StringArray SaveSessionAndPads(const SessionData& session, const KadraPadsData* pads,
                                     const juce::File& sessionFile, const juce::File& padsFile,
                                     const PairSaveSteps& steps = nullptr);

/** How the start-up load found the session's pads. */
enum class PadsOfPair
{
    none,     // neither the pads file nor the previous one could be read
    paired,   // the pads file, saved with the session
    previous, // the previous file, saved with the session; it replaces the pads file of an unfinished save
              // when that can be written, and stays beside it until then
    unpaired  // the pads file, though the session names another save (a file written by something else)
};

/**
    Reads the pads that go with a session of the given save generation: the pads file when it carries that
    generation, else the previous file when it does (which then replaces the pads file, so the pair on disk
    is whole again, when the pads file can be written), else the pads file whatever it carries.
*/
PadsOfPair ReadPadsOfPair(uint64_t sessionGeneration, const juce::File& padsFile, KadraPadsData& pads);

} // namespace plexo
