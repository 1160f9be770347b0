#include "platform/fonts/FontFolders.h"

#include "platform/fonts/FontSnapshot.h"

#include "core/ShownText.h"
#include "core/UserFolders.h"
#include "core/Utf8Text.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace plexo {

namespace {

using FolderId = std::pair<dev_t, ino_t>;
using FileId = std::pair<dev_t, ino_t>;

std::vector<LeftOutFontFolder> leftOut;

std::optional<FolderId> FolderIdOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return FolderId { info.st_dev, info.st_ino };
}

std::string ChildOf(const std::string& folder, std::string_view name)
{
    return ChildPathBytes(folder, name);
}

/** The names of a folder's entries, as bytes, without "." and "..". */
std::vector<std::string> EntryNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
        {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

std::string Quoted(const std::string& bytes)
{
    return "\"" + std::string(ShownText(bytes).toRawUTF8()) + "\"";
}

/** A name the toolkit's walk reads but neither enters nor takes for a font: one made of dots alone. */
bool OnlyDots(std::string_view name)
{
    return name.find_first_not_of('.') == std::string_view::npos;
}

/** Whether the toolkit takes the file for a font: by its extension, without regard to case. */
bool FontFileName(std::string_view name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(name.substr(dot + 1));
    for (auto& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == "ttf" || extension == "pfb" || extension == "pcf" || extension == "otf";
}

/** The identity of the plain file the path leads to; none for anything else (or nothing). */
std::optional<FileId> PlainFileIdOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileId { info.st_dev, info.st_ino };
}

/** Whether what the path names is something other than a plain file (a pipe, a socket, a device), which an
    open can wait on for good: the toolkit and the font library open each font file they list, on the thread
    that starts the program. A path that leads nowhere is not: its open fails at once. */
bool NotAPlainFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

/** Why the toolkit could not walk a folder, found beneath it. */
struct Problem
{
    std::string why;    ///< what is wrong, for "the fonts in ... are not offered: <why>."
    std::string advice; ///< what mends it, for the refusal that names it
};

/** Walks the folder as the toolkit's font walk does: it reads every name of every folder it enters, hidden or
    not, and enters every folder among them (a link to a folder too) whose name is not made of dots alone.
    The first name it would read that is no UTF-8, a link back to a folder on the walk's own path (which
    the toolkit follows round until the system refuses the path, reading the same fonts over and over), or a
    font name that is no plain file (whose open may never return), is the problem. Each folder is walked
    once: `clean` holds those that hold none. The plain font files met on the way are added to `files`. */
std::optional<Problem> FirstProblemBeneath(const std::string& folder, const FolderId& id, std::set<FolderId>& onPath,
                                           std::set<FolderId>& clean, std::vector<std::string>& files)
{
    onPath.insert(id);
    std::optional<Problem> found;
    for (const auto& name : EntryNames(folder))
    {
        const auto path = ChildOf(folder, name);
        if (!BytesAreUtf8(name))
        {
            found = Problem { "the name " + Quoted(path) + " beneath it is not UTF-8 text",
                              "Rename that file or folder, or move it out of there" };
            break;
        }
        if (OnlyDots(name))
            continue;
        const auto child = FolderIdOf(path);
        if (!child && FontFileName(name) && NotAPlainFile(path))
        {
            found = Problem { "the font " + Quoted(path) + " beneath it is not a plain file",
                              "Remove it, or move it out of there" };
            break;
        }
        if (!child && FontFileName(name) && PlainFileIdOf(path))
            files.push_back(path);
        if (!child || clean.count(*child) != 0)
            continue;
        if (onPath.count(*child) != 0)
        {
            found = Problem { "the link " + Quoted(path) + " beneath it leads back to a folder above it",
                              "Remove that link, or make it lead elsewhere" };
            break;
        }
        if ((found = FirstProblemBeneath(path, *child, onPath, clean, files)))
            break;
    }
    onPath.erase(id);
    if (!found)
        clean.insert(id);
    return found;
}

/** Whether the toolkit reads the path as the one folder it names: UTF-8 text, a full path, and none of the
    characters it splits its list of folders at. */
std::optional<Problem> PathProblem(const std::string& folder)
{
    if (!BytesAreUtf8(folder))
        return Problem { "its name is not UTF-8 text", "Rename that folder" };
    if (folder.find_first_of(";,") != std::string::npos || folder.front() != '/')
        return Problem { "a font folder's name must be a full path without \";\" or \",\"",
                         "Rename that folder without \";\" and \",\"" };
    return std::nullopt;
}

void VisitFontFiles(const std::string& folder, std::set<FolderId>& walked,
                    const std::function<bool(const std::string&)>& visit, bool& stopped)
{
    const auto id = FolderIdOf(folder);
    if (!id || !walked.insert(*id).second)
        return;
    for (const auto& name : EntryNames(folder))
    {
        if (stopped || OnlyDots(name))
            continue;
        const auto path = ChildOf(folder, name);
        if (FolderIdOf(path))
            VisitFontFiles(path, walked, visit, stopped);
        else if (FontFileName(name) && !NotAPlainFile(path))
            stopped = !visit(path);
    }
}

void Choose(const std::string& folder, FontFolderChoice& choice, std::set<FolderId>& chosen,
            std::set<FileId>& listed)
{
    const auto id = FolderIdOf(folder);
    if (!id || !chosen.insert(*id).second)
        return;
    auto problem = PathProblem(folder);
    if (!problem)
    {
        std::set<FolderId> onPath, clean;
        std::vector<std::string> files;
        problem = FirstProblemBeneath(folder, *id, onPath, clean, files);
        if (!problem)
        {
            choice.folders.push_back(folder);
            // Each font file once, however many paths lead to it.
            for (auto& file : files)
                if (const auto fileId = PlainFileIdOf(file); fileId && listed.insert(*fileId).second)
                    choice.files.push_back(std::move(file));
            return;
        }
    }
    choice.leftOut.push_back({ folder, problem->why, problem->advice,
                               "the fonts in " + Quoted(folder) + " are not offered: " + problem->why + "." });
    // The toolkit walks a folder whole: its subfolders without the problem are offered on their own (a path
    // the toolkit would split or could not read has none).
    if (PathProblem(folder))
        return;
    for (const auto& name : EntryNames(folder))
        if (BytesAreUtf8(name) && !OnlyDots(name))
            Choose(ChildOf(folder, name), choice, chosen, listed);
}

} // namespace

