#pragma once
// File-system helpers of the pads: which folders a cleared pad may delete, and the flush after deleting.

#include <juce_core/juce_core.h>

namespace plexo {

/** The highest pad number of a pad folder (<Sounds>/<n>, n from 1). */
constexpr int maxPadFolderNumber = 64;

/**
    The folder that holds file, resolved through links, when it is a pad's folder inside soundsFolder:
    <Sounds>/<n>/Sound, <Sounds>/<n>/Censor or <Sounds>/<n> with n from 1 to 64. Anything else, or an empty
    soundsFolder, gives juce::File() (nothing may be deleted).
*/
juce::File PadFolderToDelete(const juce::File& soundsFolder, const juce::String& filePath);

/** folder/<base><extension>, or the first free "<base> (n)<extension>" from n = 2. */
juce::File FreeChildFile(const juce::File& folder, const juce::String& base, const juce::String& extension);
/** The n-th name FreeChildFile tries: folder/<base><extension> for n < 2, else "<base> (n)<extension>". */
juce::File NumberedChildFile(const juce::File& folder, const juce::String& base, const juce::String& extension, int n);

/** Flushes the buffers of the file system that holds folder (all file systems when folder is empty).
    Failures are ignored. */
void FlushFileSystem(const juce::File& folder);

} // namespace plexo
