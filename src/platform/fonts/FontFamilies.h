#pragma once
// Whether font families are installed, asked family by family instead of by listing every typeface (which
// on Linux opens every font file of the machine).

#include "platform/fonts/FontFolders.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace plexo {

/** The families of `wanted` that the toolkit will find, each by its exact (case-sensitive) name. With
    JUCE_FONT_PATH set by the user the toolkit reads only the folders it names, and so does this; otherwise the
    system's font configuration is asked for each family alone, counting, once the program has handed the
    toolkit its font folders, only fonts that lie in them. */
juce::StringArray InstalledFontFamiliesAmong(const juce::StringArray& wanted);

/** The first folder left out of the toolkit's font folders (LeftOutFontFolders) that holds a font of one of
    the families, as the font library reads the files; none when no such folder holds one. */
std::optional<LeftOutFontFolder> LeftOutFolderHoldingAnyOf(const juce::StringArray& families);

/** When the toolkit lists no font at all (every folder it was given was left out), adds to its list the
    system's font folders that it can walk (chosen as HandFontFoldersToToolkit chooses), so a message can
    still be read. Message thread, with no list being made (see below). */
void ListSystemFontsWhenNoneIsListed();

/** The toolkit makes its list of every installed font (it opens each font file: a tenth of a second or more)
    the first time any typeface is made. This starts that list on a thread of its own, once per process, so
    start-up can build its engine meanwhile. Until WaitForFontList returns, the calling program must make
    no typeface and ask the toolkit nothing about fonts: the list is not safe to make from two threads. */
void ListFontsInBackground();

/** Returns once the list started by ListFontsInBackground is complete; at once when none was started or it
    is complete. Any thread; the look-and-feel calls it before it makes a typeface, and the application
    before it shuts the toolkit down. */
void WaitForFontList();

} // namespace plexo
