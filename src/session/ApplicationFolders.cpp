#include "session/ApplicationFolders.h"

juce::File GetSoundsFolder() { return plexo::GetApplicationFolder().getChildFile("Sounds"); }

namespace plexo {

juce::File GetApplicationFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile(ApplicationFolderName);
}

} // namespace plexo
