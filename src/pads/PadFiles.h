#pragma once
// File-system helpers of the pads: which files a cleared pad may delete and how, and the flush after deleting.

#include <juce_core/juce_core.h>

#include <vector>

namespace plexo {

/** The highest pad number of a pad folder (<Sounds>/<n>, n from 1). */
constexpr int maxPadFolderNumber = 64;

/** Where a file lies in a pad's own folder <Sounds>/<padNumber>: in "Sound", "Censor" or (device banks) the pad's
    folder itself (folder empty). padNumber 0 means nowhere. */
struct PadFileSpot
{
    int padNumber = 0;
    juce::String folder;
    juce::String name;
    bool IsValid() const noexcept { return padNumber > 0 && name.isNotEmpty(); }
};

/**
    Where filePath lies when its text names a file in pad padNumber's own folder inside soundsFolder: the
    absolute path <soundsFolder>/<padNumber>/[Sound|Censor/]<name>, with no empty, "." or ".." part (a path is
    taken as written, never resolved). censorOnly allows only the "Censor" folder. Anything else, another
    pad's folder included, gives an invalid spot.
*/
PadFileSpot FindInPadFolder(const juce::File& soundsFolder, int padNumber, const juce::String& filePath,
                            bool censorOnly = false);

/**
    The file a pad's stored sound or censor path names now, when the path was written while its file lay in a
    pad's own folder (<Sounds>/<n>/[Sound|Censor/]<name>) at the place the Sounds folder then had: another
    home, the original of a copied home, an earlier Documents folder. The same place below soundsFolder as it
    is now is that file when a regular file stands there, reached without a link, and it wins over one left at
    the old place. The empty File for any other path: one already at its place, one outside the pads' folders
    (it stays as stored), or one whose file the folder no longer holds.
*/
juce::File PadFileFoundAgain(const juce::String& storedPath, const juce::File& soundsFolder);

/**
    Deletes the files at the valid spots: each only when it is a regular file (a link is left alone), reached
    from soundsFolder through the pad's folders without following any link. Then the folder of each pad that
    lost a file, its "Sound" and "Censor" folders first, goes once it is empty. Returns how many files were
    deleted.
*/
int DeletePadFiles(const juce::File& soundsFolder, const std::vector<PadFileSpot>& spots);

/** Whether file, or a folder between it and folder, is a symbolic link (only what exists is looked at). */
bool LinkOnTheWay(const juce::File& folder, const juce::File& file);

/** Removes the folder from, then its parents up to and including upTo, each only while it is empty (rmdir,
    which never follows a link). True when upTo went too. */
bool RemoveEmptyFolders(const juce::File& from, const juce::File& upTo);

/** The custom censor file that clearing pad padIndex (from 0, below padCount and 64) may delete: filePath when
    it lies in that pad's own censor folder <Sounds>/<padIndex + 1>/Censor (FindInPadFolder); juce::File()
    otherwise (a path taken from elsewhere is only forgotten). */
juce::File CensorFileToDelete(const juce::File& soundsFolder, int padIndex, int padCount, const juce::String& filePath);
/** Deletes the file CensorFileToDelete names, when there is one; true when a file was deleted. */
bool DeleteCensorFile(const juce::File& soundsFolder, int padIndex, int padCount, const juce::String& filePath);

/** folder/<base><extension>, or the first free "<base> (n)<extension>" from n = 2. */
juce::File FreeChildFile(const juce::File& folder, const juce::String& base, const juce::String& extension);
/** The n-th name FreeChildFile tries: folder/<base><extension> for n < 2, else "<base> (n)<extension>". */
juce::File NumberedChildFile(const juce::File& folder, const juce::String& base, const juce::String& extension, int n);

/** Flushes the buffers of the file system that holds folder (all file systems when folder is empty).
    Failures are ignored. */
void FlushFileSystem(const juce::File& folder);

} // namespace plexo
