#pragma once
// Whether font families are installed, asked family by family instead of by listing every typeface (which
// on Linux opens every font file of the machine).

#include "platform/fonts/FontFolders.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace plexo {

/** The families of `wanted` that the toolkit's list holds, each by its exact (case-sensitive) name: the list
    made from what the toolkit was handed (HandFontFoldersToToolkit), waited for when it is being made. */
juce::StringArray InstalledFontFamiliesAmong(const juce::StringArray& wanted);

/** Whether a font file beneath the folder (ForEachFontFileBeneath) is of one of the families, as the font
    library reads it. Each file is opened without waiting and read only when it is a plain file, through its
    open descriptor where /proc names it: a pipe or a device put in a file's place since the walk holds
    nothing. */
bool FontFilesBeneathHoldAnyOf(const std::string& folder, const juce::StringArray& families);

/** The first folder left out of the toolkit's font folders (LeftOutFontFolders) that holds a font of one of
    the families, as the font library reads the files; none when no such folder holds one. */
std::optional<LeftOutFontFolder> LeftOutFolderHoldingAnyOf(const juce::StringArray& families);

/** When the toolkit lists no font at all (every folder it was given was left out), adds to its list the
    system's font folders that it can walk (chosen as HandFontFoldersToToolkit chooses), so a message can
    still be read. Message thread, with no list being made (see below). */
void ListSystemFontsWhenNoneIsListed();

/** The toolkit makes its list of every installed font (it opens each font file: a tenth of a second or more)
    the first time any typeface is made. This starts that list on a thread of its own, once per process, so
    start-up can go on meanwhile (the program starts it as soon as the toolkit was handed its fonts). Until WaitForFontList returns, the calling program must make
    no typeface and ask the toolkit nothing about fonts: the list is not safe to make from two threads. */
void ListFontsInBackground();

/** Returns once the list started by ListFontsInBackground is complete; at once when none was started or it
    is complete. Any thread; the look-and-feel calls it before it makes a typeface, and the application
    before it shuts the toolkit down. */
void WaitForFontList();

} // namespace plexo
