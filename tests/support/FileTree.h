#pragma once
// What a folder holds, for comparing two trees: every file and folder by its path inside the folder (a folder's
// ends in "/") with a file's exact bytes. A failed comparison prints each file's size and MD5, not its bytes.
// The bytes are kept as std::string: JUCE's MemoryBlock copies and compares two empty blocks by handing
// memcpy and memcmp null pointers.

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <map>
#include <ostream>
#include <string>

namespace plexo::test {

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
        {
            juce::MemoryBlock block;
            if (f.loadFileAsData(block) && block.getSize() > 0)
                entry.bytes.assign(static_cast<const char*>(block.getData()), block.getSize());
        }
        tree[f.getRelativePathFrom(folder) + (entry.folder ? "/" : "")] = std::move(entry);
    }
    return tree;
}

} // namespace plexo::test
