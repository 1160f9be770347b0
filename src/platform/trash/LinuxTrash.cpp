/*
 * Moves an item into a Trash folder on its own file system with a single rename. MoveToTrash asks
 * TrashFolderFor for the folder, prepares it with its "files" and "info" subfolders, then writes
 * the info record before the item goes in. Creating that record exclusively claims the name, and
 * it is unlinked again when a later step fails. Nothing is cached: each call reads the environment
 * and the disk afresh.
 */
#include "platform/trash/LinuxTrash.h"
#include "core/PathBytes.h"
#include "core/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexo::trash {

namespace {

// Looks at a link itself, so a link whose target is gone still counts as present.
bool LStat(const juce::String& path, struct stat& st)
{
    return ::lstat(path.toRawUTF8(), &st) == 0;
}

/** The device of the path, or of its nearest existing ancestor. */
bool DeviceOfNearest(juce::File file, dev_t& device)
{
    // The Trash may not exist yet: with only /home/u present, /home/u/.local/share/Trash reports
    // the device of /home/u, where its folders would be made.
    for (;;)
    {
        struct stat st {};
        if (::stat(file.getFullPathName().toRawUTF8(), &st) == 0)
        {
            device = st.st_dev;
            return true;
        }
        const auto parent = plexo::ParentStep(file);
        if (parent == juce::File())
            return false;
        file = parent;
    }
}

/** Creates the folder and any missing parents, each new one private to the user. */
bool MakeFolders(const juce::File& folder)
{
    struct stat st {};
    if (LStat(folder.getFullPathName(), st))
        return S_ISDIR(st.st_mode);
    // Climbs to a folder that exists, then creates on the way back, so each mkdir finds its parent
    // in place.
    const auto parent = plexo::ParentStep(folder);
    if (parent != juce::File() && !MakeFolders(parent))
        return false;
    // EEXIST counts as success because another process may create the folder between the check and
    // this call.
    return ::mkdir(folder.getFullPathName().toRawUTF8(), 0700) == 0 || errno == EEXIST;
}

/** A per-volume Trash folder must be the user's own real folder. */
bool IsUsableOwnFolder(const juce::File& folder)
{
    struct stat st {};
    if (!LStat(folder.getFullPathName(), st))
        return MakeFolders(folder);
    // LStat does not follow links, so a link to a folder is refused, as is a folder owned by
    // another user.
    return S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) && st.st_uid == ::getuid();
}

juce::String DeletionDate()
{
    return juce::Time::getCurrentTime().formatted("%Y-%m-%dT%H:%M:%S");
}

bool WriteAll(int fd, const juce::String& text)
{
    const char* data = text.toRawUTF8();
    auto left = text.getNumBytesAsUTF8();
    while (left > 0)
    {
        // write may take only part of the text, so the loop moves on by what was taken; a result
        // of 0 ends it as a failure instead of spinning.
        const auto n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

juce::File LinuxTrash::HomeTrash()
{
    // A trash whose path is no UTF-8 is none: nothing is moved where JUCE cannot name it.
    const auto usable = [](const std::string& bytes) {
        return plexo::BytesAreUtf8(bytes) ? plexo::FileOfPathBytes(bytes) : juce::File();
    };
    // A relative XDG_DATA_HOME is ignored and the HOME default is used.
    if (const auto xdg = plexo::EnvironmentBytes("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/')
        return usable(plexo::ChildPathBytes(xdg, "Trash"));
    const auto home = plexo::EnvironmentBytes("HOME");
    if (home.empty() || home.front() != '/')
        return {};
    return usable(plexo::ChildPathBytes(home, ".local/share/Trash"));
}

juce::String LinuxTrash::EncodePath(const juce::String& path)
{
    // Built in a std::string (which grows geometrically), not by appending to a juce::String per byte.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    const char* p = path.toRawUTF8();
    for (; *p != 0; ++p)
    {
        // Unsigned, so that bytes from 0x80 up give a valid index into hex: a space (0x20) becomes
        // "%20" and the byte 0xC3 becomes "%C3".
        const auto c = static_cast<unsigned char>(*p);
        if ((juce::CharacterFunctions::isLetterOrDigit(static_cast<char>(c)) && c < 0x80) || c == '-' || c == '_'
            || c == '.' || c == '~' || c == '/')
            out += static_cast<char>(c);
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return juce::String(out.data(), out.size());
}

juce::File LinuxTrash::TrashFolderFor(const juce::File& item)
{
    struct stat st {};
    if (!LStat(item.getFullPathName(), st))
        return {};

    const auto home = HomeTrash();
    dev_t homeDevice {};
    // rename cannot cross file systems, so the home Trash is chosen only when it shares the item's
    // device.
    if (home != juce::File() && DeviceOfNearest(home, homeDevice) && homeDevice == st.st_dev)
        return home;

    // The top of the item's file system: the highest ancestor still on the same device.
    auto top = item.getParentDirectory();
    // With a volume mounted at /media/u/disk, the item /media/u/disk/a/b.wav climbs to
    // /media/u/disk and stops, as /media/u is on another device; user 1000 then gets
    // /media/u/disk/.Trash-1000.
    for (;;)
    {
        const auto parent = plexo::ParentStep(top);
        struct stat pst {};
        if (parent == juce::File() || ::stat(parent.getFullPathName().toRawUTF8(), &pst) != 0 || pst.st_dev != st.st_dev)
            break;
        top = parent;
    }
    return top.getChildFile(".Trash-" + juce::String(static_cast<int>(::getuid())));
}

bool LinuxTrash::MoveToTrash(const juce::File& item)
{
    struct stat st {};
    if (!juce::File::isAbsolutePath(item.getFullPathName()) || !LStat(item.getFullPathName(), st))
        return false;
    const auto trash = TrashFolderFor(item);
    if (trash == juce::File())
        return false;
    const bool homeTrash = trash == HomeTrash();
    if (homeTrash ? !MakeFolders(trash) : !IsUsableOwnFolder(trash))
        return false;
    const auto files = trash.getChildFile("files");
    const auto info = trash.getChildFile("info");
    if (!MakeFolders(files) || !MakeFolders(info))
        return false;

    const auto base = item.getFileName();
    const auto text = "[Trash Info]\nPath=" + EncodePath(item.getFullPathName()) + "\nDeletionDate=" + DeletionDate()
                      + "\n";
    for (int n = 1; n <= maxNameAttempts; ++n)
    {
        // For "a.wav" the names tried are "a.wav", "a.wav.2", "a.wav.3" and so on.
        const auto name = n == 1 ? base : base + "." + juce::String(n);
        const auto infoFile = info.getChildFile(name + ".trashinfo");
        const auto target = files.getChildFile(name);
        // The info file, made exclusively, reserves the name.
        const int fd = ::open(infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            // Only a taken name is worth another try; other errors end the move at once.
            if (errno == EEXIST)
                continue;
            return false;
        }
        struct stat taken {};
        // An item can lie in "files" without a record, and rename could replace it, so the claim
        // is given up and the next name tried.
        if (LStat(target.getFullPathName(), taken))
        {
            ::close(fd);
            ::unlink(infoFile.getFullPathName().toRawUTF8());
            continue;
        }
        const bool written = WriteAll(fd, text);
        const bool closed = ::close(fd) == 0;
        // The rename comes last, once the record is fully written; close is checked too because a
        // write error may surface only there.
        if (!written || !closed
            || ::rename(item.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            ::unlink(infoFile.getFullPathName().toRawUTF8());
            return false;
        }
        return true;
    }
    return false;
}

} // namespace plexo::trash
