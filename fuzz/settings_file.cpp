// The settings file from arbitrary bytes, read as start-up reads it: the object is built over a folder that
// holds the bytes as its settings file, then goes away (saving what it keeps).

#include "FuzzFile.h"
#include "app/ApplicationSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto folder = plexo::fuzz::InputFile("settings");
    folder.deleteRecursively(); // the copies an unreadable file was kept aside as
    folder.createDirectory();
    folder.getChildFile(juce::String(ApplicationSettings::applicationName) + ".settings").replaceWithData(data, size);
    ApplicationSettings settings(folder);
    (void) settings.tooltips.Get();
    return 0;
}
