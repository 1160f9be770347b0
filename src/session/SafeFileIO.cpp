#include "session/SafeFileIO.h"
#include "core/FolderListing.h"
#include "core/PathBytes.h"

#include "core/RandomBits.h"
#include "platform/files/Descriptor.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <climits>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plexo {

namespace {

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

/**
    One entry KeepAside moved aside, as it stood once moved: its name in the folder and what the system said of
    it. A regular file is the program's copy, removed in its turn; anything else (a folder, a link, a FIFO) is
    only known as kept aside, never removed. A name whose entry no longer matches (replaced, edited, made a
    link) is no longer the program's.
*/
struct KeptCopy
{
    bool regular = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modifiedNs = 0; // of a regular file; 0 for the others
    std::string name;

    bool operator==(const KeptCopy& o) const
    {
        return regular == o.regular && device == o.device && inode == o.inode && size == o.size
               && modifiedNs == o.modifiedNs && name == o.name;
    }
};

/** What stands at `name` in the folder open as folderFd, links not followed. */
bool DescribeKept(int folderFd, const std::string& name, KeptCopy& copy)
{
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const bool regular = S_ISREG(info.st_mode);
    copy = { regular, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
             regular ? static_cast<std::int64_t>(info.st_size) : 0,
             regular ? static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec : 0, name };
    return true;
}

/** The record of what KeepAside moved aside from `file`'s path, oldest first, beside it. */
juce::File KeptRecordOf(const juce::File& file)
{
    return file.getSiblingFile("." + file.getFileName() + ".kept-copies");
}

constexpr size_t maxKeptRecordBytes = 256 * 1024;
/** How many entries that are no copies of the program's (folders, links) the record remembers. */
constexpr size_t maxKeptOthers = 256;

/**
    Whether a record line's name can be one of the copies KeepAside made of `file`: a plain entry of the folder
    (no "/", not "." or "..", no NUL), named as KeepAside names them ("<name>.kept-…"). Anything else the
    record may say (a path out of the folder, a step through a link, the live file itself or another of the
    program's files beside it) is not honoured: the record is a file anyone can edit, and what it names is
    removed for good.
*/
bool CanNameCopyOf(const std::string& name, const juce::File& file)
{
    const std::string prefix = std::string(file.getFileName().toRawUTF8()) + ".kept-";
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0
           && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::vector<KeptCopy> ReadKeptRecord(const juce::File& record, const juce::File& file)
{
    std::vector<KeptCopy> copies;
    std::string text;
    if (files::ReadRegularFile(record, maxKeptRecordBytes, text, false) != files::WholeReadResult::ok)
        return copies;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        char kind = 0;
        unsigned long long device = 0, inode = 0;
        long long size = 0, modified = 0;
        int consumed = 0;
        if (std::sscanf(line.c_str(), "%c %llu %llu %lld %lld %n", &kind, &device, &inode, &size, &modified, &consumed)
                != 5
            || (kind != 'r' && kind != 'o') || consumed <= 0 || static_cast<size_t>(consumed) >= line.size())
            continue;
        std::string name = line.substr(static_cast<size_t>(consumed));
        if (!CanNameCopyOf(name, file))
            continue;
        copies.push_back({ kind == 'r', device, inode, size, modified, std::move(name) });
    }
    return copies;
}

/** Writes the record as the program's own file; a link at its name is replaced, anything else there
    (a folder, a FIFO) leaves the record unwritten, so nothing more is pruned until it is gone. */
void WriteKeptRecord(const juce::File& record, const std::vector<KeptCopy>& copies)
{
    struct stat there {};
    const bool exists = ::lstat(record.getFullPathName().toRawUTF8(), &there) == 0;
    if (exists && !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode))
        return;
    if (copies.empty())
    {
        if (exists)
            ::unlink(record.getFullPathName().toRawUTF8());
        return;
    }
    std::string text;
    for (const auto& c : copies)
        text += std::string(c.regular ? "r " : "o ") + std::to_string(c.device) + " " + std::to_string(c.inode) + " "
                + std::to_string(c.size) + " " + std::to_string(c.modifiedNs) + " " + c.name + "\n";
    (void) WriteOwnFileAtomically(record, text);
}

/** The entries of `file`'s record that still stand in its folder, open as folderFd, as they were kept. */
std::vector<KeptCopy> StandingKeptCopies(int folderFd, const juce::File& file)
{
    std::vector<KeptCopy> standing;
    for (const auto& listed : ReadKeptRecord(KeptRecordOf(file), file))
    {
        KeptCopy now;
        if (DescribeKept(folderFd, listed.name, now) && now == listed
            && std::find(standing.begin(), standing.end(), listed) == standing.end())
            standing.push_back(listed);
    }
    return standing;
}

