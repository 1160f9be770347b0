#pragma once
// The folders the toolkit lists its fonts from, named by the program. Left to itself the toolkit reads
// fonts.conf's folders, expands "~" and the "xdg" prefix from HOME and XDG_DATA_HOME, and walks every name
// beneath them (hidden folders too, following links), each through a string it never measures: a home, a data
// folder or a font file whose name is no UTF-8 overruns its heap at the first text drawn. It reads
// JUCE_FONT_PATH in place of fonts.conf, so the program names there, before the toolkit starts, the snapshot
// of the font files it found in folders whose path and every name beneath are UTF-8 (FontSnapshot.h).

#include <functional>
#include <string>
#include <vector>

namespace plexo {

/** A folder the toolkit is not given, and why. */
struct LeftOutFontFolder
{
    std::string folder; ///< its path, as bytes
    std::string why;    ///< what is wrong beneath it (or with its name), names shown as text
    std::string advice; ///< what the user can do about it, as a sentence without its full stop
    std::string line;   ///< the line for the standard error
};

/** What was found for the toolkit: the folders it may walk, each folder left out, and the font files beneath
    the folders it may walk (plain files, each once however many paths lead to it, by device and inode). */
struct FontFolderChoice
{
    std::vector<std::string> folders;
    std::vector<LeftOutFontFolder> leftOut;
    std::vector<std::string> files;
};

/** The folders the font configuration names (its "dir" entries, with "~" and the "xdg" prefix resolved by
    the system's font library, as bytes). */
std::vector<std::string> SystemFontFolders();

/** The folders JUCE_FONT_PATH names when it is set, else SystemFontFolders(). */
std::vector<std::string> ConfiguredFontFolders();

/** Of the candidate folders (absolute paths as bytes), those the toolkit can walk, walked as it walks them
    (hidden folders and links to folders entered, names of dots alone passed over): a folder whose path is no
    UTF-8 (or holds the list's separators ";" and ",") is left out; one beneath which the toolkit would read a
    name that is no UTF-8, meet a link back up its own path, or open a font that is no plain file (a pipe,
    whose open waits for a writer for good), is left out in favour of its subfolders, each chosen the same
    way. Folders that do not exist are passed over without a word. */
FontFolderChoice ChooseFontFolders(const std::vector<std::string>& candidates);

/** Chooses the folders, writes the lines for those left out to the standard error, makes the snapshot of the
    font files found beneath the others (FontSnapshot.h) and sets JUCE_FONT_PATH for this process to it alone
    (to the folders themselves when no snapshot could be made, said once). Call once, before the toolkit makes
    any font. */
void HandFontFoldersToToolkit();

/** The folders HandFontFoldersToToolkit left out. */
const std::vector<LeftOutFontFolder>& LeftOutFontFolders();

/** Calls `visit` with the path (bytes) of each file beneath the folder that the toolkit's walk would take for
    a font (by its extension: ttf, pfb, pcf, otf) and that is a plain file, each folder walked once, until
    `visit` returns false. */
void ForEachFontFileBeneath(const std::string& folder, const std::function<bool(const std::string&)>& visit);

} // namespace plexo
