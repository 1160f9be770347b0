#pragma once
// A quick look at a file dragged over a pad: does it look like audio that a registered format reads? And the
// question asked before a dropped file replaces a pad's sound.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pad_drops {

/**
    True when the file's extension names a format of the manager and its first bytes carry that format's
    header: RIFF/RF64 WAVE for WAV, for MP3 the first frame where the MP3 reader finds it (FindAudioStart, which
    looks only so far), the magic of AIFF, FLAC or Ogg. Another format known only by its extension is taken on its word.
    Never opens a reader, so a drag crossing many pads costs one small read. The file is opened once and only a
    regular file is read. The answer is remembered for the last file (path, device, inode, size and modification
    time of what was opened). Message thread.
*/
bool LooksReadable(juce::AudioFormatManager& formats, const juce::File& file);

/** Whether a dropped or chosen path is one the importer refuses for its bytes (they are not UTF-8 text). Such a
    drop is taken, so that the importer's box names the file, and the file is never read or asked about. */
bool IsRefusedPath(const juce::String& path);

/** Whether the pads take this drop: one file that is refused by its path, or that looks readable. */
bool TakesDrop(juce::AudioFormatManager& formats, const juce::StringArray& files);

/** The dragged file's name without its extension, cut from the path by its bytes, for the drag look. */
juce::String DraggedName(const juce::StringArray& files);

/** The header check alone, on a stream positioned anywhere (it seeks). */
bool HeaderMatches(const juce::String& extension, juce::InputStream& stream);

/** Asks, for a file dropped on a pad that has a sound, whether to replace the sound at currentPath: the
    "Replace <file name>" question with Cancel and Replace, belonging to owner. Answers later, on the message
    thread: answered(true) for Replace, false for Cancel or Escape. */
void AskToReplace(juce::Component& owner, const juce::String& currentPath, std::function<void(bool)> answered);

} // namespace pad_drops
