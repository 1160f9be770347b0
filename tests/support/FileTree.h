#pragma once
// Files' bytes for comparing them: one file's, two files', and what a folder holds (every file and folder by its
// path inside the folder, a folder's ending in "/"). A failed tree comparison prints each file's size and MD5,
// not its bytes. The bytes are kept as std::string: JUCE's MemoryBlock copies and compares two empty blocks by
// handing memcpy and memcmp null pointers.

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace plexo::test {

/** The file's exact bytes; nothing when it cannot be read. */
inline std::optional<std::string> BytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
        return std::nullopt;
    return block.getSize() == 0 ? std::string() : std::string(static_cast<const char*>(block.getData()), block.getSize());
}

/** Both files can be read and hold the same bytes. */
inline bool SameBytes(const juce::File& a, const juce::File& b)
{
    const auto x = BytesOf(a);
    return x.has_value() && x == BytesOf(b);
}

struct FileBytes
{
    bool folder = false;
    std::string bytes;

    bool operator==(const FileBytes& other) const { return folder == other.folder && bytes == other.bytes; }
    bool operator!=(const FileBytes& other) const { return !(*this == other); }
};

inline void PrintTo(const FileBytes& f, std::ostream* os)
{
    if (f.folder)
        *os << "folder";
    else if (f.bytes.empty())
        *os << "0 bytes";
    else
        *os << f.bytes.size() << " bytes, MD5 " << juce::MD5(f.bytes.data(), f.bytes.size()).toHexString();
}

inline std::map<juce::String, FileBytes> TreeOf(const juce::File& folder)
{
    std::map<juce::String, FileBytes> tree;
    for (const auto& f :
         folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        FileBytes entry;
        entry.folder = f.isDirectory();
        if (!entry.folder)
            entry.bytes = BytesOf(f).value_or(std::string());
        tree[f.getRelativePathFrom(folder) + (entry.folder ? "/" : "")] = std::move(entry);
    }
    return tree;
}

} // namespace plexo::test
