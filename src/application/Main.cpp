// The application's entry point. What the toolkit would read from the outside world by itself, through
// strings it never measures, is read here first, by bytes, and the toolkit is handed only what it can copy:
// the working folder and the font folders; of the command line only the program's name, as the program uses
// no argument (the toolkit joins them all into one text, at a cost that grows with the square of their
// number). The program's lines on the standard error show the control bytes of the names they quote escaped;
// a standard stream that is closed or leads nowhere costs nothing.

#include "ui/main/TALOPlexoApplication.h"

#include "core/ShownText.h"
#include "core/UserFolders.h"
#include "core/Utf8Text.h"
#include "platform/console/EscapedErrorStream.h"
#include "platform/console/StandardStreams.h"
#include "platform/fonts/FontFamilies.h"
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

/** What the toolkit is given as the command line: the program's name alone (a stand-in when it is no text;
    it names no file the program opens). The arguments are passed over, said once. */
std::vector<const char*> ArgumentsForToolkit(int argc, char* argv[])
{
    if (argc > 1)
        std::cerr << "TALO Plexo takes no command-line arguments; the " << (argc - 1) << " given "
                  << (argc == 2 ? "is" : "are") << " passed over." << std::endl;
    return { argc > 0 && plexo::BytesAreUtf8(argv[0]) ? argv[0] : "TALO Plexo", nullptr };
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

/** Runs before anything else of the process, even the constructors of static objects: no file is open yet
    that could take a closed standard stream's place. */
void BeforeAnythingElse(int, char**, char**)
{
    plexo::OpenClosedStandardStreams();
    plexo::KeepBrokenPipesHarmless();
}

__attribute__((section(".preinit_array"), used)) void (*const beforeAnythingElse)(int, char**, char**) =
    &BeforeAnythingElse;

} // namespace

int main(int argc, char* argv[])
{
    plexo::EscapeStandardErrorLines();
    auto arguments = ArgumentsForToolkit(argc, argv);
    LeaveAWorkingFolderThatIsNoText();
    plexo::HandFontFoldersToToolkit();
    // The toolkit's list of those fonts is made while it starts; the font check waits for it.
    plexo::ListFontsInBackground();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(static_cast<int>(arguments.size()) - 1, arguments.data());
}
