#include "pads/PadFiles.h"
#include "core/PathBytes.h"

#include "platform/files/Descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <vector>

namespace plexo {

namespace {

/** A pad's folder and the two folders inside it that hold what the pad stored. */
constexpr const char* padSubFolders[] = { "Sound", "Censor" };

/** Opens name inside the folder at at as a folder, never through a link. */
int OpenFolderAt(int at, const char* name)
{
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

PadFileSpot FindInPadFolder(const juce::File& soundsFolder, int padNumber, const juce::String& filePath,
                            bool censorOnly)
{
    // A stored path that is no UTF-8 names no pad file: JUCE would step over it as other text.
    if (soundsFolder == juce::File() || padNumber < 1 || padNumber > maxPadFolderNumber || !IsValidUtf8(filePath)
        || !juce::File::isAbsolutePath(filePath))
        return {};
    const juce::String root = soundsFolder.getFullPathName() + "/" + juce::String(padNumber) + "/";
    if (!filePath.startsWith(root))
        return {};
    // Taken as written: no part may be empty, "." or "..", so the path names the place its text says.
    juce::StringArray parts;
    parts.addTokens(filePath.substring(root.length()), "/", {});
    for (const auto& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return {};
    if (parts.size() == 2 && (parts[0] == "Censor" || (!censorOnly && parts[0] == "Sound")))
        return { padNumber, parts[0], parts[1] };
    if (parts.size() == 1 && !censorOnly)
        return { padNumber, {}, parts[0] };
    return {};
}

juce::File PadFileFoundAgain(const juce::String& storedPath, const juce::File& soundsFolder)
{
    // The Sounds folder is known by its last two names ("TALO Plexo/Sounds"), which a moved home keeps; below
    // it lie a pad's number and, but for a device's pads, its "Sound" or "Censor" folder.
    for (const size_t stepsBelow : { size_t(3), size_t(2) })
    {
        const juce::File now = FoundAgainUnder(storedPath, soundsFolder, 2, stepsBelow);
        if (now == juce::File())
            continue;
        const juce::String path = now.getFullPathName();
        const juce::String number = path.substring(soundsFolder.getFullPathName().length() + 1)
                                        .upToFirstOccurrenceOf("/", false, false);
        if (number.isEmpty() || !number.containsOnly("0123456789")
            || !FindInPadFolder(soundsFolder, number.getIntValue(), path).IsValid())
            continue;
        struct stat st {};
        if (path == storedPath || ::lstat(path.toRawUTF8(), &st) != 0 || !S_ISREG(st.st_mode)
            || LinkOnTheWay(soundsFolder, now))
            return {};
        return now;
    }
    return {};
}

int DeletePadFiles(const juce::File& soundsFolder, const std::vector<PadFileSpot>& spots)
{
    const files::Descriptor root(::open(soundsFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (soundsFolder == juce::File() || root.Get() < 0)
        return 0;
    std::vector<int> emptied; // the pads whose folders lost a file
    for (const auto& spot : spots)
    {
        if (!spot.IsValid())
            continue;
        const files::Descriptor pad(OpenFolderAt(root.Get(), juce::String(spot.padNumber).toRawUTF8()));
        if (pad.Get() < 0)
            continue;
        const files::Descriptor folder(spot.folder.isEmpty() ? ::dup(pad.Get()) : OpenFolderAt(pad.Get(), spot.folder.toRawUTF8()));
        struct stat st {};
        if (folder.Get() >= 0 && ::fstatat(folder.Get(), spot.name.toRawUTF8(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(st.st_mode) && ::unlinkat(folder.Get(), spot.name.toRawUTF8(), 0) == 0)
            emptied.push_back(spot.padNumber);
    }
    // Then the folders that held them go, each once it is empty: rmdir refuses any other.
    for (const int padNumber : emptied)
    {
        const auto number = juce::String(padNumber);
        const files::Descriptor pad(OpenFolderAt(root.Get(), number.toRawUTF8()));
        if (pad.Get() < 0)
            continue;
        for (const char* sub : padSubFolders)
            (void) ::unlinkat(pad.Get(), sub, AT_REMOVEDIR);
        (void) ::unlinkat(root.Get(), number.toRawUTF8(), AT_REMOVEDIR);
    }
    return static_cast<int>(emptied.size());
}

bool LinkOnTheWay(const juce::File& folder, const juce::File& file)
{
    for (auto f = file; plexo::IsInside(f, folder); f = plexo::ParentStep(f))
    {
        struct stat st {};
        if (::lstat(f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK(st.st_mode))
            return true;
    }
    return false;
}

bool RemoveEmptyFolders(const juce::File& from, const juce::File& upTo)
{
    if (upTo == juce::File() || !plexo::IsSameOrInside(from, upTo))
        return false;
    for (auto f = from; f != juce::File(); f = plexo::ParentStep(f))
    {
        if (::rmdir(f.getFullPathName().toRawUTF8()) != 0)
            return false;
        if (f == upTo)
            return true;
    }
    return false;
}

juce::File CensorFileToDelete(const juce::File& soundsFolder, int padIndex, int padCount, const juce::String& filePath)
{
    if (padIndex < 0 || padIndex >= padCount)
        return {};
    return FindInPadFolder(soundsFolder, padIndex + 1, filePath, true).IsValid() ? juce::File(filePath) : juce::File();
}

bool DeleteCensorFile(const juce::File& soundsFolder, int padIndex, int padCount, const juce::String& filePath)
{
    if (CensorFileToDelete(soundsFolder, padIndex, padCount, filePath) == juce::File())
        return false;
    return DeletePadFiles(soundsFolder, { FindInPadFolder(soundsFolder, padIndex + 1, filePath, true) }) > 0;
}

void FlushFileSystem(const juce::File& folder)
{
    if (folder == juce::File())
    {
        ::sync();
        return;
    }
    const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        ::sync();
        return;
    }
    (void) ::syncfs(fd);
    ::close(fd);
}

juce::File NumberedChildFile(const juce::File& folder, const juce::String& base, const juce::String& extension, int n)
{
    return folder.getChildFile(n < 2 ? base + extension : base + " (" + juce::String(n) + ")" + extension);
}

juce::File FreeChildFile(const juce::File& folder, const juce::String& base, const juce::String& extension)
{
    juce::File f = NumberedChildFile(folder, base, extension, 1);
    for (int n = 2; f.exists(); ++n)
        f = NumberedChildFile(folder, base, extension, n);
    return f;
}

} // namespace plexo