std::vector<std::string> SystemFontFolders()
{
    std::vector<std::string> folders;
    // An empty XDG_DATA_HOME stands for none; the font library would take it for a relative path.
    if (const char* data = std::getenv("XDG_DATA_HOME");
        data != nullptr && std::string_view(data).find_first_not_of(" \t") == std::string_view::npos)
        ::unsetenv("XDG_DATA_HOME");
    FcConfig* config = FcInitLoadConfig(); // the configuration alone: no font is read
    if (config == nullptr)
        return folders;
    if (FcStrList* dirs = FcConfigGetFontDirs(config))
    {
        while (const FcChar8* dir = FcStrListNext(dirs))
            folders.emplace_back(reinterpret_cast<const char*>(dir));
        FcStrListDone(dirs);
    }
    FcConfigDestroy(config);
    return folders;
}

std::vector<std::string> ConfiguredFontFolders()
{
    std::vector<std::string> folders;
    if (const auto named = EnvironmentBytes("JUCE_FONT_PATH"); !named.empty())
    {
        // The toolkit's own rule: folders separated by ";" or ",".
        std::string_view rest = named;
        while (!rest.empty())
        {
            const auto end = rest.find_first_of(";,");
            if (const auto folder = rest.substr(0, end); !folder.empty())
                folders.emplace_back(folder);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        return folders;
    }
    return SystemFontFolders();
}

FontFolderChoice ChooseFontFolders(const std::vector<std::string>& candidates)
{
    FontFolderChoice choice;
    std::set<FolderId> chosen;
    std::set<FileId> listed;
    for (const auto& folder : candidates)
        Choose(folder, choice, chosen, listed);
    return choice;
}

void HandFontFoldersToToolkit()
{
    auto choice = ChooseFontFolders(ConfiguredFontFolders());
    for (const auto& folder : choice.leftOut)
        std::cerr << "TALO Plexo: " << folder.line << std::endl;
    leftOut = std::move(choice.leftOut);
    // The toolkit is given the snapshot of the files the walk found, and nothing else.
    if (const auto snapshot = SnapshotOfFontFiles("fonts", choice.files))
    {
        ::setenv("JUCE_FONT_PATH", snapshot->c_str(), 1);
        return;
    }
    std::cerr << "TALO Plexo: no folder could be made for the list of fonts; the font folders are read as they are."
              << std::endl;
    std::string list;
    for (const auto& folder : choice.folders)
        list += (list.empty() ? "" : ";") + folder;
    // An empty list would send the toolkit back to fonts.conf: a path that is no folder lists nothing.
    ::setenv("JUCE_FONT_PATH", list.empty() ? "/dev/null" : list.c_str(), 1);
}

const std::vector<LeftOutFontFolder>& LeftOutFontFolders()
{
    return leftOut;
}

void ForEachFontFileBeneath(const std::string& folder, const std::function<bool(const std::string&)>& visit)
{
    std::set<FolderId> walked;
    bool stopped = false;
    VisitFontFiles(folder, walked, visit, stopped);
}

} // namespace plexo
