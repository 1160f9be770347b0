#include "platform/fonts/FontSnapshot.h"

#include "core/UserFolders.h"
#include "core/Utf8Text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexo {

namespace {

constexpr std::string_view snapshotPrefix = "TALO-fonts.";

std::string sessionFolder; // made once per process; empty until then

/** The entries of a folder, without "." and "..". */
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
            if (const std::string_view name = entry->d_name; name != "." && name != "..")
                names.emplace_back(name);
        ::closedir(dir);
    }
    return names;
}

bool IsOwnFolder(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

/** A name this file gives a link: digits, a dot and a font extension. */
bool LinkName(std::string_view name)
{
    const auto dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos
        || name.substr(0, dot).find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const auto extension = name.substr(dot + 1);
    return extension == "ttf" || extension == "otf" || extension == "pfb" || extension == "pcf";
}

/** Takes away a folder of links this file made: its links by their made-up names, then the folder (which
    stays when it holds anything else). */
void RemoveLinkFolder(const std::string& folder)
{
    for (const auto& name : NamesIn(folder))
    {
        struct stat info {};
        const std::string path = folder + "/" + name;
        if (LinkName(name) && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            ::unlink(path.c_str());
    }
    ::rmdir(folder.c_str());
}

/** Takes away a snapshot folder: its subfolders of links, then itself. */
void RemoveSnapshotFolder(const std::string& folder)
{
    for (const auto& name : NamesIn(folder))
        if (const std::string sub = folder + "/" + name; IsOwnFolder(sub))
            RemoveLinkFolder(sub);
    ::rmdir(folder.c_str());
}

/** Takes away the snapshots in the folder whose processes have ended (a start that was killed). */
void RemoveSnapshotsLeftBehind(const std::string& parent)
{
    for (const auto& name : NamesIn(parent))
    {
        if (name.compare(0, snapshotPrefix.size(), snapshotPrefix) != 0)
            continue;
        const std::string rest = name.substr(snapshotPrefix.size());
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        if (pid <= 0 || end == rest.c_str() || *end != '.' || pid == long(::getpid()))
            continue;
        if (const std::string path = parent + "/" + name;
            ::kill(pid_t(pid), 0) != 0 && errno == ESRCH && IsOwnFolder(path))
            RemoveSnapshotFolder(path);
    }
}

/** The path can be handed to the toolkit as one folder: UTF-8, absolute, no list separator. */
bool Nameable(const std::string& path)
{
    return !path.empty() && path.front() == '/' && BytesAreUtf8(path) && path.find_first_of(";,") == std::string::npos;
}

/** A private folder of the program's at the path (made when missing, its parent too when asked). */
bool OwnFolderAt(const std::string& path, const std::string& parentToMake = {})
{
    if (!parentToMake.empty())
        ::mkdir(parentToMake.c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
    return IsOwnFolder(path);
}

std::vector<std::string> PlacesForSnapshots()
{
    std::vector<std::string> places;
    if (const auto runtime = EnvironmentBytes("XDG_RUNTIME_DIR"); !runtime.empty() && runtime.front() == '/'
        && Nameable(runtime) && OwnFolderAt(runtime + "/TALO"))
        places.push_back(runtime + "/TALO");
    if (const auto home = HomeBytes(); !home.empty() && home.front() == '/' && Nameable(home)
        && OwnFolderAt(home + "/.cache/TALO", home + "/.cache"))
        places.push_back(home + "/.cache/TALO");
    const auto temporary = EnvironmentBytes("TMPDIR");
    places.push_back(Nameable(temporary) ? temporary : std::string("/tmp"));
    return places;
}

bool MakeSessionFolder()
{
    if (!sessionFolder.empty())
        return true;
    for (const auto& place : PlacesForSnapshots())
    {
        RemoveSnapshotsLeftBehind(place);
        std::string pattern = place + "/" + std::string(snapshotPrefix) + std::to_string(::getpid()) + ".XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr && Nameable(pattern))
        {
            sessionFolder = pattern;
            std::atexit(RemoveFontSnapshot);
            return true;
        }
    }
    return false;
}

std::string LowerExtension(const std::string& path)
{
    std::string extension = path.substr(path.rfind('.') + 1);
    for (auto& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace

std::optional<std::string> SnapshotOfFontFiles(const std::string& name, const std::vector<std::string>& files)
{
    if (!MakeSessionFolder())
        return std::nullopt;
    const std::string folder = sessionFolder + "/" + name;
    if (IsOwnFolder(folder))
        RemoveLinkFolder(folder);
    if (::mkdir(folder.c_str(), 0700) != 0)
        return std::nullopt;
    size_t made = 0;
    for (const auto& file : files)
    {
        char number[32];
        std::snprintf(number, sizeof number, "%05zu.", ++made);
        const std::string link = folder + "/" + number + LowerExtension(file);
        // To the file itself, not through the folder links that led to it.
        char* real = ::realpath(file.c_str(), nullptr);
        const bool linked = ::symlink(real != nullptr ? real : file.c_str(), link.c_str()) == 0;
        std::free(real);
        if (!linked)
            --made;
    }
    return folder;
}

void RemoveFontSnapshot()
{
    if (sessionFolder.empty())
        return;
    RemoveSnapshotFolder(sessionFolder);
    sessionFolder.clear();
}

} // namespace plexo
