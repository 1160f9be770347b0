#pragma once
// A WAV file whose writer never finished it (the program was killed while recording): its header still
// declares the sizes of the last flush, while more audio reached the disk after it.

#include <juce_core/juce_core.h>

namespace plexo {

/**
    Makes the header of a WAV file laid out as JUCE's writer lays it out ("RIFF" or "RF64", "WAVE", a
    "JUNK" or "ds64" chunk, "fmt ", the audio) declare the audio the file holds; nothing else changes.
    - What follows the declared audio as whole chunks (an "id3 " tag, a "LIST" of INFO, markers) stays, and is
      not counted as audio; a chunk torn at the end of the file is cut off.
    - Otherwise the bytes after the declared audio are audio that reached the disk after the header's last
      flush: the header declares every whole frame of it, and a partial frame at the end is cut off.
    - With dropMarkerChunks, the marker chunks the program appends ("cue ", "LIST" of type "adtl") go, so
      that they can be written again: cut off when nothing follows them, turned into "JUNK" in place when
      other chunks do.
    The new header goes to disk in one write, after the cut, so a repair cut short by another crash can
    simply run again. A file past 4 GB becomes "RF64". False, with the file unchanged, when it is not such
    a file.
*/
bool RepairUnfinishedWave(const juce::File& file, bool dropMarkerChunks);
/** The same on a file already opened for reading and writing; the descriptor stays the caller's. */
bool RepairUnfinishedWave(int openedForWriting, bool dropMarkerChunks);

} // namespace plexo
