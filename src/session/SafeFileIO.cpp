#include "session/SafeFileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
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

/** The copy number of a kept-aside name: 1 for "<prefix>DATE", n for "<prefix>DATE.<n>"; the date first. */
std::pair<juce::String, int> KeptOrder(const juce::String& name, const juce::String& prefix)
{
    const juce::String rest = name.substring(prefix.length());
    const juce::String date = rest.upToFirstOccurrenceOf(".", false, false);
    const juce::String number = rest.fromFirstOccurrenceOf(".", false, false);
    return { date, number.isEmpty() ? 1 : number.getIntValue() };
}

void PruneKeptCopies(const juce::File& file)
{
    const juce::String prefix = file.getFileName() + ".kept-";
    std::vector<juce::File> kept;
    for (const auto& entry : juce::RangedDirectoryIterator(file.getParentDirectory(), false, "*",
                                                            juce::File::findFiles | juce::File::ignoreHiddenFiles))
        if (entry.getFile().getFileName().startsWith(prefix))
            kept.push_back(entry.getFile());
    if (kept.size() <= static_cast<size_t>(maxKeptAsideCopies))
        return;
    std::sort(kept.begin(), kept.end(), [&](const juce::File& a, const juce::File& b) {
        return KeptOrder(a.getFileName(), prefix) > KeptOrder(b.getFileName(), prefix);
    });
    for (size_t i = static_cast<size_t>(maxKeptAsideCopies); i < kept.size(); ++i)
        (void) kept[i].deleteFile();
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
        PruneKeptCopies(file);
        const juce::String report = "\"" + file.getFullPathName() + "\" was not used at start-up; it was kept as \""
                                    + copy.getFileName() + "\" in the same folder.";
        std::cerr << "TALO Plexo: " << report << std::endl;
        const std::lock_guard<std::mutex> guard(reportsLock);
        Reports().add(report);
        return copy;
    }
    return {};
}

juce::String FolderWriteProblem(const juce::File& folder)
{
    if (!folder.isDirectory())
    {
        const auto made = folder.createDirectory();
        if (made.failed() || !folder.isDirectory())
            return made.failed() ? made.getErrorMessage() : juce::String("it is not a folder");
    }
    const std::string pattern = (folder.getFullPathName() + "/.write-check-XXXXXX").toStdString();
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

bool WriteFileAtomically(const juce::File& path, const std::string& bytes, const std::function<void()>& beforeRename)
{
    // A link stays a link: what it leads to is replaced, atomically, in that file's own folder.
    const juce::File target = FollowLinks(path);
    const juce::File folder = target.getParentDirectory();
    if (!folder.isDirectory() || target.isDirectory())
        return false;

    // A fresh, unpredictable name beside the target; O_EXCL refuses anything already there.
    juce::File temporary;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 16 && fd.Get() < 0; ++attempt)
    {
        temporary = folder.getChildFile("." + target.getFileName() + ".tmp-"
                                        + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
        fd.Reset(::open(temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0666));
        if (fd.Get() < 0 && errno != EEXIST)
            return false;
    }
    if (fd.Get() < 0)
        return false;

    // Keep the permissions a user may have given the existing file.
    struct stat existing {};
    if (::stat(target.getFullPathName().toRawUTF8(), &existing) == 0)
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

BoundedReadResult ReadFileBounded(const juce::File& file, size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    // Not blocking: a FIFO at the path must not hold start-up; only regular files are read.
    FileDescriptor fd(::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0)
        return BoundedReadResult::unopenable;

    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return BoundedReadResult::unopenable;
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return BoundedReadResult::tooLarge;

    // The file may grow while we read: read at most one byte past the bound to notice.
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    for (;;)
    {
        if (filled == bytes.size())
        {
            if (bytes.size() > maxBytes)
            {
                bytes.clear();
                return BoundedReadResult::tooLarge;
            }
            bytes.resize(std::min(maxBytes + 1, bytes.size() + 65536));
        }
        const ssize_t got = ::read(fd.Get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            bytes.clear();
            return BoundedReadResult::unopenable;
        }
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return BoundedReadResult::ok;
}

} // namespace plexo
