/*
 * Builds the application's folder path from the user's Documents directory and hangs the sounds
 * folder beneath it.
 */
#include "session/ApplicationFolders.h"

#include "core/UserFolders.h"

juce::File GetSoundsFolder() { return plexo::GetApplicationFolder().getChildFile("Sounds"); }

namespace plexo {

juce::File GetApplicationFolder()
{
    return FileOfPathBytes(ChildPathBytes(UserDirBytes("XDG_DOCUMENTS_DIR", "Documents"), ApplicationFolderName));
}

} // namespace plexo
