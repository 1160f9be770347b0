#pragma once
// The user's folders as the environment and the desktop's settings name them, read as bytes. JUCE reads HOME
// and the XDG folders into strings without measuring them, which a path that is no UTF-8 overruns; these
// never hand such bytes to a JUCE step. A folder whose path is no UTF-8 comes back holding its bytes as they
// are (PathIsUsable says no), so start-up can name it and refuse it before anything walks it.

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace plexo {

/** The variable's value as bytes; empty when it is not set. */
std::string EnvironmentBytes(const char* name);

/** The user's home folder: HOME, else the password database's entry. */
std::string HomeBytes();

/** The folder an XDG variable names when it holds an absolute path; otherwise homeChild inside the home. */
std::string XdgFolderBytes(const char* variable, std::string_view homeChild);

/** The folder ~/.config/user-dirs.dirs names for key (as "XDG_DOCUMENTS_DIR"), read as bytes with $HOME
    replaced by the home; homeChild inside the home when the file names none, or one that is no folder. A
    name whose bytes are no UTF-8 is given back whether or not it exists: it is the user's, and is refused. */
std::string UserDirBytes(std::string_view key, std::string_view homeChild);

/** A file of these path bytes. UTF-8 bytes go through JUCE's path rules; other bytes are kept as they are,
    untouched by JUCE's steps, in a file that PathIsUsable refuses. */
juce::File FileOfPathBytes(const std::string& bytes);

/** Path bytes with a plain child name ("TALO") added after a "/". */
std::string ChildPathBytes(std::string folder, std::string_view child);

juce::File UserHomeFolder();
/** XDG_DATA_HOME, else ~/.local/share. */
juce::File UserDataFolder();
juce::File UserDocumentsFolder();
juce::File UserDesktopFolder();

/** Sets each environment variable whose value is no UTF-8 to the value's text (ValidUtf8): for a process that
    will quit, so that what the toolkit reads by itself on the way (HOME, the XDG folders) can be copied. */
void GiveEnvironmentTextStandIns();

} // namespace plexo
