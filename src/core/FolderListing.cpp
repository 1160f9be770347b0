/*
 * Reads a directory through opendir and readdir and filters the raw name bytes before any
 * juce::File is built. A FolderListing owns the open stream through its Handle, and Next advances
 * it to the next match. ListFolder drains one such listing, while FolderIsEmpty opens the
 * directory itself and applies no rules.
 */
#include "core/FolderListing.h"

#include "core/Utf8Text.h"

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace plexo {

struct FolderListing::Handle
{
    DIR* dir = nullptr;
    ~Handle()
    {
        if (dir != nullptr)
            ::closedir(dir);
    }
};

FolderListing::FolderListing(const juce::File& folder, ListingRules r) : handle(std::make_unique<Handle>()),
                                                                          rules(std::move(r))
{
    folderBytes = folder.getFullPathName().toRawUTF8();
    // Leaving here, or a failed opendir below, keeps dir null, and Next then returns false at
    // once.
    if (folderBytes.empty() || !IsValidUtf8(folder.getFullPathName()))
        return;
    handle->dir = ::opendir(folderBytes.c_str());
    // The root "/" already ends in a slash; "/home" becomes "/home/", so Next can simply append a
    // name.
    if (folderBytes.back() != '/')
        folderBytes.push_back('/');
}

FolderListing::~FolderListing() = default;

bool FolderListing::Next(juce::File& entry)
{
    if (handle->dir == nullptr)
        return false;
    const int wanted = rules.whatToLookFor;
    while (const dirent* d = ::readdir(handle->dir))
    {
        const std::string_view name(d->d_name);
        if (name == "." || name == "..")
            continue;
        if ((wanted & juce::File::ignoreHiddenFiles) != 0 && name.front() == '.')
            continue;
        // The size test comes first so the subtraction cannot wrap; an empty nameEnd lets every
        // name through.
        if (name.size() < rules.nameEnd.size()
            || name.compare(name.size() - rules.nameEnd.size(), rules.nameEnd.size(), rules.nameEnd) != 0)
            continue;
        if (!BytesAreUtf8(name))
            continue; // never handed to JUCE
        struct stat info {};
        const int flags = rules.followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
        // The name is resolved against the open directory. If the call fails, as for a link whose
        // target is gone, the entry counts as a file.
        const bool folder = ::fstatat(::dirfd(handle->dir), d->d_name, &info, flags) == 0 && S_ISDIR(info.st_mode);
        if ((wanted & (folder ? juce::File::findDirectories : juce::File::findFiles)) == 0)
            continue;
        entry = juce::File(StringFromBytes(folderBytes + std::string(name)));
        return true;
    }
    handle = std::make_unique<Handle>(); // closed: the end stays the end
    return false;
}

std::vector<juce::File> ListFolder(const juce::File& folder, ListingRules rules)
{
    std::vector<juce::File> entries;
    FolderListing listing(folder, std::move(rules));
    for (juce::File entry; listing.Next(entry);)
        entries.push_back(entry);
    return entries;
}

bool FolderIsEmpty(const juce::File& folder)
{
    DIR* dir = ::opendir(folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return false;
    bool empty = true;
    // Names are compared as bytes and never become a juce::File, so one that is not UTF-8 still
    // counts as an entry.
    while (const dirent* d = ::readdir(dir))
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
        {
            empty = false;
            break;
        }
    ::closedir(dir);
    return empty;
}

} // namespace plexo
