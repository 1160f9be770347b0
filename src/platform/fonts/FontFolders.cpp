#include "platform/fonts/FontFolders.h"

#include "core/ShownText.h"
#include "core/UserFolders.h"
#include "core/Utf8Text.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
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

std::vector<std::string> handed;
bool namedByUser = false;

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

/** The first path beneath the folder that the toolkit's walk would read as text and that is no UTF-8: it
    reads every name of every folder it enters, and enters every folder not hidden, following links. */
std::optional<std::string> FirstNameNotUtf8(const std::string& folder, std::set<FolderId>& entered)
{
    const auto id = FolderIdOf(folder);
    if (!id || !entered.insert(*id).second)
        return std::nullopt;
    for (const auto& name : EntryNames(folder))
    {
        const auto path = ChildOf(folder, name);
        if (!BytesAreUtf8(name))
            return path;
        if (name.front() == '.')
            continue;
        if (auto odd = FirstNameNotUtf8(path, entered))
            return odd;
    }
    return std::nullopt;
}

std::string Quoted(const std::string& bytes)
{
    return "\"" + std::string(ShownText(bytes).toRawUTF8()) + "\"";
}

void Choose(const std::string& folder, FontFolderChoice& choice, std::set<FolderId>& chosen)
{
    const auto id = FolderIdOf(folder);
    if (!id || !chosen.insert(*id).second)
        return;
    std::set<FolderId> entered;
    const auto odd = FirstNameNotUtf8(folder, entered);
    if (!odd)
    {
        choice.folders.push_back(folder);
        return;
    }
    // The toolkit walks a folder whole: its subfolders that hold no such name are offered on their own.
    choice.leftOut.push_back("the fonts in " + Quoted(folder) + " are not offered: the name " + Quoted(*odd)
                             + " beneath it is not UTF-8 text.");
    for (const auto& name : EntryNames(folder))
        if (BytesAreUtf8(name) && name.front() != '.')
            Choose(ChildOf(folder, name), choice, chosen);
}

} // namespace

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

FontFolderChoice ChooseFontFolders(const std::vector<std::string>& candidates)
{
    FontFolderChoice choice;
    std::set<FolderId> chosen;
    for (const auto& folder : candidates)
    {
        if (!FolderIdOf(folder))
            continue;
        if (!BytesAreUtf8(folder))
            choice.leftOut.push_back("the fonts in " + Quoted(folder) + " are not offered: its name is not UTF-8 text.");
        else if (folder.find_first_of(";,") != std::string::npos || folder.front() != '/')
            choice.leftOut.push_back("the fonts in " + Quoted(folder)
                                     + " are not offered: a font folder's name must be a full path without \";\" "
                                       "or \",\".");
        else
            Choose(folder, choice, chosen);
    }
    return choice;
}

void HandFontFoldersToToolkit()
{
    namedByUser = !EnvironmentBytes("JUCE_FONT_PATH").empty();
    auto choice = ChooseFontFolders(ConfiguredFontFolders());
    for (const auto& line : choice.leftOut)
        std::cerr << "TALO Plexo: " << line << std::endl;
    handed = std::move(choice.folders);
    std::string list;
    for (const auto& folder : handed)
        list += (list.empty() ? "" : ";") + folder;
    // An empty list would send the toolkit back to fonts.conf: a path that is no folder lists nothing.
    ::setenv("JUCE_FONT_PATH", list.empty() ? "/dev/null" : list.c_str(), 1);
}

bool FontFoldersNamedByUser()
{
    return namedByUser;
}

const std::vector<std::string>& HandedFontFolders()
{
    return handed;
}

} // namespace plexo
