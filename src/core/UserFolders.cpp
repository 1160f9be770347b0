/*
 * Finds the user's folders from environment variables, the password database and user-dirs.dirs,
 * falling back to a child of the home folder. Paths stay plain bytes through every lookup, and
 * FileOfPathBytes makes the juce::File at the end. GiveEnvironmentTextStandIns changes the process
 * environment itself, so lookups made after it see the replaced text and no longer the original
 * bytes.
 */
#include "core/UserFolders.h"

#include "core/Utf8Text.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <utility>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexo {

namespace {

constexpr std::streamsize maxUserDirsBytes = 64 * 1024;

std::string_view TrimmedBytes(std::string_view s)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsFolderBytes(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as a folder.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string EnvironmentBytes(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeBytes()
{
    // HOME wins whenever it is set, even to an empty value; the password database is asked only
    // when it is unset.
    if (const char* home = std::getenv("HOME"))
        return home;
    if (const auto* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

std::string ChildPathBytes(std::string folder, std::string_view child)
{
    // "/home/a" and "/home/a/" both give "/home/a/Documents"; an empty folder gives a path from
    // the root.
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder.append(child);
}

std::string XdgFolderBytes(const char* variable, std::string_view homeChild)
{
    const std::string value = EnvironmentBytes(variable);
    // A relative value is passed over just like an unset one.
    if (!value.empty() && value.front() == '/')
        return value;
    return ChildPathBytes(HomeBytes(), homeChild);
}

std::string UserDirBytes(std::string_view key, std::string_view homeChild)
{
    const std::string home = HomeBytes();
    std::string text;
    if (std::ifstream in(ChildPathBytes(home, ".config/user-dirs.dirs"), std::ios::binary); in)
    {
        text.resize(static_cast<size_t>(maxUserDirsBytes));
        in.read(text.data(), maxUserDirsBytes);
        // Cut to the bytes that were really read; whatever a longer file holds past the limit is
        // ignored.
        text.resize(static_cast<size_t>(in.gcount()));
    }
    std::string_view rest = text;
    while (!rest.empty())
    {
        const auto end = rest.find('\n');
        std::string_view line = TrimmedBytes(rest.substr(0, end));
        // A last line without a newline empties rest, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // This is only a prefix test: a longer key starting with the same bytes gets through and
        // is dropped below, where "=" must follow.
        if (line.substr(0, key.size()) != key)
            continue;
        line = TrimmedBytes(line.substr(key.size()));
        if (line.empty() || line.front() != '=')
            continue;
        line = TrimmedBytes(line.substr(1));
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
            line = line.substr(1, line.size() - 2);
        // With the home at /home/a, $HOME/Music becomes /home/a/Music. The home's bytes are
        // inserted unchanged, so the result may be no UTF-8 even when the line is.
        std::string path;
        for (size_t i = 0; i < line.size();)
            if (line.compare(i, 5, "$HOME") == 0)
                path += home, i += 5;
            else
                path += line[i++];
        if (path.empty() || path.front() != '/')
            continue;
        // The first entry that passes wins. A well-formed path that is no folder lets the search
        // go on to later lines, and then to homeChild.
        if (!BytesAreUtf8(path) || IsFolderBytes(path))
            return path;
    }
    return ChildPathBytes(home, homeChild);
}

juce::File FileOfPathBytes(const std::string& bytes)
{
    if (BytesAreUtf8(bytes))
        return juce::File(StringFromBytes(bytes));
    return juce::File::createFileWithoutCheckingPath(StringFromBytes(bytes));
}

juce::File UserHomeFolder() { return FileOfPathBytes(HomeBytes()); }
juce::File UserDataFolder() { return FileOfPathBytes(XdgFolderBytes("XDG_DATA_HOME", ".local/share")); }
juce::File UserDocumentsFolder() { return FileOfPathBytes(UserDirBytes("XDG_DOCUMENTS_DIR", "Documents")); }
juce::File UserDesktopFolder()
{
    // Only backups and downloaded installers go there: a Desktop named by no UTF-8 path is passed over for the
    // home's own, as JUCE did, which looked for the name's UTF-8 spelling and found none.
    const auto named = UserDirBytes("XDG_DESKTOP_DIR", "Desktop");
    // The home itself may hold malformed bytes, so the fallback goes through FileOfPathBytes too.
    return FileOfPathBytes(BytesAreUtf8(named) ? named : ChildPathBytes(HomeBytes(), "Desktop"));
}

void GiveEnvironmentTextStandIns()
{
    // Changes are collected first and made after the walk, because setenv may move or alter the
    // environ array being read.
    std::vector<std::pair<std::string, std::string>> replaced;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string_view text = *entry;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos || BytesAreUtf8(text))
            continue;
        const std::string value(text.substr(equals + 1));
        replaced.emplace_back(std::string(text.substr(0, equals)), ValidUtf8(value.data(), value.size()));
    }
    // The check above looks at the whole entry, so one with a malformed name is collected too; it
    // is left alone here.
    for (const auto& [name, value] : replaced)
        if (BytesAreUtf8(name))
            ::setenv(name.c_str(), value.c_str(), 1);
}

} // namespace plexo
