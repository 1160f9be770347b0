/*
 * Reads mounts, disk descriptions and free space from kernel files and system calls. ListMounts
 * feeds the bounded mountinfo text to ParseMountInfo. DescribeDisk takes a disk name, reads its
 * sector count, then searches the by-uuid links for one that points at the disk and turns the
 * link's name into a volume identifier. Nothing is cached between calls, and a disk that cannot be
 * fully described yields an empty result, not a partial one.
 */
#include "platform/volumes/LinuxVolumeService.h"
#include "core/Utf8Text.h"
#include "core/PathBytes.h"

#include "platform/files/RegularFile.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace plexo::volumes {

namespace {

/** Undoes mountinfo's octal escapes ("\040" for a space). */
std::string Unescape(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i)
    {
        // Three characters must follow the backslash; a shorter or non-octal sequence is copied as
        // it stands.
        if (field[i] == '\\' && i + 3 < field.size())
        {
            const auto a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7')
            {
                // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a space. A first digit of at most 3
                // keeps the value within one byte.
                out.push_back(char((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

/** A disk name that can safely become one path component. */
bool IsPlainName(const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsAnyOf("/\\")
           && !name.containsChar(0) && name.length() <= 255;
}

} // namespace

LinuxVolumeService::LinuxVolumeService() : LinuxVolumeService(Locations {}) {}

LinuxVolumeService::LinuxVolumeService(Locations where, std::optional<VolumeUuid> ns)
    : locations(std::move(where)), namespaceOverride(ns)
{
}

std::vector<MountedVolume> LinuxVolumeService::ParseMountInfo(const std::string& text)
{
    // id parent major:minor root mount-point options [optional fields...] - fstype source super-options
    std::vector<MountedVolume> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // Splitting at whitespace works because spaces inside a path are still escaped; unescaping
        // earlier would break the fields apart.
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string field;
        while (fields >> field)
            f.push_back(field);
        // Six fixed fields, the dash and the three after it make ten at the least.
        if (f.size() < 10)
            continue;
        // The search starts after the fixed fields, since the number of optional fields before the
        // dash varies.
        std::size_t dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        // The source is the second field after the dash, so it must exist before it is read.
        if (dash + 2 >= f.size())
            continue;
        // A mount point or source that is no UTF-8 is no path JUCE can hand back unchanged: passed over.
        const auto point = Unescape(f[4]), source = Unescape(f[dash + 2]);
        if (BytesAreUtf8(point) && BytesAreUtf8(source))
            mounts.push_back({StringFromBytes(point), StringFromBytes(source)});
    }
    return mounts;
}

std::vector<MountedVolume> LinuxVolumeService::ListMounts() const
{
    std::string text; // kernel files report no size: read to the end, within the bound
    (void) files::ReadRegularFilePrefix(locations.mountInfo, kMaxMountInfoBytes, text);
    return ParseMountInfo(text);
}

std::optional<std::uint32_t> LinuxVolumeService::ParseFatId(const juce::String& text)
{
    if (text.length() != 9 || text[4] != '-')
        return std::nullopt;
    // "1A2B-3C4D" becomes "1A2B3C4D" and then 0x1A2B3C4D; the length check above leaves exactly
    // eight digits, which fit 32 bits.
    const auto digits = text.substring(0, 4) + text.substring(5);
    if (!digits.containsOnly("0123456789abcdefABCDEF"))
        return std::nullopt;
    return std::uint32_t(digits.getHexValue32());
}

std::optional<DiskDescription> LinuxVolumeService::DescribeDisk(const juce::String& diskName) const
{
    // The name becomes part of a path below, so a separator or ".." must not lead out of the block
    // folder.
    if (!IsPlainName(diskName))
        return std::nullopt;

    // Size: a decimal count of 512-byte sectors.
    std::string size;
    (void) files::ReadRegularFilePrefix(locations.blockClass.getChildFile(diskName).getChildFile("size"), 32, size);
    const auto sizeText = TextFromBytes(size).trim();
    // A file that gives no text, or one with a sign or letters, means the disk cannot be
    // described.
    if (sizeText.isEmpty() || !sizeText.containsOnly("0123456789") || sizeText.length() > 18)
        return std::nullopt;
    const auto sectors = sizeText.getLargeIntValue();

    // Identifier: the by-uuid link whose target is the disk.
    namespace fs = std::filesystem;
    const fs::path byUuid = locations.byUuid.getFullPathName().toStdString();
    std::error_code error;
    fs::directory_iterator it(byUuid, error), end;
    // The error-code forms end the loop on a failed read instead of throwing, and the count bounds
    // the entries looked at.
    for (int seen = 0; !error && it != end && seen < 4096; it.increment(error), ++seen)
    {
        std::error_code linkError;
        const auto target = fs::read_symlink(it->path(), linkError);
        const std::string name = it->path().filename().native();
        // Only the last part of the link's target is compared, so "../../sdb1" matches the disk
        // "sdb1".
        if (linkError || target.filename().native() != diskName.toRawUTF8() || !BytesAreUtf8(name))
            continue;

        const juce::String id = StringFromBytes(name);
        DiskDescription description;
        description.mediaSize = sectors * 512;
        if (const auto fatId = ParseFatId(id))
        {
            // The namespace given to the constructor wins over the configured one; with neither, a
            // FAT volume has no identifier.
            const auto ns = namespaceOverride ? namespaceOverride : GetVolumeNamespace();
            if (!ns)
                return std::nullopt;
            description.volumeUuid = MakeVolumeUuid(*ns, *fatId, std::uint32_t(sectors));
            return description;
        }
        // The length check admits only the 36-character form of a UUID, with its hyphens.
        if (const auto full = ParseVolumeNamespace(id); full && id.length() == 36)
        {
            description.volumeUuid = *full;
            return description;
        }
        // The first link to the disk decides: an id of another form ends the search.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace plexo::volumes

namespace plexo::volumes {

std::uint64_t LinuxVolumeService::BytesFree(const juce::File& path) const
{
    auto folder = path;
    // The path may not exist yet, so the nearest existing folder above it answers for it.
    while (!folder.isDirectory())
    {
        const auto parent = plexo::ParentStep(folder);
        if (parent == juce::File())
            return 0;
        folder = parent;
    }
    struct statvfs info {};
    if (::statvfs(folder.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 give 4096000 bytes. Both are widened first so that the product is formed in 64 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

} // namespace plexo::volumes
