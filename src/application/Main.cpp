// The application's entry point. What the toolkit would read from the outside world by itself, through
// strings it never measures, is read here first, by bytes, and the toolkit is handed only what it can copy:
// the command line, the working folder and the font folders. The program's lines on the standard error show
// the control bytes of the names they quote escaped.

#include "ui/main/TALOPlexoApplication.h"

#include "core/ShownText.h"
#include "core/UserFolders.h"
#include "core/Utf8Text.h"
#include "platform/console/EscapedErrorStream.h"
#include "platform/fonts/FontFolders.h"

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wmissing-prototypes")
JUCE_CREATE_APPLICATION_DEFINE(TALOPlexoApplication)
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace {

/** The arguments the toolkit may read: those that are UTF-8 text; each other one is passed over, said once. */
std::vector<const char*> UsableArguments(int argc, char* argv[])
{
    std::vector<const char*> usable;
    // The program's own name names no file the program opens: a stand-in when it is no text.
    usable.push_back(argc > 0 && plexo::BytesAreUtf8(argv[0]) ? argv[0] : "TALO Plexo");
    for (int i = 1; i < argc; ++i)
    {
        if (plexo::BytesAreUtf8(argv[i]))
            usable.push_back(argv[i]);
        else
            std::cerr << "TALO Plexo: the argument \"" << plexo::ShownText(argv[i]).toRawUTF8()
                      << "\" is passed over: it is not UTF-8 text." << std::endl;
    }
    usable.push_back(nullptr);
    return usable;
}

/** The toolkit resolves the font folders against the working folder, which it reads as text: one whose path
    is no UTF-8 is left for the home folder (or the root), said once. */
void LeaveAWorkingFolderThatIsNoText()
{
    std::string path(4096, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr)
    {
        if (errno != ERANGE || path.size() > (1u << 20))
            return;
        path.resize(path.size() * 2);
    }
    path.resize(path.find('\0'));
    if (plexo::BytesAreUtf8(path))
        return;
    const auto home = plexo::HomeBytes();
    const std::string to = plexo::BytesAreUtf8(home) && !home.empty() && ::chdir(home.c_str()) == 0 ? home : "/";
    if (to == "/" && ::chdir("/") != 0)
        return;
    std::cerr << "TALO Plexo: the working folder \"" << plexo::ShownText(path).toRawUTF8()
              << "\" is not UTF-8 text; working in \"" << to << "\" instead." << std::endl;
}

} // namespace

int main(int argc, char* argv[])
{
    plexo::EscapeStandardErrorLines();
    auto arguments = UsableArguments(argc, argv);
    LeaveAWorkingFolderThatIsNoText();
    plexo::HandFontFoldersToToolkit();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(static_cast<int>(arguments.size()) - 1, arguments.data());
}
