#include "session/SafeFileIO.h"
#include "core/PathBytes.h"

#include "core/RandomBits.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <climits>
#include <iostream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plexo {

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd; }
    void Reset(int newFd)
    {
        Close();
        fd = newFd;
    }
    bool Close()
    {
        if (fd < 0)
            return true;
        const bool ok = ::close(fd) == 0;
        fd = -1;
        return ok;
    }

private:
    int fd;
};

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool Exists(const juce::File& file)
{
    struct stat info {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0;
}

bool RenameWithoutReplacing(const juce::File& from, const juce::File& to)
{
    const char* src = from.getFullPathName().toRawUTF8();
    const char* dst = to.getFullPathName().toRawUTF8();
    if (::renameat2(AT_FDCWD, src, AT_FDCWD, dst, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: the name was free a moment ago.
    return !Exists(to) && ::rename(src, dst) == 0;
}

/** True for the names KeepAside gives: "<prefix>YYYY-MM-DD" or "<prefix>YYYY-MM-DD.<n>". */
bool IsKeptName(const juce::String& name, const juce::String& prefix)
{
    if (!name.startsWith(prefix))
        return false;
    const juce::String rest = name.substring(prefix.length());
    if (rest.length() < 10)
        return false;
    for (int i = 0; i < 10; ++i)
        if (i == 4 || i == 7 ? rest[i] != '-' : !juce::CharacterFunctions::isDigit(rest[i]))
            return false;
    const juce::String number = rest.substring(10);
    return number.isEmpty() || (number.length() > 1 && number[0] == '.' && number.substring(1).containsOnly("0123456789"));
}

/** The names in the folder open as folderFd, "." and ".." left out; false when it cannot be listed. */
bool ListEntries(int folderFd, std::vector<std::string>& names)
{
    const int listFd = ::dup(folderFd);
    DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (list == nullptr)
    {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    ::rewinddir(list);
    while (const dirent* entry = ::readdir(list))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(list);
    return true;
}

/** The copy number of a kept-aside name: 1 for "<prefix>DATE", n for "<prefix>DATE.<n>"; the date first. */
std::pair<juce::String, int> KeptOrder(const juce::String& name, const juce::String& prefix)
{
    const juce::String rest = name.substring(prefix.length());
    const juce::String date = rest.upToFirstOccurrenceOf(".", false, false);
    const juce::String number = rest.fromFirstOccurrenceOf(".", false, false);
    return { date, number.isEmpty() ? 1 : number.getIntValue() };
}

/** How deep RemoveKept goes into a kept folder; what lies deeper stays. */
constexpr int maxRemovalDepth = 256;

/**
    Removes the entry `name` of the folder open as dirFd, and when it is a folder everything in it. Links are
    removed, never followed, and nothing on another file system (a mount point inside) is entered, so only
    what lies inside the kept entry itself goes. True when it is gone.
*/
bool RemoveKept(int dirFd, const std::string& name, dev_t device, int depth)
{
    struct stat info {};
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT;
    if (info.st_dev != device || depth >= maxRemovalDepth)
        return false;

    FileDescriptor folder(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    // The folder opened must be the one looked at: not something renamed into its place meanwhile.
    if (folder.Get() < 0 || ::fstat(folder.Get(), &opened) != 0 || opened.st_dev != info.st_dev
        || opened.st_ino != info.st_ino)
        return false;

    std::vector<std::string> entries;
    if (!ListEntries(folder.Get(), entries))
        return false;
    bool emptied = true;
    for (const auto& entry : entries)
        emptied = RemoveKept(folder.Get(), entry, device, depth + 1) && emptied;
    return emptied && ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
}

/**
    Of the copies KeepAside made of `file` (files, folders, links, anything), only the newest few stay: the
    one just made, whatever the others are called (a clock that once ran ahead dates them in the future), and
    the newest of the others by the date and number in their names. Only names of KeepAside's own pattern, in
    the file's own folder, are looked at; links are removed, never followed.
*/
void PruneKeptCopies(const juce::File& file, const juce::File& justMade)
{
    const juce::File parent = file.getParentDirectory();
    FileDescriptor folder(::open(parent.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (folder.Get() < 0 || ::fstat(folder.Get(), &info) != 0)
        return;

    const juce::String prefix = file.getFileName() + ".kept-";
    std::vector<std::string> names;
    if (!ListEntries(folder.Get(), names))
        return;
    std::vector<juce::String> kept;
    for (const auto& name : names)
        if (const auto text = juce::String::fromUTF8(name.c_str());
            IsKeptName(text, prefix) && text != justMade.getFileName())
            kept.push_back(text);
    const size_t othersKept = static_cast<size_t>(maxKeptAsideCopies - 1);
    if (kept.size() <= othersKept)
        return;
    std::sort(kept.begin(), kept.end(), [&](const juce::String& a, const juce::String& b) {
        return KeptOrder(a, prefix) > KeptOrder(b, prefix);
    });
    for (size_t i = othersKept; i < kept.size(); ++i)
        if (!RemoveKept(folder.Get(), kept[i].toStdString(), info.st_dev, 0))
            std::cerr << "TALO Plexo: could not remove the old copy \"" << parent.getChildFile(kept[i]).getFullPathName()
                      << "\" entirely." << std::endl;
}

std::mutex reportsLock;
juce::StringArray& Reports()
{
    static juce::StringArray reports;
    return reports;
}

} // namespace

juce::File KeepAside(const juce::File& file, const juce::Time& now)
{
    if (file == juce::File() || !Exists(file))
        return {};
    const juce::String base = file.getFileName() + ".kept-" + now.formatted("%Y-%m-%d");
    // One past the highest copy of the day, so the newest copy always sorts last, even after pruning.
    int first = 1;
    for (const auto& entry : juce::RangedDirectoryIterator(file.getParentDirectory(), false, "*",
                                                            juce::File::findFilesAndDirectories))
    {
        const juce::String name = entry.getFile().getFileName();
        if (name == base)
            first = std::max(first, 2);
        else if (name.startsWith(base + "."))
            first = std::max(first, name.fromLastOccurrenceOf(".", false, false).getIntValue() + 1);
    }
    for (int n = first; n < first + 1000; ++n)
    {
        const juce::File copy = file.getSiblingFile(n == 1 ? base : base + "." + juce::String(n));
        if (Exists(copy))
            continue;
        if (!RenameWithoutReplacing(file, copy))
        {
            if (errno == EEXIST)
                continue;
            std::cerr << "TALO Plexo: could not keep " << file.getFullPathName() << " aside: " << std::strerror(errno)
                      << std::endl;
            return {};
        }
        PruneKeptCopies(file, copy);
        const juce::String report = "\"" + file.getFullPathName() + "\" could not be used; it was kept as \""
                                    + copy.getFileName() + "\" in the same folder.";
        std::cerr << "TALO Plexo: " << report << std::endl;
        const std::lock_guard<std::mutex> guard(reportsLock);
        Reports().add(report);
        return copy;
    }
    return {};
}

namespace {

/**
    Why no folder can be made at the path: what stands there or at the nearest of its parents that exists
    (a file, a link that leads nowhere or round in a loop); empty when that is a folder, so the folder can be
    tried. Named plainly, where making the folder would only say "File exists".
*/
juce::String WhatBlocksFolder(const juce::File& folder)
{
    for (juce::File at = folder; plexo::ParentStep(at) != juce::File(); at = plexo::ParentStep(at))
    {
        const juce::String path = at.getFullPathName();
        struct stat info {};
        if (::lstat(path.toRawUTF8(), &info) != 0)
        {
            if (errno == ENOENT)
                continue; // made with its parents
            return std::strerror(errno);
        }
        const juce::String quoted = at == folder ? juce::String("it") : "\"" + path + "\"";
        if (S_ISLNK(info.st_mode))
        {
            struct stat led {};
            if (::stat(path.toRawUTF8(), &led) == 0)
                return S_ISDIR(led.st_mode) ? juce::String() : quoted + " is a link to something that is not a folder";
            if (errno == ELOOP)
                return quoted + " is a link that leads round in a loop";
            if (errno == ENOENT)
                return quoted + " is a link to \"" + FollowLinks(at).getFullPathName() + "\", which does not exist";
            return quoted + " is a link that cannot be followed: " + juce::String(std::strerror(errno));
        }
        return S_ISDIR(info.st_mode) ? juce::String() : quoted + " is not a folder";
    }
    return {};
}

} // namespace

juce::String FolderWriteProblem(const juce::File& folder, bool makeMissing)
{
    juce::File probed = folder;
    if (!folder.isDirectory())
    {
        if (const juce::String blocked = WhatBlocksFolder(folder); blocked.isNotEmpty())
            return blocked;
        if (makeMissing)
        {
            const auto made = folder.createDirectory();
            if (made.failed() || !folder.isDirectory())
                return made.failed() ? made.getErrorMessage() : juce::String("it is not a folder");
        }
        else
        {
            // Nothing blocks it: the folder would be made in its nearest existing parent, which is probed.
            while (!probed.isDirectory() && plexo::ParentStep(probed) != juce::File())
                probed = plexo::ParentStep(probed);
        }
    }
    const std::string pattern = (probed.getFullPathName() + "/.write-check-XXXXXX").toStdString();
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    ::unlink(path.data());
    return {};
}

juce::File FollowLinks(const juce::File& file)
{
    juce::File current = file;
    for (int hops = 0; hops < 40; ++hops) // as many as the system itself follows
    {
        struct stat info {};
        if (::lstat(current.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(current.getFullPathName().toRawUTF8(), target.data(), PATH_MAX);
        if (length <= 0)
            return current;
        const juce::String text = juce::String::fromUTF8(target.data(), static_cast<int>(length));
        current = juce::File::isAbsolutePath(text) ? juce::File(text) : current.getParentDirectory().getChildFile(text);
    }
    return current;
}

namespace {

bool IsHexText(const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly("0123456789abcdefABCDEF");
}

/** Our own temporary names and JUCE's (juce::TemporaryFile: "<name>_temp<hex><extension>"). */
bool IsTemporaryOf(const juce::String& name, const juce::File& file)
{
    const juce::String ours = "." + file.getFileName() + ".tmp-";
    if (name.startsWith(ours))
        return true;
    const juce::String juceStart = file.getFileNameWithoutExtension() + "_temp";
    const juce::String juceEnd = file.getFileExtension();
    return name.startsWith(juceStart) && name.endsWith(juceEnd) && name.length() > juceStart.length() + juceEnd.length()
           && IsHexText(name.substring(juceStart.length(), name.length() - juceEnd.length()));
}

void RemoveTemporariesBeside(const juce::File& file)
{
    if (!file.getParentDirectory().isDirectory())
        return;
    for (const auto& entry : juce::RangedDirectoryIterator(file.getParentDirectory(), false, "*",
                                                            juce::File::findFiles))
        if (IsTemporaryOf(entry.getFile().getFileName(), file) && !entry.getFile().isSymbolicLink())
            (void) entry.getFile().deleteFile();
}

} // namespace

void RemoveLeftoverTemporaries(const juce::File& file)
{
    RemoveTemporariesBeside(file);
    const juce::File target = FollowLinks(file);
    if (target != file)
        RemoveTemporariesBeside(target);
}

juce::StringArray TakeKeptAsideReports()
{
    const std::lock_guard<std::mutex> guard(reportsLock);
    juce::StringArray taken;
    std::swap(taken, Reports());
    return taken;
}

namespace {

/**
    The user's files (ownFile false): a link stays a link and what it leads to is replaced, keeping the
    permissions the user gave it. The program's own files (ownFile true): whatever stands at the path is
    replaced by a new file with the program's own mode; a link is replaced, never followed, and anything
    that is no regular file or link (a folder, a FIFO) is kept aside first, so it neither blocks the write
    nor is lost.
*/
bool WriteAtomically(const juce::File& path, const std::string& bytes, const std::function<void()>& beforeRename,
                     bool ownFile)
{
    if (ownFile && !MakeRoomForOwnFile(path))
        return false;
    const juce::File target = ownFile ? path : FollowLinks(path); // in that file's own folder
    const juce::File folder = target.getParentDirectory();
    if (!folder.isDirectory() || (!ownFile && target.isDirectory()))
        return false;

    // A fresh, unpredictable name beside the target; O_EXCL refuses anything already there.
    juce::File temporary;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 16 && fd.Get() < 0; ++attempt)
    {
        temporary = folder.getChildFile("." + target.getFileName() + ".tmp-"
                                        + juce::String::toHexString((juce::int64) plexo::RandomBits64()));
        fd.Reset(::open(temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0666));
        if (fd.Get() < 0 && errno != EEXIST)
            return false;
    }
    if (fd.Get() < 0)
        return false;

    // Keep the permissions a user may have given the existing file; the program's own files get its own.
    struct stat existing {};
    if (!ownFile && ::stat(target.getFullPathName().toRawUTF8(), &existing) == 0)
        ::fchmod(fd.Get(), existing.st_mode & 07777);

    const bool written = WriteAll(fd.Get(), bytes.data(), bytes.size()) && ::fsync(fd.Get()) == 0;
    const bool closed = fd.Close();
    if (written && closed && beforeRename)
        beforeRename();
    if (!written || !closed
        || ::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink(temporary.getFullPathName().toRawUTF8());
        return false;
    }

    // Make the rename itself durable.
    FileDescriptor dir(::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
    return true;
}

} // namespace

bool MakeRoomForOwnFile(const juce::File& file)
{
    struct stat there {};
    if (::lstat(file.getFullPathName().toRawUTF8(), &there) != 0 || S_ISREG(there.st_mode))
        return true;
    if (S_ISLNK(there.st_mode))
        return ::unlink(file.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT;
    return KeepAside(file) != juce::File();
}

bool WriteFileAtomically(const juce::File& path, const std::string& bytes, const std::function<void()>& beforeRename)
{
    return WriteAtomically(path, bytes, beforeRename, false);
}

bool WriteOwnFileAtomically(const juce::File& path, const std::string& bytes)
{
    return WriteAtomically(path, bytes, nullptr, true);
}

BoundedReadResult ReadFileBounded(const juce::File& file, size_t maxBytes, std::string& bytes, bool followLinks)
{
    switch (files::ReadRegularFile(file, maxBytes, bytes, followLinks))
    {
        case files::WholeReadResult::ok: return BoundedReadResult::ok;
        case files::WholeReadResult::tooLarge: return BoundedReadResult::tooLarge;
        case files::WholeReadResult::unopenable: break;
    }
    return BoundedReadResult::unopenable;
}

} // namespace plexo