/**
    Notes what KeepAside just moved aside from `file`'s path, then lets only the newest maxKeptAsideCopies of
    the program's copies stay, newest by when they were made (the order of the record), whatever their names
    say. Only regular files the record names, still standing as they were when made, are the program's
    copies: anything else in the folder, whatever it is called (a link, a folder, a file the user made or
    changed), is never counted and never removed.
*/
void NoteAndPruneKeptCopies(const juce::File& file, const juce::File& justMade)
{
    const juce::File parent = file.getParentDirectory();
    files::Descriptor folder(::open(parent.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return;
    const juce::File record = KeptRecordOf(file);
    std::vector<KeptCopy> kept = StandingKeptCopies(folder.Get(), file);
    KeptCopy made;
    const std::string madeName = justMade.getFileName().toRawUTF8();
    if (madeName.find('\n') == std::string::npos && CanNameCopyOf(madeName, file)
        && DescribeKept(folder.Get(), madeName, made))
        kept.push_back(made);

    const auto count = [&kept](bool regular) {
        return static_cast<size_t>(std::count_if(kept.begin(), kept.end(),
                                                  [regular](const KeptCopy& c) { return c.regular == regular; }));
    };
    while (count(true) > static_cast<size_t>(maxKeptAsideCopies))
    {
        const auto oldest = std::find_if(kept.begin(), kept.end(), [](const KeptCopy& c) { return c.regular; });
        KeptCopy standing;
        if (DescribeKept(folder.Get(), oldest->name, standing) && standing == *oldest
            && ::unlinkat(folder.Get(), oldest->name.c_str(), 0) != 0 && errno != ENOENT)
            std::cerr << "TALO Plexo: could not remove the old copy \""
                      << parent.getFullPathName() << "/" << ValidUtf8(oldest->name.data(), oldest->name.size()) << "\"."
                      << std::endl;
        kept.erase(oldest);
    }
    // The record forgets the oldest of the others first; they stay on disk all the same.
    while (count(false) > maxKeptOthers)
        kept.erase(std::find_if(kept.begin(), kept.end(), [](const KeptCopy& c) { return !c.regular; }));
    WriteKeptRecord(record, kept);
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
    for (const auto& entry : ListFolder(file.getParentDirectory(), { juce::File::findFilesAndDirectories }))
    {
        const juce::String name = entry.getFileName();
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
        // A regular file moved aside is the program's copy, pruned in its turn; anything else that stood at
        // the path (a folder, a link, a FIFO) is the user's and stays where it was put.
        NoteAndPruneKeptCopies(file, copy);
        const juce::String report = "\"" + file.getFullPathName() + "\" could not be used; it was kept as \""
                                    + copy.getFileName() + "\" in the same folder.";
        std::cerr << "TALO Plexo: " << report << std::endl;
        ReportKeptAside(report);
        return copy;
    }
    return {};
}

bool IsKeptCopy(const juce::File& file, const juce::File& entry)
{
    struct stat led {};
    if (::stat(entry.getFullPathName().toRawUTF8(), &led) != 0)
        return false;
    files::Descriptor folder(
        ::open(file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return false;
    for (const auto& kept : StandingKeptCopies(folder.Get(), file))
        if (kept.device == static_cast<std::uint64_t>(led.st_dev) && kept.inode == static_cast<std::uint64_t>(led.st_ino))
            return true;
    return false;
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
        const std::string_view bytes(target.data(), static_cast<size_t>(length));
        if (!BytesAreUtf8(bytes))
            return {}; // a target JUCE cannot name unchanged: none to use
        const juce::String text = StringFromBytes(bytes);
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
    for (const auto& entry : ListFolder(file.getParentDirectory(), { juce::File::findFiles }))
        if (IsTemporaryOf(entry.getFileName(), file) && !entry.isSymbolicLink())
            (void) entry.deleteFile();
}

} // namespace

void RemoveLeftoverTemporaries(const juce::File& file)
{
    RemoveTemporariesBeside(file);
    const juce::File target = FollowLinks(file);
    if (target != file && target != juce::File())
        RemoveTemporariesBeside(target);
}

void ReportKeptAside(const juce::String& report)
{
    const std::lock_guard<std::mutex> guard(reportsLock);
    Reports().add(report);
}

juce::StringArray TakeKeptAsideReports()
{
    const std::lock_guard<std::mutex> guard(reportsLock);
    juce::StringArray taken;
    std::swap(taken, Reports());
    return taken;
}

juce::StringArray KeptAsideBoxLines(const juce::StringArray& reports)
{
    const auto shown = [](const juce::String& line) {
        const int excess = line.length() - keptAsideLineLimit + 3;
        if (excess <= 3)
            return line;
        // A report names its file first, in quotes: the middle of that path goes, so the start of the path and
        // its last steps (the recording's or the pad's folder, the file's name) stay readable.
        constexpr int head = 12;
        const int closing = line.startsWithChar('"') ? line.indexOfChar(1, '"') : -1;
        if (closing > head + excess + 1)
            return line.substring(0, 1 + head) + "..." + line.substring(1 + head + excess);
        const int kept = (keptAsideLineLimit - 3) / 2;
        return line.substring(0, kept) + "..." + line.substring(line.length() - kept);
    };
    juce::StringArray lines;
    const int many = reports.size();
    if (many > keptAsideNamedInBox + 1)
        lines.add(juce::String(many) + " files could not be used; each was kept aside in its own folder. The first "
                  + juce::String(keptAsideNamedInBox) + ":");
    for (int i = 0; i < many && (i < keptAsideNamedInBox || many <= keptAsideNamedInBox + 1); ++i)
        lines.add(shown(reports[i]));
    if (many > keptAsideNamedInBox + 1)
        lines.add("... and " + juce::String(many - keptAsideNamedInBox) + " more, kept aside the same way.");
    return lines;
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
    files::Descriptor fd;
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
    files::Descriptor dir(::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

} // namespace plexo
