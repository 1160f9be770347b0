#pragma once
// Where the application keeps the files a user would miss: a folder in the user's Documents folder.

#include <juce_core/juce_core.h>

/** The name of the application's folder in Documents, and the base name of the session and pads files. */
inline constexpr const char* ApplicationFolderName = "TALO Plexo";

/** The "Sounds" folder inside the application's folder. Computes the path only; creates nothing. */
juce::File GetSoundsFolder();

namespace plexo {

/** The application's folder in the user's Documents folder (XDG documents folder on Linux). */
juce::File GetApplicationFolder();

} // namespace plexo
