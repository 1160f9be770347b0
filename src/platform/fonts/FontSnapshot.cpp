#include "platform/fonts/FontSnapshot.h"

#include "core/UserFolders.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexo {

namespace {

constexpr std::string_view snapshotPrefix = "TALO-fonts.";

std::string sessionFolder; // made once per process; empty until then

// Each font file of a snapshot is held open for the session, and its link leads to the descriptor
// ("/proc/self/fd/N"), not to the file's path: the toolkit reads the very file the program checked, even when
// it is removed or replaced (by a newer file, a pipe) between the check and the toolkit's read, or later,
// before a face first drawn is made from it. The descriptors lie above the numbers select() can watch, which
// stay for the program's other files.
constexpr int lowestHeld = 1024;
std::map<std::string, std::vector<int>> held; // each snapshot's descriptors, by its name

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

void CloseHeld(const std::string& name)
{
    if (const auto it = held.find(name); it != held.end())
    {
        for (const int fd : it->second)
            ::close(fd);
        held.erase(it);
    }
}

/** Raises the soft limit of open files (never past the hard one) so that `more` descriptors fit above the
    lowest held number; false when not even one does. */
bool RoomForHeld(size_t more)
{
    size_t already = 0;
    for (const auto& [name, fds] : held)
        already += fds.size();
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    const rlim_t wanted = rlim_t(lowestHeld) + rlim_t(already + more) + 1;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted)
    {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > rlim_t(lowestHeld);
}

/** Whether a descriptor can be opened again through its name under /proc (mounted, and open to this
    process's user); found once. */
bool DescriptorsNameable(int fd)
{
    static const bool nameable = [fd] {
        const int again = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (again < 0)
            return false;
        ::close(again);
        return true;
    }();
    return nameable;
}

enum class Held
{
    Descriptor, ///< `target` names the descriptor held
    Path,       ///< no descriptor could be held: `target` is the file's path
    Gone        ///< the file is gone, no plain file now, or this user may not read it: not in the snapshot
};

/** Opens the file (its real path) for the snapshot `name` and holds it. */
Held Hold(const std::string& name, const std::string& real, std::string& target)
{
    target = real;
    // Without waiting: a pipe put in the file's place since the check would hold the open.
    const int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == EMFILE || errno == ENFILE ? Held::Path : Held::Gone;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return Held::Gone;
    }
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, lowestHeld);
    ::close(fd);
    if (high < 0)
        return Held::Path;
    if (!DescriptorsNameable(high))
    {
        ::close(high);
        return Held::Path;
    }
    held[name].push_back(high);
    target = "/proc/self/fd/" + std::to_string(high);
    return Held::Descriptor;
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
    CloseHeld(name);
    if (::mkdir(folder.c_str(), 0700) != 0)
        return std::nullopt;
    const bool room = RoomForHeld(files.size());
    size_t made = 0;
    for (const auto& file : files)
    {
        // The file itself, not through the folder links that led to it.
        char* resolved = ::realpath(file.c_str(), nullptr);
        const std::string real = resolved != nullptr ? resolved : file;
        std::free(resolved);
        std::string target = real;
        const auto kept = room ? Hold(name, real, target) : Held::Path;
        if (kept == Held::Gone)
            continue;
        char number[32];
        std::snprintf(number, sizeof number, "%05zu.", made + 1);
        if (::symlink(target.c_str(), (folder + "/" + number + LowerExtension(file)).c_str()) == 0)
            ++made;
        else if (kept == Held::Descriptor)
        {
            ::close(held[name].back());
            held[name].pop_back();
        }
    }
    return folder;
}

void RemoveFontSnapshot()
{
    if (sessionFolder.empty())
        return;
    RemoveSnapshotFolder(sessionFolder);
    while (!held.empty())
        CloseHeld(held.begin()->first);
    sessionFolder.clear();
}

} // namespace plexo
