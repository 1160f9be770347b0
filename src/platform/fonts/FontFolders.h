#pragma once
// The folders the toolkit lists its fonts from, named by the program. Left to itself the toolkit reads
// fonts.conf's folders, expands "~" and the "xdg" prefix from HOME and XDG_DATA_HOME, and walks every name
// beneath them, each through a string it never measures: a home, a data folder or a font file whose name is
// no UTF-8 overruns its heap at the first text drawn. It reads JUCE_FONT_PATH in place of fonts.conf, so the
// program names the folders there itself, before the toolkit starts, and names only folders whose path and
// every name beneath are UTF-8.

#include <string>
#include <vector>

namespace plexo {

/** What was found for the toolkit: the folders it may walk, and one line for each folder left out. */
struct FontFolderChoice
{
    std::vector<std::string> folders;
    std::vector<std::string> leftOut; ///< lines for the standard error, one per folder left out
};

/** The folders the font configuration names (its "dir" entries, with "~" and the "xdg" prefix resolved by
    the system's font library, as bytes), or those JUCE_FONT_PATH names when it is set. */
std::vector<std::string> ConfiguredFontFolders();

/** Of the candidate folders (absolute paths as bytes), those the toolkit can walk: a folder whose path is no
    UTF-8 (or holds the list's separators ";" and ",") is left out; one that holds a name that is no UTF-8
    anywhere beneath it is left out in favour of its subfolders that hold none. Folders that do not exist
    are passed over without a word. */
FontFolderChoice ChooseFontFolders(const std::vector<std::string>& candidates);

/** Chooses the folders, sets JUCE_FONT_PATH for this process to them and writes the lines for those left
    out to the standard error. Call once, before the toolkit makes any font. */
void HandFontFoldersToToolkit();

/** Whether the user named the font folders in JUCE_FONT_PATH (rather than the font configuration). */
bool FontFoldersNamedByUser();

/** The folders handed to the toolkit; empty when HandFontFoldersToToolkit has not run. */
const std::vector<std::string>& HandedFontFolders();

} // namespace plexo
