#pragma once
// A WAV file whose writer never finished it (the program was killed while recording): its header still
// declares the sizes of the last flush, while more audio reached the disk after it.

#include <juce_core/juce_core.h>

namespace plexo {

/**
    Makes the header of a WAV file laid out as JUCE's writer lays it out ("RIFF" or "RF64", "WAVE", a
    "JUNK" or "ds64" chunk, "fmt ", the audio last) declare the whole frames the file holds: a partial
    frame at the end is cut off, and chunks a previous repair appended after the audio ("cue ", "LIST")
    are removed so that they can be written again. The new header goes to disk in one write, after the
    cut, so a repair cut short by another crash can simply run again. A file past 4 GB becomes "RF64".
    False, with the file unchanged, when it is not such a file.
*/
bool RepairUnfinishedWave(const juce::File& file);

} // namespace plexo
