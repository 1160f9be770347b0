/*
 * Keeps one descriptor together with its own read and write position, which is handed to each
 * transfer explicitly. Opening by path resolves the name, opens it and passes the descriptor to
 * the second Open, which checks it and sets the start position. Read works only in read mode and
 * Write only in append mode, while ReadAt serves both and leaves the position alone. The integer
 * helpers store little-endian values on top of these.
 */
#include "audio/formats/CFile.h"

#include "core/PathBytes.h"
#include "platform/files/RegularFile.h"

#include <climits>
#include <cstring>
#include <string>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

CFile::~CFile() { CFile::Close(); }

bool CFile::IsWriteModeText(const juce::String& m) { return m == "w" || m == "w+" || m == "wb"; }

juce::File CFile::FileFromPath(const juce::String& p)
{
    if (p.isEmpty())
        return {};
    if (!plexo::IsValidUtf8(p))
        return {}; // JUCE would name another file
    if (juce::File::isAbsolutePath(p))
        return juce::File(p);
    // JUCE reads the working folder's path unmeasured; it is read here as bytes.
    std::string here(PATH_MAX + 1, '\0');
    if (::getcwd(here.data(), here.size()) == nullptr)
        return {};
    // getcwd ends its text with a zero byte; the unused rest of the buffer must not become part of
    // the name.
    here.resize(std::strlen(here.c_str()));
    const auto folder = plexo::FileOfStoredPath(plexo::StringFromBytes(here));
    // Without a usable folder the result stays the null File instead of a child of it.
    return folder == juce::File() ? juce::File() : folder.getChildFile(p);
}

int CFile::Open(const juce::String& newPath, const juce::String& newMode)
{
    CFile::Close();
    path = newPath;
    mode = newMode;
    plexo::files::OpenRefusal why = plexo::files::OpenRefusal::none;
    // A FIFO or a device at the path would hold the open, or never end: only a regular file is kept.
    auto opened = plexo::files::OpenRegularFile(FileFromPath(newPath), {}, IsWriteModeText(newMode), &why);
    if (!opened.IsOpen())
    {
        // errno is read before any other call can change it. A path that is there but cannot be
        // opened, for example for lack of permission, gives resultOpenFailed; a missing or empty
        // one gives resultNoFile.
        const bool missing = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
        return why == plexo::files::OpenRefusal::unopenable && !missing && newPath.isNotEmpty() ? resultOpenFailed
                                                                                               : resultNoFile;
    }
    return Open(std::move(opened), newMode);
}

int CFile::Open(plexo::files::Descriptor opened, const juce::String& newMode)
{
    struct stat info {};
    mode = newMode;
    isOpen = false;
    // Checked here as well because callers can pass in a descriptor of their own. isOpen is
    // already false, so a refusal leaves the object not open, though mode has changed.
    if (!opened.IsOpen() || ::fstat(opened.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return resultNoFile;
    file = std::move(opened);
    // Appending starts at the end of the file; reading at its start.
    position = IsWriteModeText(newMode) ? static_cast<std::int64_t>(info.st_size) : 0;
    isOpen = true;
    return resultOk;
}

int CFile::Close()
{
    file.Reset();
    position = 0;
    isOpen = false;
    return resultOk;
}

std::int64_t CFile::GetPosition() const { return isOpen ? position : -1; }

bool CFile::Seek(std::int64_t newPosition)
{
    // Only the stored number moves; a position past the end of the file is accepted.
    if (!isOpen || newPosition < 0)
        return false;
    position = newPosition;
    return true;
}

int CFile::ReadAt(std::int64_t at, void* dest, int n) const
{
    if (!isOpen || n <= 0 || at < 0)
        return 0;
    return static_cast<int>(plexo::files::ReadAt(file.Get(), dest, static_cast<std::size_t>(n), at));
}

int CFile::Read(void* dest, int numBytes)
{
    if (IsWriteMode())
        return 0;
    const int done = ReadAt(position, dest, numBytes);
    // A short read still advances by the bytes it got, so a failed ReadUInt32 with two bytes left
    // moves on by two.
    position += done;
    return done;
}

bool CFile::Write(const void* data, size_t numBytes)
{
    if (!isOpen || !IsWriteMode())
        return false;
    // After a failed write the position stays where the write began.
    if (!plexo::files::WriteAt(file.Get(), data, numBytes, position))
        return false;
    position += static_cast<std::int64_t>(numBytes);
    return true;
}

bool CFile::WriteUInt32(std::uint32_t value)
{
    // The low byte comes first in the file on any machine: 0x01020304 is stored as 04 03 02 01.
    const auto le = juce::ByteOrder::swapIfBigEndian(value);
    return Write(&le, sizeof(le));
}

bool CFile::WriteUInt64(std::uint64_t value)
{
    const auto le = juce::ByteOrder::swapIfBigEndian(value);
    return Write(&le, sizeof(le));
}

bool CFile::ReadUInt32(std::uint32_t& value)
{
    std::uint8_t b[4];
    if (Read(b, 4) != 4)
        return false;
    // Reached only with all four bytes read; otherwise the caller's value is left as it was.
    value = juce::ByteOrder::littleEndianInt(b);
    return true;
}

bool CFile::ReadUInt64(std::uint64_t& value)
{
    std::uint8_t b[8];
    if (Read(b, 8) != 8)
        return false;
    value = juce::ByteOrder::littleEndianInt64(b);
    return true;
}

std::int64_t CFile::GetFileLength()
{
    struct stat info {};
    if (!isOpen || ::fstat(file.Get(), &info) != 0)
        return -1;
    return static_cast<std::int64_t>(info.st_size);
}
